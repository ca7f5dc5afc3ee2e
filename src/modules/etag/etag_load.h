// Loading of the tagger's rule tables at module load.
#pragma once

#include <string>

#include "modules/etag/etag_rules.h"

// Default names of the rule files and the directory searched after the
// resource directory and the current one.
constexpr const char* ETAG_SUFFIX_FILE = "etag_suffixes.txt";
constexpr const char* ETAG_LEXICAL_FILE = "etag_lexical.txt";
constexpr const char* ETAG_CONTEXTUAL_FILE = "etag_contextual.txt";
constexpr const char* ETAG_DATA_DIR = "/usr/local/lib/synth/english/data";

// Finds a data file of the tagger: the resource Syc.English.Tagger.<key>
// names it (else the default name), searched in the resource directory, the
// current directory and ETAG_DATA_DIR. "" when it is nowhere.
std::string EtagFindFile(const char* key, const char* default_name);

// Reads the three rule tables: each file's text is loaded into static data
// (execution area, so that a saved image holds it) and parsed from there.
// False after a report at level 5 (a missing or unreadable file, or the file
// and line of a malformed row).
bool EtagLoadRules(EtagRules* rules);

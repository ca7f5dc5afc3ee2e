// Loading of the tagger's rule tables at module load.
#pragma once


#include "modules/etag/etag_compiled.h"

// Default names of the rule files (searched as data files, appl/data_file.h).
constexpr const char* ETAG_SUFFIX_FILE = "etag_suffixes.txt";
constexpr const char* ETAG_LEXICAL_FILE = "etag_lexical.txt";
constexpr const char* ETAG_CONTEXTUAL_FILE = "etag_contextual.txt";

// Sets the three rule tables from their blocks of static data (execution
// area, so that a saved image holds them): each file is parsed and compiled
// once, when its block is not there yet; a mapped image's blocks are checked
// and used in place. False after a report at level 5 (a missing or
// unreadable file, the file and line of a malformed row, or a damaged
// block); the tables are then empty.
bool EtagLoadRules(EtagTables* rules);

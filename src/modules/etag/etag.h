// etag: the part-of-speech tagger. It holds the tokens of a sentence, gives
// exception words the tag and transcription of their exception item, tags
// every word and punctuation token (Penn Treebank tags) and passes the
// tokens on with their "Lngst_tag".
//
// Options at init: /c compares the tags of exception words with the
// lexicon's, /v traces the lexical rules that fire and every token's choice.
#pragma once

#include "kernel/module.h"

constexpr const char* ETAG_MODULE_NAME = "etag   2.0     21/04/98 (tagger - english)";

SycModule EtagModuleEntry();

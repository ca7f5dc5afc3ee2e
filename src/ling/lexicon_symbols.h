// The symbol alphabet of lexicon entry texts: each symbol code (one byte)
// stands for a phone of the transcriber's alphabet, a Penn Treebank tag
// (alone or joined by "|" for contracted forms) or a mark of stress and
// structure. Codes 0, 2 and 141 to 255 stand for nothing.
#pragma once

#include <string_view>

constexpr int LEXICON_SYMBOL_COUNT = 141;  // codes 0 to 140

// The string of a code, or "" for a code that stands for nothing.
std::string_view LexiconSymbolText(int code);
// The code of a string, or 0 when no symbol has it.
int LexiconSymbolCode(std::string_view text);
// True for the codes whose string begins with a capital A to Z: the tags
// (and the mark "R"), which the entry text joins with "/".
bool LexiconSymbolIsUpper(int code);

enum {
  LEXICON_SYM_SLASH = 7,   // "/": between pronunciations
  LEXICON_SYM_READING = 8  // "//": between readings
};

/*
 * Maps the one-byte symbol codes of lexicon entry texts to their strings and back, using one fixed
 * table indexed by code. A code's string is read straight from the table; a string's code comes
 * from a linear scan, so empty and unknown strings both give 0. The capital-letter test is how the
 * writer tells tags from phones.
 */
#include "ling/lexicon_symbols.h"

#include <array>

namespace {

// The position of each string is its code, so inserting or moving one renumbers every later symbol
// and breaks entry texts already coded with this table.
constexpr std::array<std::string_view, LEXICON_SYMBOL_COUNT> kSymbols = {
    "",      "R",       "",        "*",      "+",      "-",       ".",       "/",
    "//",    "@",       "@@",      "|",      "~",      "a",       "aa",      "ah",
    "ai",    "au",      "b",       "CC",     "CD",     "CD|POS",  "CD|VBZ",  "ch",
    "d",     "dh",      "DT",      "DT|JJ",  "DT|NN",  "e",       "e@",      "ei",
    "EX",    "EX|VBZ",  "f",       "FW",     "FW|POS", "FW|VBZ",  "g",       "h",
    "i",     "i@",      "ii",      "IN",     "IN|VBZ", "jh",      "JJ",      "JJR",
    "JJS",   "k",       "l",       "LS",     "m",      "MD",      "MD|RB",   "MD|VB",
    "MD|VBP", "n",      "ng",      "NN",     "NN|IN",  "NN|MD",   "NN|POS",  "NN|VBD",
    "NN|VBZ", "NNP",    "NNP|POS", "NNP|VBZ", "NNPS",  "NNPS|POS", "NNS",    "NNS|IN",
    "NNS|MD", "NNS|POS", "o",      "oi",     "oo",     "ou",      "p",       "PDT",
    "PRP",   "PRP$",    "PRP|MD",  "PRP|VBD", "PRP|VBN", "PRP|VBP", "PRP|VBZ", "r",
    "RB",    "RB|MD",   "RB|VBD",  "RB|VBN", "RB|VBP", "RB|VBZ",  "RBR",     "RBS",
    "RP",    "s",       "sh",      "t",      "th",     "TO",      "u",       "u@",
    "UH",    "uh",      "uu",      "v",      "VB",     "VB|TO",   "VBD",     "VBD|RB",
    "VBG",   "VBG|TO",  "VBN",     "VBN|TO", "VBP",    "VBP|PRP", "VBP|RB",  "VBP|RB|VB",
    "VBP|TO", "VBZ",    "VBZ|RB",  "w",      "WDT",    "WP",      "WP$",     "WP|MD",
    "WP|VBD", "WP|VBN", "WP|VBP",  "WP|VBP|PRP", "WP|VBZ", "WRB",  "WRB|MD",  "WRB|VBD",
    "WRB|VBP", "WRB|VBZ", "y",     "z",      "zh",
};

}  // namespace

std::string_view LexiconSymbolText(int code) {
  // Codes outside 0 to 140 give an empty view instead of indexing past the table; for example 141
  // and -1 both give "".
  return code >= 0 && code < LEXICON_SYMBOL_COUNT ? kSymbols[size_t(code)] : std::string_view();
}

int LexiconSymbolCode(std::string_view text) {
  if (text.empty()) return 0;
  // The scan starts at 1, and a non-empty text can never match the empty code 2, so only real
  // symbols are found.
  for (int c = 1; c < LEXICON_SYMBOL_COUNT; ++c)
    if (kSymbols[size_t(c)] == text) return c;
  return 0;
}

bool LexiconSymbolIsUpper(int code) {
  std::string_view s = LexiconSymbolText(code);
  // Also true for code 1, the mark "R", as well as for the tags.
  return !s.empty() && s[0] >= 'A' && s[0] <= 'Z';
}

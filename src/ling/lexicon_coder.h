// The arithmetic coder of the lexicon: the integer coder of Witten, Neal and
// Cleary with 16-bit code values, bits written most significant first.
//
// One model codes both the spellings (bytes 0 to 255) and the entry texts
// (symbol codes, lexicon_symbols.h); symbol 256 ends a string. A coded
// string is its code bits after the flush, padded with zero bits to a whole
// byte (which is what appending 16 zero bits and dropping the last two bytes
// gives); the decoder reads zero bits past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int LEXICON_END = 256;          // the end-of-string symbol
constexpr int LEXICON_TOTALS = 258;       // C[0..257]
constexpr int32_t LEXICON_MAX_TOTAL = 0x3FFF;  // the most a 16-bit coder can count
constexpr int LEXICON_MAX_KEY = 20;       // bytes of the longest key

// The coding model: symbol s owns [totals[s], totals[s + 1]) and
// totals[257] is the total.
struct LexiconModel {
  int32_t totals[LEXICON_TOTALS];
  // Where the decoder starts looking for the symbol of a count c: start[c /
  // 64] (LexiconModelIndex). Any value decodes right, only slower.
  uint16_t start[256];
};

// Fills the model's start table from its totals.
void LexiconModelIndex(LexiconModel* m);

// Checks a model: totals[0] is 0, the totals never decrease, the end symbol
// has a share and the total is at most LEXICON_MAX_TOTAL (a larger total
// could leave a symbol no code at all). False with the reason in *why.
bool LexiconModelCheck(const LexiconModel& m, std::string* why);

// The key of a word: its bytes then the end symbol, coded. Returns the key's
// length, or -1 when it would be longer than LEXICON_MAX_KEY bytes or a byte
// of the word has no share in the model. key has room for LEXICON_MAX_KEY.
int LexiconKey(const LexiconModel& m, std::string_view word, uint8_t* key);

// Codes a string of symbols (each below 256) and the end symbol; false when
// a symbol has no share in the model.
bool LexiconEncode(const LexiconModel& m, const std::vector<int>& symbols,
                   std::vector<uint8_t>* out);

// Decodes symbols from bytes [p, end) until the end symbol, writing at most
// cap symbols to out. Returns the number written, or -1 when cap symbols
// came without the end symbol.
int LexiconDecode(const LexiconModel& m, const uint8_t* p, const uint8_t* end, uint8_t* out,
                  int cap);

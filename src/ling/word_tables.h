// The word tables of English text normalisation: number words, scale and
// month words, the Windows-1252 letter sets with the letters' spoken names,
// the symbol and operator characters with theirs, and the web prefixes.
// Every word ends with the one blank that separates it from the next.
#pragma once

namespace ling {

// Indices 0 to 19 the numbers, 20 the spoken zero of digit strings and
// years ("oh": 63101 "six three one oh one", 1905 "nineteen oh five"),
// 21 to 28 the tens twenty to ninety.
constexpr int kWordTableSize = 29;
extern const char* const kCardinalWords[kWordTableSize];
extern const char* const kOrdinalWords[kWordTableSize];
extern const char* const kPluralWords[kWordTableSize];

// "zero " to "nine ": the words of digits read one by one.
extern const char* const kDigitWords[10];

// Month names, indices 1 to 12 (index 0 is empty).
extern const char* const kMonthNames[13];

// The two 61-letter sets (NUL-terminated byte texts) and the names spoken
// for the letter at each position of either set.
constexpr int kLetterCount = 61;
extern const char kUpperLetters[kLetterCount + 1];
extern const char kLowerLetters[kLetterCount + 1];
extern const char* const kLetterNames[kLetterCount];

// The 103 symbol bytes and their names, in the same order.
constexpr int kSymbolCount = 103;
extern const char kSymbols[kSymbolCount + 1];
extern const char* const kSymbolNames[kSymbolCount];

// The 14 operators read after a number, and their names.
constexpr int kOperatorCount = 14;
extern const char kOperators[kOperatorCount + 1];
extern const char* const kOperatorNames[kOperatorCount];

// Web prefixes in the order they are tried, with their spoken forms; both
// lists end with an empty text.
extern const char* const kWebPrefixes[];
extern const char* const kWebPrefixWords[];

}  // namespace ling

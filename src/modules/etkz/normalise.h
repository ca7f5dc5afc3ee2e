// Text normalisation: the readings of numbers, dates, times, money, roads,
// addresses, units and words as English words. Every function appends its
// words to out, each followed by one blank, and returns how many it wrote.
// Multi-word readings are framed by the bracket words "( " and ") ".
#pragma once

#include "ling/text_utils.h"

namespace etkz {

using ling::WordOut;

// Flags of the number engine.
enum NumberFlags : int {
  kOrdinal = 1,
  kPlural = 2,
  kFourDigit = 4,  // 1999 read in hundreds
  kDigitO = 8,
  kPairs = 16,  // 1999 read as nineteen ninety-nine
};

int number_words(WordOut& out, const char* digits, int length, int flags);
int digit_words(WordOut& out, const char* digits, int length, int flags, bool zero_as_o);

int expand_cardinal(WordOut& out, const char* text);
int expand_integer(WordOut& out, const char* text);
int expand_ordinal(WordOut& out, const char* text);
int expand_plural_number(WordOut& out, const char* text);
int expand_real(WordOut& out, const char* text);
int expand_decimal(WordOut& out, const char* text);
int expand_fraction(WordOut& out, const char* text);
int expand_hour(WordOut& out, const char* text);
int expand_time(WordOut& out, const char* text);
int expand_phone(WordOut& out, const char* text);
int expand_money(WordOut& out, const char* text);

// Road kinds: 'R' route, 'f' freeway, 'h' highway, 'i' interstate, 'r'
// road, 0 none; direction 'E', 'N', 'S', 'W' or 0.
int expand_road(WordOut& out, const char* text, char kind, char direction);

// country 850 (United States) reads month before day.
int expand_digit_date(WordOut& out, const char* text, int country);
int expand_word_date(WordOut& out, const char* text);
int expand_year_range(WordOut& out, const char* text);
int expand_context_abbrev(WordOut& out, const char* text);
int expand_web(WordOut& out, const char* text);
int pass_word(WordOut& out, const char* text);

// Reads the unit text after a number's hyphen; one is true when the number
// was exactly 1. Returns the words written and sets *used to the bytes of
// text read (0 when no unit starts the text).
int expand_unit(WordOut& out, const char* text, bool one, int* used);

}  // namespace etkz

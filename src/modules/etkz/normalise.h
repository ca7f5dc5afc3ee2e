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

int NumberWords(WordOut& out, const char* digits, int length, int flags);
int DigitWords(WordOut& out, const char* digits, int length, int flags, bool zero_as_o);

int ExpandCardinal(WordOut& out, const char* text);
int ExpandInteger(WordOut& out, const char* text);
int ExpandOrdinal(WordOut& out, const char* text);
int ExpandPluralNumber(WordOut& out, const char* text);
int ExpandReal(WordOut& out, const char* text);
int ExpandDecimal(WordOut& out, const char* text);
int ExpandFraction(WordOut& out, const char* text);
int ExpandHour(WordOut& out, const char* text);
int ExpandTime(WordOut& out, const char* text);
int ExpandPhone(WordOut& out, const char* text);
int ExpandMoney(WordOut& out, const char* text);

// Road kinds: 'R' route, 'f' freeway, 'h' highway, 'i' interstate, 'r'
// road, 0 none; direction 'E', 'N', 'S', 'W' or 0.
int ExpandRoad(WordOut& out, const char* text, char kind, char direction);

// country 850 (United States) reads month before day.
int ExpandDigitDate(WordOut& out, const char* text, int country);
int ExpandWordDate(WordOut& out, const char* text);
int ExpandYearRange(WordOut& out, const char* text);
int ExpandContextAbbrev(WordOut& out, const char* text);
int ExpandWeb(WordOut& out, const char* text);
int PassWord(WordOut& out, const char* text);

// Reads the unit text after a number's hyphen; one is true when the number
// was exactly 1. Returns the words written and sets *used to the bytes of
// text read (0 when no unit starts the text).
int ExpandUnit(WordOut& out, const char* text, bool one, int* used);

}  // namespace etkz

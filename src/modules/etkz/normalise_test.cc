/*
 * Table-driven checks of the normalisers. Each case runs one expansion function on a text and
 * compares the written words with the expected string exactly, blanks and bracket words included.
 * It also compares the returned count with the number of words in that string. Functions with
 * extra arguments are wrapped by small adapters that fix those arguments, so every case fits the
 * one-argument Expand shape. A second test checks only how many bytes ExpandUnit consumes, which
 * is what the scanner's Unit action turns into the length of its match to keep.
 */
#include "modules/etkz/normalise.h"

#include <gtest/gtest.h>

#include <string>

namespace etkz {
namespace {

using Expand = int (*)(WordOut&, const char*);

// 850 selects the month-first order named in the header; the 826 cases expect the day-first
// reading, e.g. "25/12/99" gives "twenty-fifth of December".
int Usa(WordOut& o, const char* t) { return ExpandDigitDate(o, t, 850); }
int Uk(WordOut& o, const char* t) { return ExpandDigitDate(o, t, 826); }
// Each road adapter fixes kind and direction; Westward passes no kind, so only the direction word
// is added after the number.
int Route(WordOut& o, const char* t) { return ExpandRoad(o, t, 'R', 0); }
int Interstate(WordOut& o, const char* t) { return ExpandRoad(o, t, 'i', 0); }
int Westward(WordOut& o, const char* t) { return ExpandRoad(o, t, 0, 'W'); }
// Both call the number engine directly with the length taken from strlen; without kFourDigit, 1234
// reads "one thousand, two hundred and thirty-four", whereas ExpandCardinal reads it as "twelve
// hundred and thirty-four".
int Four(WordOut& o, const char* t) { return NumberWords(o, t, static_cast<int>(strlen(t)), kFourDigit); }
int Plain(WordOut& o, const char* t) { return NumberWords(o, t, static_cast<int>(strlen(t)), 0); }
// The byte count in used is thrown away here; one set to true is what makes "km" read singular
// "kilometre" instead of "kilometres".
int Unit1(WordOut& o, const char* t) {
  int used = 0;
  return ExpandUnit(o, t, true, &used);
}
int Units(WordOut& o, const char* t) {
  int used = 0;
  return ExpandUnit(o, t, false, &used);
}

// Every case is checked even after a failure, and the input text is streamed into the message so a
// failing row can be found.
TEST(Normalise, Readings) {
  // expand is one of the normalisers or an adapter above; words is the exact expected output, with
  // one trailing blank after each word.
  const struct {
    Expand expand;
    const char* text;
    const char* words;
  } cases[] = {
      {ExpandCardinal, "1999", "( nineteen hundred and ) ninety-nine "},
      {ExpandCardinal, "2000", "( two thousand ) "},
      {ExpandCardinal, "2005", "( two thousand and ) five "},
      {ExpandCardinal, "12345", "( one two three four five ) "},
      {ExpandCardinal, "1234", "( twelve hundred and ) thirty-four "},
      {ExpandCardinal, "0", "zero "},
      {ExpandCardinal, "05", "( oh five ) "},
      {ExpandCardinal, "63101", "( six three one oh one ) "},
      {ExpandCardinal, "13", "thirteen "},
      {ExpandCardinal, "40", "forty "},
      {Plain, "1000000005", "( one billion and ) five "},
      {Plain, "1234", "( one thousand ) ( two hundred and ) thirty-four "},
      {Plain, "2000000", "( two million ) "},
      {Four, "100", "( one hundred ) "},
      {ExpandInteger, "-007", "minus seven "},
      {ExpandInteger, "000", "zero "},
      {ExpandInteger, "02134", "( oh two one three four ) "},
      {ExpandInteger, "63101", "( six three one oh one ) "},
      {ExpandOrdinal, "21st", "twenty-first "},
      {ExpandOrdinal, "100th", "( one hundredth ) "},
      {ExpandOrdinal, "12th", "twelfth "},
      {ExpandPluralNumber, "1990s", "( nineteen nineties ) "},
      {ExpandPluralNumber, "1990's", "( nineteen nineties ) "},
      {ExpandPluralNumber, "90s", "nineties "},
      {ExpandPluralNumber, "1900s", "( nineteen hundreds ) "},
      {ExpandReal, "1,000,000", "( one million ) "},
      {ExpandReal, "-1,234.5", "minus ( ( one thousand ) ( two hundred and ) thirty-four point five ) "},
      {ExpandReal, "1.5e10", "( one point five ) times ten power ten "},
      {ExpandReal, "2E-3", "two times ten power minus three "},
      {ExpandDecimal, ".5", "( point five ) "},
      {ExpandDecimal, "-3.25", "minus ( three point two five ) "},
      {ExpandDecimal, "98.6", "( ninety-eight point six ) "},
      {ExpandFraction, "3/4", "( three quarters ) "},
      {ExpandFraction, "1/2", "( one half ) "},
      {ExpandFraction, "5/8", "( five eighths ) "},
      {ExpandHour, "3:45 PM", "( three - forty-five ) "},
      {ExpandHour, "9 AM", "( nine ) "},
      {ExpandHour, "10:05", "( ten - ( o' five ) ) "},
      {ExpandHour, "3:00", "( three ) "},
      {ExpandHour, "3:00:01", "( three - o'clock ( and - one - second ) ) "},
      {ExpandTime, "12:30", "( ( twelve - hours ) - ( thirty - minutes ) ) "},
      {ExpandTime, "0:01:05", "( - ( one - minute ) - and ( five - seconds ) ) "},
      {ExpandPhone, "(555) 123-4567", "( five-five-five one-two-three four-five-six-seven ) "},
      {ExpandPhone, "555 - 1234", "( five-five-five one two-three-four ) "},
      {ExpandPhone, "+1 555 / 555 1234", "( area-code-one five-five-five five five-five one-two-three-four ) "},
      {ExpandPhone, "1200 5000", "( one-two-hundred five-thousand ) "},
      {ExpandPhone, "4560 20", "( four-five-sixty two-zero ) "},
      {ExpandMoney, "$1", "one dollar "},
      {ExpandMoney, "$1.00", "one dollar "},
      {ExpandMoney, "$1.50", "one dollar and fifty cents "},
      {ExpandMoney, "$2.5", "two dollars and fifty cents "},
      {ExpandMoney, "$2.500", "two dollars and fifty cents "},
      {ExpandMoney, "$2.505", "two dollars point five zero five "},
      {ExpandMoney, "$.01", "one cent "},
      {ExpandMoney, "\xA3" "3.01", "three pounds and one penny "},
      {ExpandMoney, "$1.5 million", "one point five million dollars "},
      {ExpandMoney, "$1 Million", "one million dollars "},
      {ExpandMoney, "$3,250,000", "( three million ) ( ( two hundred and ) fifty thousand ) dollars "},
      {ExpandMoney, "\x80" "20", "twenty euros "},
      {ExpandMoney, "15 USD", "fifteen dollars "},
      {ExpandMoney, "50\xA2", "fifty cents "},
      {ExpandMoney, "$0", "zero dollars "},
      {Route, "Route 66", "route sixty-six "},
      {Interstate, "I-405", "interstate four o five "},
      {Interstate, "I-495", "interstate four ninety-five "},
      {Interstate, "I-95", "interstate ninety-five "},
      {Interstate, "I-500", "interstate ( five hundred ) "},
      {Westward, "1234 West", "twelve thirty-four west "},
      {Usa, "12/25/99", "( December twenty-fifth ( nineteen ninety-nine ) ) "},
      {Uk, "25/12/99", "( twenty-fifth of December ( nineteen ninety-nine ) ) "},
      {Usa, "05/01/70", "( May first ( two thousand and ) seventy ) "},
      {Usa, "05/01/71", "( May first ( nineteen seventy-one ) ) "},
      {Usa, "25/12/1999", "( twenty-five twelfth ( nineteen ninety-nine ) ) "},
      {ExpandWordDate, "Jan. 5, 1999", "January fifth nineteen ninety-nine "},
      {ExpandWordDate, "Mon., Jan. 5, 05", "Monday January fifth ( two thousand and ) five "},
      {ExpandYearRange, "1990-1995", "( ( nineteen ninety ) ) to ( ( nineteen ninety-five ) ) "},
      {ExpandYearRange, "1995-1990", "one nine nine five one nine nine zero "},
      {ExpandContextAbbrev, "Main St.", "main street "},
      {ExpandContextAbbrev, "Smith Dr.", "smith drive "},
      {ExpandContextAbbrev, "St. Ives St", "Saint ives street "},
      {ExpandWeb, "http://www.example.com", "H-T-T-P colon slash slash W-W-W dot example dot com "},
      {ExpandWeb, "john.smith@mail.org", "john dot smith at mail dot org "},
      {ExpandWeb, "ftp.x.org/a%2Fb", "F-T-P dot X dot org slash A per cent two F B "},
      {ExpandWeb, "www.bbc.co.uk.", "W-W-W dot B B C dot C O dot U K dot "},
      {PassWord, "Ma\xF1" "ana", "Maniana "},
      {PassWord, "\xE0" "la", "ala "},
      {PassWord, "HELLO", "Hello "},
      {PassWord, "\xC9" "cole", "ecole "},
      {PassWord, "don\x92t", "don't "},
      {Unit1, "km", "kilometre "},
      {Units, "km/h", "kilometres per hour "},
      {Units, "m2", "metres squared "},
      {Units, "\xB0" "F", "degrees Fahrenheit "},
      {Units, "Pa", "Pascals "},
      {Units, "mol", "moles "},
      {Units, "MIN", "minutes "},
      {Units, "min", "minutes "},
      {Units, "kWh", "kilowatts hour "},
      {Units, "ms", "milliseconds "},
  };
  for (const auto& c : cases) {
    // 512 bytes is well above the longest expected reading, so the writer is not cut short by the
    // buffer.
    char buf[512];
    WordOut out(buf, sizeof buf);
    int n = c.expand(out, c.text);
    EXPECT_STREQ(buf, c.words) << c.text;
    // A word starts at any non-blank byte that opens the string or follows a blank, so "( one half
    // ) " counts 4; bracket and hyphen words count like any other.
    int words = 0;
    for (const char* p = c.words; *p; ++p)
      if (*p != ' ' && (p == c.words || p[-1] == ' ')) ++words;
    EXPECT_EQ(n, words) << c.text;
  }
}

// Each case gives the bytes ExpandUnit should read: "km-long " stops at 2 because "-long" is no
// unit, "m/s2 " reads all 4, "kg." leaves its period, and "year" and "mph" start no unit, so 0.
TEST(Normalise, UnitsStopWhereNoUnitFits) {
  const struct {
    const char* text;
    int used;
  } cases[] = {{"km-long ", 2}, {"year", 0}, {"m/s2 ", 4}, {"kg.", 2}, {"mph", 0}};
  for (const auto& c : cases) {
    char buf[128];
    WordOut out(buf, sizeof buf);
    // Presetting -1 proves ExpandUnit really stores 0 when no unit fits rather than leaving used
    // untouched.
    int used = -1;
    ExpandUnit(out, c.text, false, &used);
    EXPECT_EQ(used, c.used) << c.text;
  }
}

}  // namespace
}  // namespace etkz

#include "modules/etkz/normalise.h"

#include <gtest/gtest.h>

#include <string>

namespace etkz {
namespace {

using Expand = int (*)(WordOut&, const char*);

int Usa(WordOut& o, const char* t) { return expand_digit_date(o, t, 850); }
int Uk(WordOut& o, const char* t) { return expand_digit_date(o, t, 826); }
int Route(WordOut& o, const char* t) { return expand_road(o, t, 'R', 0); }
int Interstate(WordOut& o, const char* t) { return expand_road(o, t, 'i', 0); }
int Westward(WordOut& o, const char* t) { return expand_road(o, t, 0, 'W'); }
int Four(WordOut& o, const char* t) { return number_words(o, t, static_cast<int>(strlen(t)), kFourDigit); }
int Plain(WordOut& o, const char* t) { return number_words(o, t, static_cast<int>(strlen(t)), 0); }
int Unit1(WordOut& o, const char* t) {
  int used = 0;
  return expand_unit(o, t, true, &used);
}
int Units(WordOut& o, const char* t) {
  int used = 0;
  return expand_unit(o, t, false, &used);
}

TEST(Normalise, Readings) {
  const struct {
    Expand expand;
    const char* text;
    const char* words;
  } cases[] = {
      {expand_cardinal, "1999", "( nineteen hundred and ) ninety-nine "},
      {expand_cardinal, "2000", "( two thousand ) "},
      {expand_cardinal, "2005", "( two thousand and ) five "},
      {expand_cardinal, "12345", "( one two three four five ) "},
      {expand_cardinal, "1234", "( twelve hundred and ) thirty-four "},
      {expand_cardinal, "0", "zero "},
      {expand_cardinal, "05", "( oh five ) "},
      {expand_cardinal, "63101", "( six three one oh one ) "},
      {expand_cardinal, "13", "thirteen "},
      {expand_cardinal, "40", "forty "},
      {Plain, "1000000005", "( one billion and ) five "},
      {Plain, "1234", "( one thousand ) ( two hundred and ) thirty-four "},
      {Plain, "2000000", "( two million ) "},
      {Four, "100", "( one hundred ) "},
      {expand_integer, "-007", "minus seven "},
      {expand_integer, "000", "zero "},
      {expand_integer, "02134", "( oh two one three four ) "},
      {expand_integer, "63101", "( six three one oh one ) "},
      {expand_ordinal, "21st", "twenty-first "},
      {expand_ordinal, "100th", "( one hundredth ) "},
      {expand_ordinal, "12th", "twelfth "},
      {expand_plural_number, "1990s", "( nineteen nineties ) "},
      {expand_plural_number, "1990's", "( nineteen nineties ) "},
      {expand_plural_number, "90s", "nineties "},
      {expand_plural_number, "1900s", "( nineteen hundreds ) "},
      {expand_real, "1,000,000", "( one million ) "},
      {expand_real, "-1,234.5", "minus ( ( one thousand ) ( two hundred and ) thirty-four point five ) "},
      {expand_real, "1.5e10", "( one point five ) times ten power ten "},
      {expand_real, "2E-3", "two times ten power minus three "},
      {expand_decimal, ".5", "( point five ) "},
      {expand_decimal, "-3.25", "minus ( three point two five ) "},
      {expand_decimal, "98.6", "( ninety-eight point six ) "},
      {expand_fraction, "3/4", "( three quarters ) "},
      {expand_fraction, "1/2", "( one half ) "},
      {expand_fraction, "5/8", "( five eighths ) "},
      {expand_hour, "3:45 PM", "( three - forty-five ) "},
      {expand_hour, "9 AM", "( nine ) "},
      {expand_hour, "10:05", "( ten - ( o' five ) ) "},
      {expand_hour, "3:00", "( three ) "},
      {expand_hour, "3:00:01", "( three - o'clock ( and - one - second ) ) "},
      {expand_time, "12:30", "( ( twelve - hours ) - ( thirty - minutes ) ) "},
      {expand_time, "0:01:05", "( - ( one - minute ) - and ( five - seconds ) ) "},
      {expand_phone, "(555) 123-4567", "( five-five-five one-two-three four-five-six-seven ) "},
      {expand_phone, "555 - 1234", "( five-five-five one two-three-four ) "},
      {expand_phone, "+1 555 / 555 1234", "( area-code-one five-five-five five five-five one-two-three-four ) "},
      {expand_phone, "1200 5000", "( one-two-hundred five-thousand ) "},
      {expand_phone, "4560 20", "( four-five-sixty two-zero ) "},
      {expand_money, "$1", "one dollar "},
      {expand_money, "$1.00", "one dollar "},
      {expand_money, "$1.50", "one dollar and fifty cents "},
      {expand_money, "$2.5", "two dollars and fifty cents "},
      {expand_money, "$2.500", "two dollars and fifty cents "},
      {expand_money, "$2.505", "two dollars point five zero five "},
      {expand_money, "$.01", "one cent "},
      {expand_money, "\xA3" "3.01", "three pounds and one penny "},
      {expand_money, "$1.5 million", "one point five million dollars "},
      {expand_money, "$1 Million", "one million dollars "},
      {expand_money, "$3,250,000", "( three million ) ( ( two hundred and ) fifty thousand ) dollars "},
      {expand_money, "\x80" "20", "twenty euros "},
      {expand_money, "15 USD", "fifteen dollars "},
      {expand_money, "50\xA2", "fifty cents "},
      {expand_money, "$0", "zero dollars "},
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
      {expand_word_date, "Jan. 5, 1999", "January fifth nineteen ninety-nine "},
      {expand_word_date, "Mon., Jan. 5, 05", "Monday January fifth ( two thousand and ) five "},
      {expand_year_range, "1990-1995", "( ( nineteen ninety ) ) to ( ( nineteen ninety-five ) ) "},
      {expand_year_range, "1995-1990", "one nine nine five one nine nine zero "},
      {expand_context_abbrev, "Main St.", "main street "},
      {expand_context_abbrev, "Smith Dr.", "smith drive "},
      {expand_context_abbrev, "St. Ives St", "Saint ives street "},
      {expand_web, "http://www.example.com", "H-T-T-P colon slash slash W-W-W dot example dot com "},
      {expand_web, "john.smith@mail.org", "john dot smith at mail dot org "},
      {expand_web, "ftp.x.org/a%2Fb", "F-T-P dot X dot org slash A per cent two F B "},
      {expand_web, "www.bbc.co.uk.", "W-W-W dot B B C dot C O dot U K dot "},
      {pass_word, "Ma\xF1" "ana", "Maniana "},
      {pass_word, "\xE0" "la", "ala "},
      {pass_word, "HELLO", "Hello "},
      {pass_word, "\xC9" "cole", "ecole "},
      {pass_word, "don\x92t", "don't "},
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
    char buf[512];
    WordOut out(buf, sizeof buf);
    int n = c.expand(out, c.text);
    EXPECT_STREQ(buf, c.words) << c.text;
    int words = 0;
    for (const char* p = c.words; *p; ++p)
      if (*p != ' ' && (p == c.words || p[-1] == ' ')) ++words;
    EXPECT_EQ(n, words) << c.text;
  }
}

TEST(Normalise, UnitsStopWhereNoUnitFits) {
  const struct {
    const char* text;
    int used;
  } cases[] = {{"km-long ", 2}, {"year", 0}, {"m/s2 ", 4}, {"kg.", 2}, {"mph", 0}};
  for (const auto& c : cases) {
    char buf[128];
    WordOut out(buf, sizeof buf);
    int used = -1;
    expand_unit(out, c.text, false, &used);
    EXPECT_EQ(used, c.used) << c.text;
  }
}

}  // namespace
}  // namespace etkz

#include "ling/text_utils.h"

#include <gtest/gtest.h>

#include <string>

#include "ling/word_tables.h"

namespace ling {
namespace {

TEST(TextUtils, RomanValues) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"XIV", 14},  {"MCMXCIX", 1999}, {"XCIX", 99},    {"XLIV", 44},    {"IV", 4},
      {"IX", 9},    {"XIX", 19},       {"MMMDCCCLXXXVIII", 3888},       {"CD", 400},
      {"LD", 450},  {"VL", 45},        {"I", 1},        {"III", 3},      {"MMM", 3000},
      {"IIII", 0},  {"IVI", 0},        {"VX", 0},       {"IL", 0},       {"XXXIX", 0},
      {"XLV", 0},   {"MMMM", 0},       {"CCCXC", 0},    {"MMMCM", 0},    {"", 0},
      {"xiv", 0},   {"XIVth", 0},      {"VV", 0},       {"IIX", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TextRomanValue(c.text), c.value) << c.text;
}

TEST(TextUtils, WordCountsAndCutting) {
  const struct {
    const char* text;
    int words;
  } counts[] = {{"", 1}, {"a", 1}, {"a b c", 3}, {" a", 2}, {"a  b\t\n", 2}, {"three ", 1}};
  for (const auto& c : counts) {
    EXPECT_EQ(TextCountWords(c.text), c.words) << '"' << c.text << '"';
    EXPECT_EQ(TextCountFollowingWords(c.text), c.words - 1) << '"' << c.text << '"';
  }

  char buf[4];
  EXPECT_EQ(TextNextWord(buf, sizeof buf, "  ab  cd"), 6);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(TextNextWord(buf, sizeof buf, "abcdef g"), 7);  // cut to the buffer
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(TextNextWord(buf, sizeof buf, "   "), 3);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(TextNextDigitRun(buf, sizeof buf, "ab12:30"), 5);
  EXPECT_STREQ(buf, "12");
  EXPECT_EQ(TextNextDigitRun(buf, sizeof buf, "7 pm"), 4);
  EXPECT_STREQ(buf, "7");

  char text[] = "a--b---c";
  EXPECT_EQ(TextRemoveAll(text, "--"), 2);
  EXPECT_STREQ(text, "ab-c");
  char joined[] = "aabb";  // the "ab" a removal forms before its place stays
  EXPECT_EQ(TextRemoveAll(joined, "ab"), 1);
  EXPECT_STREQ(joined, "ab");
  EXPECT_EQ(TextRemoveAll(text, ""), 0);
}

TEST(TextUtils, IsOne) {
  const struct {
    const char* text;
    char sep;
    int one;
  } cases[] = {{"1", '.', 1},    {"001", '.', 1},  {"0,001", '.', 1}, {"10", '.', 0},
               {"11", '.', 0},   {"1.00", '.', 0}, {"0.001", ',', 1}, {"1,5", ',', 0},
               {"$1", '.', 1},   {"2", '.', 0},    {"", '.', 0},      {"1,000", '.', 0}};
  for (const auto& c : cases) EXPECT_EQ(TextIsOne(c.text, c.sep), c.one) << c.text;
}

TEST(TextUtils, Prefixes) {
  const struct {
    const char* text;
    const char* rest;
    const char* spoken;
    int words;
  } cases[] = {
      {"ftp.example", "example", "F-T-P dot ", 2},
      {"ftp", "ftp", "", 0},
      {"http://www.a.org", "a.org", "H-T-T-P colon slash slash W-W-W dot ", 6},
      {"mailto:x@y", "x@y", "mail to colon ", 3},
  };
  for (const auto& c : cases) {
    char text[64];
    std::snprintf(text, sizeof text, "%s", c.text);
    char buf[128];
    WordOut out(buf, sizeof buf);
    EXPECT_EQ(TextReplacePrefix(out, text, kWebPrefixes, kWebPrefixWords), c.words) << c.text;
    EXPECT_STREQ(text, c.rest);
    EXPECT_STREQ(buf, c.spoken);
  }
}

TEST(TextUtils, CharacterClasses) {
  const char* const list[] = {"Dr", "St", ""};
  EXPECT_EQ(TextInList("St", list), 1);
  EXPECT_EQ(TextInList("st", list), 0);
  EXPECT_EQ(TextInList("", list), 0);

  const struct {
    int (*test)(const char*);
    const char* text;
    int result;
  } cases[] = {
      {TextAllDigits, "", 1},          {TextAllDigits, "0129", 1},      {TextAllDigits, "12a", 0},
      {TextAllConsonants, "xyz", 0},   {TextAllConsonants, "BCD\xD1", 1}, {TextAllConsonants, "", 1},
      {TextAllLetters, "Ma\xF1" "ana", 1}, {TextAllLetters, "a1", 0},      {TextAllUpper, "\xC9" "T\xC9", 1},
      {TextAllUpper, "Et", 0},         {TextAllLower, "\xE9" "t\xE9" "\x9C", 1}, {TextAllLower, "a-b", 0},
      {TextAllSymbols, "#%\x80\xA7", 1}, {TextAllSymbols, "#a", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.test(c.text), c.result) << c.text;
}

TEST(TextUtils, Spelling) {
  const struct {
    int (*spell)(WordOut&, const char*);
    const char* text;
    const char* spoken;
    int words;
  } cases[] = {
      {[](WordOut& o, const char* t) { return TextSpellLetters(o, t, kLetterNames); }, "aB\xC6-z",
       "A B ligature A E Z ", 6},
      {[](WordOut& o, const char* t) { return TextSpellSymbols(o, t, kSymbolNames); }, "#a|\x80",
       "sharp vertical bar euro ", 4},
      {[](WordOut& o, const char* t) { return TextSpellDigits(o, t, kDigitWords); }, "4-07",
       "four zero seven ", 3},
      {[](WordOut& o, const char* t) {
         return TextSpellCharacters(o, t, kLetterNames, kSymbolNames, kDigitWords);
       },
       "%2f\xDF", "per cent two F ess-zed ", 5},
  };
  for (const auto& c : cases) {
    char buf[128];
    WordOut out(buf, sizeof buf);
    EXPECT_EQ(c.spell(out, c.text), c.words) << c.text;
    EXPECT_STREQ(buf, c.spoken);
  }
  char buf[64];
  WordOut out(buf, sizeof buf);
  EXPECT_EQ(TextNameOperator(out, '/', kOperatorNames), 2);
  EXPECT_EQ(TextNameOperator(out, '#', kOperatorNames), 0);
  EXPECT_EQ(TextNameSymbol(out, 'a', kSymbolNames), 0);
  EXPECT_STREQ(buf, "divided by ");
}

TEST(TextUtils, WordOutCutsAtItsSize) {
  char buf[8];
  WordOut out(buf, sizeof buf);
  out.Append("twelve ");
  EXPECT_FALSE(out.cut);
  out.Append("hundred ");
  EXPECT_TRUE(out.cut);
  EXPECT_STREQ(buf, "twelve ");
}

}  // namespace
}  // namespace ling

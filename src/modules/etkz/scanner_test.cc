/*
 * Tests the scanner by running single lines through ScanLine and comparing a rendered token string
 * with the expected one. Scan copies the line into a writable buffer, gives ScanLine a sink that
 * appends each token's text with its class or sentence-end mark, and then checks that the buffer
 * holds the original line again. RulesAndClasses runs each case with the default modes and country
 * 850. Modes varies the three mode fields and the country, and it also tests switches written
 * inside the text itself.
 */
#include "modules/etkz/scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace etkz {
namespace {

// Scans text as the tokenizer joins it (one blank after each word) and
// renders the tokens: words as text/CLASS, punctuation as text/_PUNCT_,
// sentence ends as text!eos, brackets bare; "|" between token groups.
std::string Scan(const std::string& text, ScanModes modes = {}, int country = 850) {
  std::string line = text + " ";
  std::vector<char> buf(line.begin(), line.end());
  // Two zero bytes follow the line, but the length passed to ScanLine excludes them, so anything
  // read past the line's end finds zeros.
  buf.push_back('\0');
  buf.push_back('\0');
  struct Out {
    std::string s;
    // Holds the group of the last rendered token, so the next token can tell whether it starts a
    // new group.
    int group = -1;
  } out;
  // The sink pairs a context pointer with a captureless lambda, so the callback reaches `out`
  // through `void*` rather than through a capture.
  TokenSink sink{&out, [](void* ctx, const Token& t) {
                   auto& o = *static_cast<Out*>(ctx);
                   // A blank separates tokens of one group and " | " separates groups. For "Hello
                   // world." the word Hello is alone in its group, while world and the period
                   // share one, which gives "Hello/_IC_ | world/_LC_ .!yes".
                   if (!o.s.empty()) o.s += o.group == t.group ? " " : " | ";
                   o.group = t.group;
                   o.s += t.text;
                   // A sentence-end mark takes precedence over the class, and a token with neither
                   // is rendered bare, as the brackets are.
                   if (t.eos)
                     o.s += std::string("!") + t.eos;
                   else if (t.cls)
                     o.s += std::string("/") + t.cls;
                 }};
  // Each call makes a fresh scanner and frees it, so no scanner state carries over from one case
  // to the next.
  Scanner* s = ScannerNew();
  const char* error = nullptr;
  // Every case expects ScanLine to return 1. A different result fails the test, but the rendered
  // tokens are still returned for comparison.
  EXPECT_EQ(ScanLine(s, buf.data(), line.size(), country, modes, sink, &error), 1);
  ScannerFree(s);
  // Only `line.size()` bytes are compared, so the two trailing zero bytes are not checked.
  EXPECT_EQ(std::string(buf.data(), line.size()), line) << "the line is restored";
  return out.s;
}

// The same surface text can change class with its context. "Dr." before a name is a title, but
// after "Smith" it joins a street-name abbreviation. "Mr. Smith" keeps a non-ending period, while
// "Mr Smith." ends the sentence.
TEST(Scanner, RulesAndClasses) {
  const struct {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"Hello world.", "Hello/_IC_ | world/_LC_ .!yes"},
      {"Dr. Smith lives on Smith Dr.",
       "Doctor/_TITLE_ | Smith/_IC_ | lives/_LC_ | on/_LC_ | smith/_CONTEXT_ABREV_ drive/_CONTEXT_ABREV_ .!yes"},
      {"Main St. is wide", "main/_CONTEXT_ABREV_ street/_CONTEXT_ABREV_ | is/_LC_ | wide/_LC_"},
      {"St. Louis", "Saint/_TITLE_ | Louis/_IC_"},
      {"etc. The end", "etcetera/_TITLE_ .!no | The/_IC_ | end/_LC_"},
      {"a..... be", "a/_LC_ .!maybe | be/_LC_"},
      {"e.g. the U.S.A. is big",
       "E/_INITIALS_ G/_INITIALS_ | the/_LC_ | U/_INITIALS_ S/_INITIALS_ A/_INITIALS_ | is/_LC_ | big/_LC_"},
      {"J. Smith", "J/_INITIALS_ | Smith/_IC_"},
      {"1999", "( nineteen/_NUMBER_DIGITS_ hundred/_NUMBER_DIGITS_ and/_NUMBER_DIGITS_ ) ninety-nine/_NUMBER_DIGITS_"},
      {"-12", "minus/_NUMBER_DIGITS_ twelve/_NUMBER_DIGITS_"},
      {"21st", "twenty-first/_NUMBER_TH_"},
      {"1,234,567", "( one/_NUMBER_REAL_ million/_NUMBER_REAL_ ) ( ( two/_NUMBER_REAL_ "
                    "hundred/_NUMBER_REAL_ and/_NUMBER_REAL_ ) thirty-four/_NUMBER_REAL_ thousand/_NUMBER_REAL_ ) "
                    "( five/_NUMBER_REAL_ hundred/_NUMBER_REAL_ and/_NUMBER_REAL_ ) sixty-seven/_NUMBER_REAL_"},
      {"1.5e10", "( one/_NUMBER_REAL_ point/_NUMBER_REAL_ five/_NUMBER_REAL_ ) times/_NUMBER_REAL_ "
                 "ten/_NUMBER_REAL_ power/_NUMBER_REAL_ ten/_NUMBER_REAL_"},
      {"-3.25", "minus/_NUMBER_DECIMAL_ ( three/_NUMBER_DECIMAL_ point/_NUMBER_DECIMAL_ two/_NUMBER_DECIMAL_ "
                "five/_NUMBER_DECIMAL_ )"},
      {"$5.25", "five/_NUMBER_MONEY_ dollars/_NUMBER_MONEY_ and/_NUMBER_MONEY_ twenty-five/_NUMBER_MONEY_ "
                "cents/_NUMBER_MONEY_"},
      {"$1.5 million", "one/_NUMBER_MONEY_ point/_NUMBER_MONEY_ five/_NUMBER_MONEY_ million/_NUMBER_MONEY_ "
                       "dollars/_NUMBER_MONEY_"},
      {"(555) 123 - 4567", "( five-five-five/_NUMBER_PHONE_ one-two-three/_NUMBER_PHONE_ four/_NUMBER_PHONE_ "
                           "five-six-seven/_NUMBER_PHONE_ )"},
      {"call 555-1234", "call/_LC_ | ( five-five-five/_NUMBER_PHONE_ one-two-three-four/_NUMBER_PHONE_ )"},
      {"3:45 PM", "( three/_NUMBER_HOUR_ -/_PUNCT_ forty-five/_NUMBER_HOUR_ ) ( P-M/_NUMBER_HOUR_ )"},
      {"9 AM", "( nine/_NUMBER_HOUR_ ) ( A-M/_NUMBER_HOUR_ )"},
      {"12:30", "( ( twelve/_DURATION_ -/_PUNCT_ hours/_DURATION_ ) -/_PUNCT_ ( thirty/_DURATION_ -/_PUNCT_ "
                "minutes/_DURATION_ ) )"},
      {"12/25/1999", "( December/_NUMBER_DIGIT_DATE_ twenty-fifth/_NUMBER_DIGIT_DATE_ ( nineteen/_NUMBER_DIGIT_DATE_ "
                     "ninety-nine/_NUMBER_DIGIT_DATE_ ) )"},
      {"Jan. 5, 1999", "January/_NUMBER_WORD_DATE_ fifth/_NUMBER_WORD_DATE_ nineteen/_NUMBER_WORD_DATE_ "
                       "ninety-nine/_NUMBER_WORD_DATE_"},
      {"1990-1995", "( ( nineteen/_NUMBER_DIGIT_2_YEARS_ ninety/_NUMBER_DIGIT_2_YEARS_ ) ) to/_NUMBER_DIGIT_2_YEARS_ "
                    "( ( nineteen/_NUMBER_DIGIT_2_YEARS_ ninety-five/_NUMBER_DIGIT_2_YEARS_ ) )"},
      {"the 1990s", "the/_LC_ | ( nineteen/_NUMBER_S_ nineties/_NUMBER_S_ )"},
      {"3/4", "( three/_HALF_ quarters/_HALF_ )"},
      {"Route 66", "route/_NUMBER_ROAD_RT_ sixty-six/_NUMBER_ROAD_RT_"},
      {"I-95", "interstate/_NUMBER_ROAD_I_ ninety-five/_NUMBER_ROAD_I_"},
      {"Freeway 405", "freeway/_NUMBER_ROAD_ four/_NUMBER_ROAD_ o/_NUMBER_ROAD_ five/_NUMBER_ROAD_"},
      {"98.6 degrees F", "( ninety-eight/_NUMBER_DECIMAL_ point/_NUMBER_DECIMAL_ six/_NUMBER_DECIMAL_ ) | "
                         "( degrees/_NUMBER_DEGREE_ Fahrenheit/_NUMBER_DEGREE_ )"},
      {"1 degree C", "one/_NUMBER_DIGITS_ | ( degree/_NUMBER_DEGREE_ Celsius/_NUMBER_DEGREE_ )"},
      {"5-km", "five/_NUMBER_DIGITS_ kilometres/_NUMBER_UNIT_"},
      {"5-year", "five/_NUMBER_DIGITS_ -/_PUNCT_ year/_LC_"},
      {"2*3", "two/_NUMBER_DIGITS_ times/_MATH_ three/_NUMBER_DIGITS_"},
      {"2 + 3", "two/_NUMBER_DIGITS_ | plus/_MATH_ | three/_NUMBER_DIGITS_"},
      {"Chapter IV", "Chapter/_IC_ | four/_CARDINAL_"},
      {"Henry VIII", "Henry/_IC_ | eight/_CARDINAL_"},
      {"I think", "I/_WORD_ | think/_LC_"},
      {"XIVth", "fourteenth/_ORDINAL_"},
      {"MD", "M/_WORD_ D/_WORD_"},
      {"mail me at john.smith@example.com.",
       "mail/_LC_ | me/_LC_ | at/_LC_ | john/_WEB_ dot/_WEB_ smith/_WEB_ at/_WEB_ example/_WEB_ dot/_WEB_ "
       "com/_WEB_ .!yes"},
      {"see www.example.org", "see/_LC_ | W-W-W/_WEB_ dot/_WEB_ example/_WEB_ dot/_WEB_ org/_WEB_"},
      {"HTML NASA McDonald", "H/_HC_ T/_HC_ M/_HC_ L/_HC_ | Nasa/_HC_ | Mcdonald/_MC_"},
      {"Ma\xF1" "ana", "Maniana/_IC_"},
      {"well-known", "well-known/_LC_"},
      {"index.html", "index/_LC_ dot/_WORD_ H/_WORD_ T/_WORD_ M/_WORD_ L/_WORD_"},
      {"Wait... what?! Yes", "Wait/_IC_ ...!yes | what/_LC_ ?!yes | Yes/_IC_"},
      {"(a, be; o)", "(/_PUNCT_ a/_LC_ ,/_PUNCT_ | be/_LC_ ;/_PUNCT_ | o/_LC_ )/_PUNCT_"},
      {"50% #1 a|be", "fifty/_NUMBER_DIGITS_ per/_SYMBOL_ cent/_SYMBOL_ | sharp/_SYMBOL_ one/_NUMBER_DIGITS_ | "
                     "a/_LC_ vertical/_SYMBOL_ bar/_SYMBOL_ be/_LC_"},
      {"####", "sharp/_SYMBOL_ sharp/_SYMBOL_"},
      {"\"Hi\"", "Hi/_IC_"},
      {"Mr. Smith", "Mister/_TITLE_ .!no | Smith/_IC_"},
      {"Mr Smith.", "Mister/_TITLE_ | Smith/_IC_ .!yes"},
      {"Jones Jr. left", "Jones/_IC_ | Junior/_TITLE_ | left/_LC_"},
      {"end.there the", "end/_LC_ .!no there/_LC_ | the/_LC_"},
  };
  // Streaming the case text labels each failure with the input that caused it.
  for (const auto& c : cases) EXPECT_EQ(Scan(c.text), c.tokens) << c.text;
}

TEST(Scanner, Modes) {
  const struct {
    const char* text;
    ScanModes modes;
    int country;
    const char* tokens;
  } cases[] = {
      {"XIV", {0, 0, 0}, 850, "Xiv/_WORD_"},
      {"XIV", {1, 0, 0}, 850, "fourteen/_CARDINAL_"},
      {"MD I", {2, 0, 0}, 850, "( fifteen/_CARDINAL_ hundred/_CARDINAL_ ) | one/_CARDINAL_"},
      {"\\R- XIV", {1, 0, 0}, 850, "Xiv/_WORD_"},
      {"\\R++ I \\u I", {1, 0, 0}, 850, "one/_CARDINAL_ | I/_WORD_"},
      {"a (be).", {1, 1, 0}, 850, "a/_LC_ | open/_SYMBOL_ parenthesis/_SYMBOL_ (/_PUNCT_ be/_LC_ close/_SYMBOL_ "
                                  "parenthesis/_SYMBOL_ )/_PUNCT_ .!yes"},
      {"a, be.", {1, 2, 0}, 850, "a/_LC_ comma/_SYMBOL_ ,/_PUNCT_ | be/_LC_ dot/_SYMBOL_ .!yes"},
      {"\\P++ a.", {1, 0, 0}, 850, "a/_LC_ dot/_SYMBOL_ .!yes"},
      {"25/12/99", {1, 0, 0}, 826, "( twenty-fifth/_NUMBER_DIGIT_DATE_ of/_NUMBER_DIGIT_DATE_ December/_NUMBER_DIGIT_DATE_ "
                                   "( nineteen/_NUMBER_DIGIT_DATE_ ninety-nine/_NUMBER_DIGIT_DATE_ ) )"},
  };
  // The modes and the country are both passed through, unlike the first test, which relies on the
  // defaults.
  for (const auto& c : cases) EXPECT_EQ(Scan(c.text, c.modes, c.country), c.tokens) << c.text;
}

}  // namespace
}  // namespace etkz

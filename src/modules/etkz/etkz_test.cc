/*
 * Drives the module through Harness and compares the rendered output, either token by token or,
 * through SpokenWords, as bare words. The cases cover sentence marks across paragraphs, where
 * other items land among the tokens, digit strings, symbols and phone numbers, converted UTF-8
 * text, exception items, accent stripping and the /a option, the stock limit and interrupts, and
 * the order of dates by country. Each table case builds a fresh Harness, so no stock or sentence
 * count carries over.
 */
#include "modules/etkz/etkz.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/text/utf8_text.h"
#include "kernel/item.h"
#include "modules/etkz/etkz_test_util.h"

namespace etkz {
namespace {

TEST(Etkz, SentenceMarksOverParagraphs) {
  Harness h;
  ASSERT_TRUE(h.init_ok());
  // "Dr." before a name reads as a title and after one as the road; 1999 is read as a year, part
  // of it in brackets.
  h.Words("Dr. Smith lives on Smith Dr. He moved in 1999.");
  // A paragraph segment is a boundary in Step, so it is written as <100> after the stock, and
  // sentence numbering goes on across it.
  h.Item(SycImmediate(SYC_SGM, SycMakeValue(1, SYC_SGM_PRG)));
  h.Words("Fruit, e.g. apples, is good. Is it? Yes!");
  // The flush writes the last stock and shows as <125>.
  h.Flush();
  // "e.g." ends no sentence and becomes initials, while each ". ? !" that does end one is followed
  // by a mark.
  EXPECT_EQ(h.Run(),
            "Doctor/_TITLE_ Smith/_IC_ lives/_LC_ on/_LC_ smith/_CONTEXT_ABREV_ drive/_CONTEXT_ABREV_ .!no #1 "
            "He/_IC_ moved/_LC_ in/_LC_ ( nineteen/_NUMBER_DIGITS_ hundred/_NUMBER_DIGITS_ and/_NUMBER_DIGITS_ ) "
            "ninety-nine/_NUMBER_DIGITS_ .!yes #2 <100> "
            "Fruit/_IC_ ,/_PUNCT_ E/_INITIALS_ G/_INITIALS_ apples/_LC_ ,/_PUNCT_ is/_LC_ good/_LC_ .!yes #3 "
            "Is/_IC_ it/_LC_ ?!yes #4 Yes/_IC_ !!yes #5 <125>");
}

TEST(Etkz, ItemsKeepTheirPlace) {
  const struct {
    const char* name;
    void (*feed)(Harness&);
    const char* out;
  } cases[] = {
      {"between words",
       [](Harness& h) {
         h.Words("one two");
         // SYC_PARAM items render as <105> and stay between the tokens of the words around them.
         h.Item(SycImmediate(SYC_PARAM, 1));
         h.Words("three");
         h.Flush();
       },
       "one/_LC_ two/_LC_ <105> three/_LC_ <125>"},
      {"nothing stocked",
       [](Harness& h) {
         // With nothing stocked, the items are written at once, without any flush.
         h.Item(SycImmediate(SYC_PARAM, 1));
         h.Item(SycImmediate(SYC_PARAM, 2));
       },
       "<105> <105>"},
      {"inside a token group",
       [](Harness& h) {
         h.Words("Main");
         // The road match gives both of its tokens to "Main", so the item still follows "street".
         h.Item(SycImmediate(SYC_PARAM, 1));
         h.Words("St. is");
         h.Flush();
       },
       "main/_CONTEXT_ABREV_ street/_CONTEXT_ABREV_ <105> is/_LC_ <125>"},
      {"after a match over two words",
       [](Harness& h) {
         // The time match over "9 AM" gives its tokens to "9", so the item after "the" stays after
         // "the".
         h.Words("at 9 AM the");
         h.Item(SycImmediate(SYC_PARAM, 1));
         h.Words("new one");
         h.Flush();
       },
       "at/_LC_ ( nine/_NUMBER_HOUR_ ) ( A-M/_NUMBER_HOUR_ ) the/_LC_ <105> new/_LC_ one/_LC_ <125>"},
      {"inactive voice",
       [](Harness& h) {
         // Voice 1 is inactive in Harness, so its SYC_VOX is written as <10> and the word and
         // separator pass through raw (<64>, <67>) until voice 0 is taken again.
         h.Item(SycImmediate(SYC_VOX, 1));
         h.Words("1999");
         h.Item(SycImmediate(SYC_VOX, 0));
         h.Words("2");
         h.Flush();
       },
       "<10> <64> <67> <10> two/_NUMBER_DIGITS_ <125>"},
      {"escape words",
       [](Harness& h) {
         h.Words("Chapter IV");
         // After the switch item, the second "IV" comes out as a plain word rather than a number,
         // and the escape word it stocks writes no token of its own.
         h.Item(SycImmediate(SYC_SWITCH_TXT, SycMakeValue(0, 5)));
         h.Words("Chapter IV");
         h.Flush();
       },
       "Chapter/_IC_ four/_CARDINAL_ Chapter/_IC_ Iv/_WORD_ <125>"},
  };
  for (const auto& c : cases) {
    Harness h;
    c.feed(h);
    EXPECT_EQ(h.Run(), c.out) << c.name;
  }
}

// The words of a run, without their classes, brackets, sentence marks and
// other items.
std::string SpokenWords(const std::string& run) {
  std::string words;
  size_t i = 0;
  while (i < run.size()) {
    size_t j = run.find(' ', i);
    if (j == std::string::npos) j = run.size();
    std::string token = run.substr(i, j - i);
    i = j + 1;
    if (token == "(" || token == ")" || token.empty() || token[0] == '#' || token[0] == '<') continue;
    const size_t mark = token.find_first_of("/!", 1);
    words += (words.empty() ? "" : " ") + token.substr(0, mark);
  }
  return words;
}

TEST(Etkz, SymbolsDigitStringsAndTelephoneNumbers) {
  const struct {
    const char* text;
    const char* words;
  } cases[] = {
      {"a = b", "a equals B"},
      {"2 = 3", "two equals three"},
      {"x=y", "X equals y"},
      {"ZIP 63101", "Zip six three one oh one"},
      {"Box 0701", "Box oh seven oh one"},
      {"Boston 02134", "Boston oh two one three four"},
      {"-007", "minus seven"},
      {"In 1905 it", "In nineteen hundred and five it"},
      {"Call 555-0199 now", "Call five-five-five zero-one-nine-nine now"},
      {"Call 800-555-0199 now", "Call eight-hundred five-five-five zero-one-nine-nine now"},
      {"Call 1-800-555-0199 now", "Call one eight-hundred five-five-five zero-one-nine-nine now"},
      {"Call 1-212-555-0199.", "Call one two-one-two five-five-five zero-one-nine-nine ."},
      {"5-3 = 2", "five minus three equals two"},
  };
  // Digits after ZIP, Box or a place name are read one by one with 0 as "oh"; phone numbers are
  // read in groups with 800 as "eight-hundred"; "-007" loses its leading zeros.
  for (const auto& c : cases) {
    Harness h;
    ASSERT_TRUE(h.init_ok());
    h.Words(c.text);
    h.Flush();
    EXPECT_EQ(SpokenWords(h.Run()), c.words) << c.text;
  }
}

// Text as people write it, once in the engine's character set: letters,
// typographic punctuation, symbols and units read as words; what has no
// spelling is left out, never read as a sentence end.
TEST(Etkz, Utf8TextReadAsWords) {
  const struct {
    const char* utf8;
    const char* words;
  } cases[] = {
      {"caf\u00e9 in Z\u00fcrich", "cafe in Zurich"},
      {"Ma\u00f1ana", "Maniana"},
      {"Erd\u0151s", "Erdos"},
      {"Don\u2019t stop", "Don't stop"},
      {"\u201cYes\u201d he said", "Yes he said"},
      {"It costs \u20ac5 now", "It costs five euros now"},
      {"It is 10\u00b0C now", "It is ten degrees Celsius now"},
      {"It is 105\u00b0F now", "It is one hundred and five degrees Fahrenheit now"},
      {"add \u00bd cup", "add one half cup"},
      {"\u0391\u03b8\u03ae\u03bd\u03b1 and \u041c\u043e\u0441\u043a\u0432\u0430", "Athena and Moskva"},
      {"ok \U0001F600 then", "ok then"},
      {"caf\xE9 noir", "caf noir"},
  };
  // Each text passes through SycFromUtf8 first; the last case is not valid UTF-8, and its lone
  // byte gives no letter.
  for (const auto& c : cases) {
    Harness h;
    ASSERT_TRUE(h.init_ok());
    h.Words(SycFromUtf8(c.utf8).text);
    h.Flush();
    EXPECT_EQ(SpokenWords(h.Run()), c.words) << c.utf8;
  }
}

TEST(Etkz, ExceptionItems) {
  Harness h;
  // A spelling with a pronunciation gives a _EXCEPT_ token and then its item (<79>), while a
  // replacement text gives plain words and its item is dropped.
  SycExcept e{};
  std::strcpy(e.ortho, "caf\xE9");
  std::strcpy(e.phone, "k a f e");
  std::strcpy(e.gram, "NN");
  SycExcept replaced{};
  std::strcpy(replaced.ortho, "ASAP");
  std::strcpy(replaced.reglo, "as soon as possible");
  h.Words("a");
  h.Item(SycPayload(SYC_EXCEPT, &e, sizeof e));
  h.Item(SycPayload(SYC_EXCEPT, &replaced, sizeof replaced));
  h.Flush();
  // The word reaches both the token and the item in code page 437 (0x82).
  EXPECT_EQ(h.Run(), "a/_LC_ caf\x82/_EXCEPT_ <79> as/_LC_ soon/_LC_ as/_LC_ possible/_LC_ <125>");
}

TEST(Etkz, AccentsAndAlphabet) {
  const struct {
    std::vector<std::string> options;
    const char* words;
    const char* out;
  } cases[] = {
      {{}, "\xC9" "cole Ma\xF1" "ana", "ecole/_IC_ Maniana/_IC_ <125>"},
      {{"/d"}, "\xC9" "cole Ma\xF1" "ana", "Ecole/_IC_ Manana/_IC_ <125>"},
      {{"/d", "/a", "dos"}, "\x90t\x82", "Ete/_IC_ <125>"},  // code page 437 letters
      {{"/d", "/a", ""}, "\xC9" "t\xE9", "Ete/_IC_ <125>"},   // the engine's empty /a
  };
  // /d makes StripAccents map letters before scanning, by the ISO table unless "/a dos" chooses
  // the DOS one; an empty /a value keeps ISO.
  for (const auto& c : cases) {
    Harness h(c.options);
    ASSERT_TRUE(h.init_ok());
    h.Words(c.words);
    h.Flush();
    EXPECT_EQ(h.Run(), c.out);
  }
  // An /a value starting with an unknown letter, or no value at all, makes init fail.
  for (std::vector<std::string> bad : {std::vector<std::string>{"/a", "x"}, {"/a"}}) {
    Harness h(bad);
    EXPECT_FALSE(h.init_ok());
  }
}

TEST(Etkz, LongStockAndInterrupt) {
  Harness h;
  std::string text;
  // 251 words pass the 250-cell limit, so the stock is processed in mid-sentence, and each word
  // must still come out exactly once.
  for (int i = 0; i < 251; ++i) text += "go ";
  h.Words(text + "now.");
  h.Flush();
  std::string out = h.Run();
  size_t tokens = 0;
  for (size_t p = 0; (p = out.find("go/_LC_", p)) != std::string::npos; ++p) ++tokens;
  EXPECT_EQ(tokens, 251u);
  EXPECT_NE(out.find("now/_LC_ .!yes #1 <125>"), std::string::npos) << out;

  h.Words("Stop.");
  // Without a boundary the words stay stocked and nothing is written.
  EXPECT_EQ(h.Run(), "");  // stocked until a sentence boundary
  // The clear drops "Stop." unwritten and resets numbering, so the next sentence is #1 again.
  h.Interrupt(SYC_INT_CLEAR, -1);
  h.Words("Go.");
  h.Flush();
  EXPECT_EQ(h.Run(), "Go/_IC_ .!yes #1 <125>");
}

TEST(Etkz, CountryOrdersTheDate) {
  // Country 850, the Harness default, gives dates month first; 826 gives them day first.
  Harness us({}, 850), uk({}, 826);
  for (Harness* h : {&us, &uk}) {
    h->Words("12/11/99");
    h->Flush();
  }
  EXPECT_EQ(us.Run().substr(0, 40), "( December/_NUMBER_DIGIT_DATE_ eleventh/");
  EXPECT_EQ(uk.Run().substr(0, 40), "( twelfth/_NUMBER_DIGIT_DATE_ of/_NUMBER");
}

}  // namespace
}  // namespace etkz

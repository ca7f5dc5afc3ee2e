#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/trace_capture_test_util.h"
#include "modules/exsc/exsc_test_util.h"

namespace {

// The build's data, loaded once for all the tests.
class Exsc : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { data_ = new ExscBuildData; }
  static void TearDownTestSuite() {
    delete data_;
    data_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(data_->ok()) << data_->why(); }

  static std::string Word(const char* word, const char* comment = "_WORD_", const char* tag = nullptr,
                          int accent = 850) {
    char out[EXSC_BUFFER];
    const int n = ExscTranscribeWord(ExscModuleData(), word, comment, tag, accent, false, out);
    EXPECT_EQ(n, static_cast<int>(std::strlen(out)));
    return out;
  }
  static std::string Rules(const char* word) { return ExscRulesTranscription(ExscModuleData(), word, "_WORD_", nullptr, 850); }

  static ExscBuildData* data_;
};
ExscBuildData* Exsc::data_ = nullptr;

TEST_F(Exsc, WordsFromTheLexiconSpeltAndNumbers) {
  struct Case {
    const char* word;
    const char* comment;
    const char* tag;
    int accent;
    const char* want;
  };
  const Case cases[] = {
      // The tag chooses the reading; a tag the entry lacks gets the first.
      {"record", "_WORD_", "NN", 850, "r * e . k @ r d"},
      {"record", "_WORD_", "VB", 850, "r @ . k * oo r d"},
      {"Record", "_WORD_", "UH", 850, "r * e . k @ r d"},
      {"lead", "_WORD_", "NN", 850, "l * e d"},
      {"lead", "_WORD_", nullptr, 850, "l * ii d"},
      // Clitics after a known stem.
      {"dog'll", "_WORD_", "NN", 850, "d * oo g . l"},
      {"John's", "_WORD_", "NNP", 850, "jh * aa n s"},
      {"dog've", "_WORD_", nullptr, 850, "d * oo g . @ v"},
      // Hyphenated words of lexicon words: two joined by "+", three by "|".
      {"blue-green", "_WORD_", "JJ", 850, "b l * uu + g r * ii n"},
      {"red-white-blue", "_WORD_", "JJ", 850, "r * e d | w * ai t | b l * uu"},
      {"blue--green--", "_WORD_", "JJ", 850, "b l * uu + g r * ii n"},
      // Spelt classes.
      {"IBM", "_INITIALS_", "NNP", 850, "* ai | b * ii | * e m"},
      {"U.S.", "_INITIALS_", "NNP", 850, "y * uu | * e s"},
      {"QXZ", "_CONSONANTS_", "NNP", 850, "k y * uu | * e k s | z * ii"},
      // Two digits are a number, other runs digit by digit; the accent
      // chooses among the spoken forms.
      {"42", "_NUMBER_", "CD", 850, "f * oo r . t ii | t * uu"},
      {"42", "_NUMBER_", "CD", 826, "f * oo . t ii | t * uu"},
      {"042", "_NUMBER_", "CD", 850, "z * i . r ou | f * oo r | t * uu"},
      {"7", "_NUMBER_", "CD", 850, "s * e . v n"},
      {"%", "_SYMBOL_", "NN", 826, "p @ . s * e n t"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Word(c.word, c.comment, c.tag, c.accent), c.want) << c.word << " " << (c.tag ? c.tag : "");
}

TEST_F(Exsc, UnknownPartsOfAHyphenatedWordAreReadTogetherByRule) {
  const std::string both = Rules("zorbl-quax");
  ASSERT_FALSE(both.empty());
  EXPECT_EQ(Word("blue-zorbl-quax"), "b l * uu + " + both);
  EXPECT_EQ(Word("zorbl-quax-blue"), both + " + b l * uu");
  // Unknown parts apart from each other are pieces of their own.
  EXPECT_EQ(Word("zorbl-blue-quax"), Rules("zorbl") + " | b l * uu | " + Rules("quax"));
}

TEST_F(Exsc, WordsNotInTheLexiconAreReadByRule) {
  // A word the lexicon lists without a pronunciation goes to the rules
  // whole, clitics untried.
  EXPECT_EQ(Word("don't"), Rules("don't"));
  EXPECT_EQ(Word("zorblaxing"), Rules("zorblaxing"));
  EXPECT_NE(Word("zorblaxing").find('*'), std::string::npos);
}

TEST_F(Exsc, OddWordsGetASpokenFormWithinTheBuffer) {
  struct Case {
    std::string word;
    const char* want;  // null: any non-empty transcription
  };
  const Case cases[] = {
      {"-", "m * ai . n @ s"},           // nothing but hyphens: the character's name
      {"dog-", "d * oo g"},              // a trailing hyphen is dropped
      {"'ll", nullptr},                  // too short to be a clitic
      {"\x82t\x82", nullptr},           // bytes above 127 read as their 7-bit code
      {std::string(300, 'b'), nullptr},  // read in pieces
      {std::string(249, 'k') + "-" + std::string(249, 'q'), nullptr},
  };
  for (const Case& c : cases) {
    char out[EXSC_BUFFER];
    const int n = ExscTranscribeWord(ExscModuleData(), c.word, "_WORD_", nullptr, 850, false, out);
    EXPECT_GT(n, 0) << c.word;
    EXPECT_LT(n, EXSC_BUFFER) << c.word;
    if (c.want) EXPECT_STREQ(out, c.want) << c.word;
  }
}

TEST_F(Exsc, TheTraceOptionNamesEachWordsSource) {
  TraceCapture trace;
  char out[EXSC_BUFFER];
  ExscTranscribeWord(ExscModuleData(), "dog", "_WORD_", "NN", 850, true, out);
  ExscTranscribeWord(ExscModuleData(), "zorblax", "_WORD_", nullptr, 850, true, out);
  ExscTranscribeWord(ExscModuleData(), "cat", "_WORD_", "NN", 850, false, out);
  const std::string t = trace.Text();
  EXPECT_NE(t.find("Dictionary dog d * oo g\n"), std::string::npos) << t;
  EXPECT_NE(t.find("NRL rules zorblax " + Rules("zorblax") + "\n"), std::string::npos) << t;
  EXPECT_EQ(t.find("cat"), std::string::npos) << t;
}

TEST_F(Exsc, TheModuleTranscribesEachHeldWord) {
  TraceCapture trace;
  ExscHarness h;
  ASSERT_TRUE(h.ok());
  const std::string digits(60, '7');  // far longer spoken than a transcription may be
  h.Token("I", "PRP", "_WORD_");
  h.Token("record", "VB", "_WORD_");
  h.Token("records", "NNS", "_WORD_", "r * e . k oo d z");  // an exception word keeps its own
  h.Token(nullptr, ".", "_PUNCT_");
  h.Token(" ", "NN", "_WORD_");
  h.Token(digits.c_str(), "CD", "_NUMBER_");
  h.Sentence();
  const std::vector<std::string> want = {"* ai", "r @ . k * oo r d", "r * e . k oo d z", "-", "-", "-"};
  EXPECT_EQ(h.Run(), want);
  const std::string t = trace.Text();
  EXPECT_NE(t.find(": failed to transcribe \" \"\n"), std::string::npos) << t;
  EXPECT_NE(t.find(": maximum transciption length exceeded for \"" + digits + "\"\n"), std::string::npos) << t;
}

TEST_F(Exsc, TheVoicesAccentChoosesThePronunciation) {
  for (const auto& [country, want] : {std::pair{850, "f * oo r . t ii | t * uu"}, {826, "f * oo . t ii | t * uu"}}) {
    ExscHarness h({"/v"}, country);
    ASSERT_TRUE(h.ok());
    h.Token("42", "CD", "_NUMBER_");
    h.Sentence();
    EXPECT_EQ(h.Run(), std::vector<std::string>{want}) << country;
  }
}

}  // namespace

#include "lexbuild.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "appl/test_support.h"
#include "ling/lexicon_load.h"

namespace {

const std::string kSource = TALIVO_SOURCE_DIR;

CmuPhoneMap Phones() {
  CmuPhoneMap map;
  std::string error;
  EXPECT_TRUE(CmuReadPhoneMap(kSource + "/data/cmu_phones.txt", &map, &error)) << error;
  return map;
}

std::vector<CmuEntry> Cmu(const std::vector<std::string>& lines) {
  const CmuPhoneMap map = Phones();
  std::vector<CmuEntry> out;
  for (const std::string& l : lines) {
    CmuEntry e;
    std::string error;
    EXPECT_TRUE(CmuParseEntry(l, map, &e, &error)) << l << ": " << error;
    out.push_back(e);
  }
  return out;
}

std::vector<PoslexEntry> Poslex(const std::vector<std::string>& lines) {
  std::vector<PoslexEntry> out;
  for (const std::string& l : lines) {
    PoslexEntry e;
    std::string error;
    EXPECT_TRUE(PoslexParseEntry(l, &e, &error)) << l << ": " << error;
    out.push_back(e);
  }
  return out;
}

SuffixTable Suffixes() {
  SuffixTable t;
  std::string error;
  EXPECT_TRUE(ReadSuffixes(kSource + "/data/lexicon_suffixes.txt", &t, &error)) << error;
  return t;
}

TEST(Poslex, LinesGiveTheWordAndItsTags) {
  PoslexEntry e;
  std::string error;
  ASSERT_TRUE(PoslexParseEntry("(\"%\" ((jj -8.774) (nn -3.286) ) () )", &e, &error)) << error;
  EXPECT_EQ(e.word, "%");
  ASSERT_EQ(e.tags.size(), 2u);
  EXPECT_EQ(e.tags[1].tag, "nn");
  EXPECT_DOUBLE_EQ(e.tags[1].log_prob, -3.286);
  ASSERT_TRUE(PoslexParseEntry("(\"to\" ((to -0.000) ) () )", &e, &error)) << error;
  for (const char* bad : {"\"to\" ((to -0.000) ) () )", "(\"to\" ((to) ) () )",
                          "(\"to\" ((to x) ) () )", "(\"to\" ((to -1) ) )", "(\"\" ((to -1) ) () )",
                          "(\"to\" ((to -1) ) () ) x"})
    EXPECT_FALSE(PoslexParseEntry(bad, &e, &error)) << bad;
}

TEST(Suffixes, TheLongestEndingChoosesTheTags) {
  const SuffixTable t = Suffixes();
  struct Case {
    const char* word;
    std::vector<std::string> tags;
  } cases[] = {
      {"aaberg", {"NN"}},          {"analysis", {"NN"}},         {"blorfs", {"NNS", "VBZ"}}, {"glass", {"NN"}},
      {"blorfing", {"VBG", "NN"}}, {"quickly", {"RB"}},          {"magical", {"JJ"}},
      {"s", {"NN"}},
  };
  for (const Case& c : cases) EXPECT_EQ(GuessTags(t, c.word), c.tags) << c.word;
  SuffixTable bad;
  std::string error;
  EXPECT_FALSE(ParseSuffixes("ing VBG nn\n", "x", &bad, &error));
  EXPECT_EQ(error, "x:1: \"nn\" is not a lexicon tag");
  EXPECT_FALSE(ParseSuffixes("\n ing // VBG\n", "x", &bad, &error));
  EXPECT_EQ(error, "x:2: an ending without tags");
}

TEST(Compose, EntriesJoinTheTwoSources) {
  const std::vector<CmuEntry> cmu = Cmu({
      "(\"lead\" n (((l eh d) 1)))",
      "(\"lead\" v (((l iy d) 1)))",
      "(\"lead\" v_p (((l eh d) 1)))",
      "(\"Zywicki\" nil (((z ih) 0) ((w ih) 1) ((k iy) 0)))",
      "(\"toth\" nil (((t aa th) 1)))",
      "(\"toth\" nil (((t ow th) 1)))",
      "(\"afrocentric\" n (((ae) 1) ((f r ax) 0) ((s eh n) 1) ((t r ax k) 0)))",
      "(\"that\" nil (((dh ae t) 1)))",
  });
  const std::vector<PoslexEntry> poslex = Poslex({
      "(\"lead\" ((jj -8.138) (nn -8.109) (vb -6.047) ) () )",
      "(\"that\" ((dt -3.988) (in -2.491) (punc -1.0) (wdt -0.758) ) () )",
      "(\"x\" ((dt -11.27) (in -10.96) (wdt -6.9) (nn -9.0) (jj -9.0) (vb -9.0) ) () )",
      "(\"%\" ((jj -8.774) (nn -3.286) ) () )",
      "(\"!\" ((punc -7.515) ) () )",
  });
  BuildStats stats;
  const std::vector<LexiconSource> out = Compose(cmu, poslex, Suffixes(), &stats);
  struct Case {
    const char* word;
    std::vector<LexiconReading> readings;
  } cases[] = {
      {"%", {{{"NN", "JJ"}, {}}}},
      {"afrocentric", {{{"NN"}, {"* a . f r @ . s * e n . t r @ k"}}}},
      // the verb's likeliest tag puts its reading first; the past form
      // takes VBD and VBN from the verb; JJ selects no reading
      {"lead",
       {{{"VB", "NN", "JJ", "VBG", "VBP", "VBZ", "VBD", "VBN", "NNS", "NNP", "NNPS"}, {}},
        {{"VB", "VBG", "VBP", "VBZ"}, {"l * ii d"}},
        {{"NN", "VBD", "VBN", "NNS", "NNP", "NNPS"}, {"l * e d"}}}},
      // tags most likely first: P(word | tag) times the tag's count, the
      // inverse of P(rarest word | tag)
      {"that", {{{"IN", "DT", "WDT"}, {"dh * a t"}}}},
      {"toth", {{{"NN"}, {"t * aa th"}}}},
      {"x", {{{"DT", "IN", "WDT", "NN", "JJ", "VB"}, {}}}},
      {"zywicki", {{{"NN"}, {"z i . w * i . k ii"}}}},
  };
  ASSERT_EQ(out.size(), std::size(cases));
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].word, cases[i].word);
    ASSERT_EQ(out[i].readings.size(), cases[i].readings.size()) << out[i].word;
    for (size_t r = 0; r < out[i].readings.size(); ++r) {
      EXPECT_EQ(out[i].readings[r].tags, cases[i].readings[r].tags) << out[i].word << " " << r;
      EXPECT_EQ(out[i].readings[r].prons, cases[i].readings[r].prons) << out[i].word << " " << r;
    }
  }
  EXPECT_EQ(stats.words, 7u);
  EXPECT_EQ(stats.from_cmu, 5u);
  EXPECT_EQ(stats.tags_only, 2u);
  EXPECT_EQ(stats.homographs, 1u);
  EXPECT_EQ(stats.variants_dropped, 1u);
  EXPECT_EQ(stats.no_data, 1u);
}

// The lexicon built into the data folder: for homographs of the CMU
// dictionary, each tag of a part of speech gives that part of speech's
// dictionary pronunciation.
class BuiltLexicon : public ApplTest {
 protected:
  void SetUp() override {
    ApplTest::SetUp();
    const std::string rsrc = std::string(TALIVO_BINARY_DIR) + "/data/rsrc.dsc";
    ASSERT_TRUE(SycLoadResources(rsrc.c_str()));
    ASSERT_TRUE(lexicon_load(LEXICON_TRANSCRIBER, "exsc", &lex_)) << Trace();
  }
  void TearDown() override {
    lexicon_release(&lex_);
    ApplTest::TearDown();
  }
  Lexicon lex_;
};

TEST_F(BuiltLexicon, HomographsTakeThePronunciationOfTheirPartOfSpeech) {
  struct Case {
    const char* word;
    const char* pos;
    std::vector<std::string> tags;
  } cases[] = {
      {"record", "n", {"NN", "NNS"}},   {"record", "v", {"VB", "VBP"}},
      {"lead", "n", {"NN"}},            {"lead", "v", {"VB", "VBP", "VBZ"}},
      {"lead", "v_p", {"VBD", "VBN"}},  {"wind", "n", {"NN"}},
      {"wind", "v", {"VB"}},            {"live", "j", {"JJ"}},
      {"live", "v", {"VB", "VBP"}},     {"close", "n", {"NN"}},
      {"close", "v", {"VB"}},           {"object", "n", {"NN"}},
      {"object", "v", {"VB", "VBP"}},   {"present", "n", {"NN"}},
      {"present", "v", {"VB"}},         {"conduct", "n", {"NN"}},
      {"conduct", "v", {"VB"}},         {"conflict", "n", {"NN"}},
      {"conflict", "v", {"VB"}},        {"contest", "n", {"NN"}},
      {"contest", "v", {"VB"}},         {"convert", "n", {"NN"}},
      {"convert", "v", {"VB"}},         {"desert", "n", {"NN"}},
      {"desert", "v", {"VB"}},          {"permit", "n", {"NN"}},
      {"permit", "v", {"VB"}},          {"produce", "n", {"NN"}},
      {"produce", "v", {"VB"}},         {"progress", "n", {"NN"}},
      {"progress", "v", {"VB"}},        {"project", "n", {"NN"}},
      {"project", "v", {"VB"}},         {"protest", "n", {"NN"}},
      {"protest", "v", {"VB"}},         {"rebel", "n", {"NN"}},
      {"rebel", "v", {"VB"}},           {"subject", "n", {"NN"}},
      {"subject", "v", {"VB"}},         {"increase", "n", {"NN"}},
      {"increase", "v", {"VB"}},        {"excuse", "n", {"NN"}},
      {"excuse", "v", {"VB"}},          {"use", "n", {"NN"}},
      {"use", "v", {"VB"}},             {"minute", "n", {"NN"}},
      {"minute", "j", {"JJ"}},          {"contract", "j", {"JJ"}},
      {"contract", "n", {"NN"}},        {"contract", "v", {"VB"}},
      {"moderates", "n", {"NNS"}},      {"moderates", "y", {"VBZ"}},
      {"affixes", "n", {"NNS"}},        {"affixes", "vl", {"VBZ"}},
      {"a", "dt", {"DT"}},              {"a", "n", {"NN"}},
  };
  // The dictionary's lines for these words.
  std::map<std::pair<std::string, std::string>, std::string> cmu;
  const CmuPhoneMap map = Phones();
  std::ifstream in(kCmuDictFile);
  std::set<std::string> words;
  for (const Case& c : cases) words.insert(std::string("(\"") + c.word + "\" ");
  for (std::string line; std::getline(in, line);) {
    if (!words.count(line.substr(0, line.find(' ') + 1))) continue;
    CmuEntry e;
    std::string error;
    ASSERT_TRUE(CmuParseEntry(line, map, &e, &error)) << error;
    cmu[{e.word, e.pos}] = CmuPronunciation(e);
  }
  std::set<std::string> homographs;
  LexiconRecord rec;
  for (const Case& c : cases) {
    const std::string want = cmu[{c.word, c.pos}];
    ASSERT_FALSE(want.empty()) << c.word << " " << c.pos;
    ASSERT_EQ(lexicon_find(lex_, c.word, &rec), 1) << c.word;
    for (const std::string& tag : c.tags)
      for (int accent : {LEXICON_ACCENT_GB, LEXICON_ACCENT_US})
        EXPECT_EQ(lexicon_pronunciation(&rec, tag.c_str(), accent), want) << c.word << " " << tag;
    homographs.insert(c.word);
  }
  EXPECT_GE(homographs.size(), 20u);
}

}  // namespace

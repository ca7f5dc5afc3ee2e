#include "ltstrain/ltstrain.h"
#include "ltstrain/stress_table.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::vector<ltstrain::Word> Words(std::initializer_list<std::pair<const char*, const char*>> list) {
  std::vector<ltstrain::Word> out;
  for (const auto& [spelling, phones] : list) {
    ltstrain::Word w;
    w.spelling = spelling;
    std::istringstream s(phones);
    for (std::string p; s >> p;) w.phones.push_back(p);
    w.stress = "*";
    out.push_back(w);
  }
  return out;
}

struct Trained {
  std::string text;
  std::vector<uint8_t> block;
  xsc::Rules rules;
  explicit Trained(const std::vector<ltstrain::Word>& words) {
    ltstrain::Stats st;
    ltstrain::Params params;
    for (int& m : params.min_count) m = 1;  // a handful of words: every context counts
    text = xsc::WriteRules(ltstrain::Train(words, params, &st));
    EXPECT_EQ(st.aligned, words.size());
    EXPECT_TRUE(xsc::CompileRules(text, &block));
    EXPECT_TRUE(xsc::RulesOf(block.data(), block.size(), &rules));
  }
};

// Words whose letters map onto phones in more than one way: digraphs, a
// silent e, a letter with two phones, c before e and before a.
const auto kWords = Words({{"cat", "k a t"},     {"cent", "s e n t"},    {"cell", "s e l"},     {"cap", "k a p"},
                           {"that", "dh a t"},   {"then", "dh e n"},     {"thin", "th i n"},    {"tin", "t i n"},
                           {"shin", "sh i n"},   {"ship", "sh i p"},     {"tax", "t a k s"},    {"lax", "l a k s"},
                           {"tape", "t ei p"},   {"cape", "k ei p"},     {"lane", "l ei n"},    {"pan", "p a n"},
                           {"phone", "f ou n"},  {"photo", "f ou t ou"}, {"hat", "h a t"},      {"pet", "p e t"}});

TEST(LtsTrain, TheRulesReproduceTheirTrainingWords) {
  Trained t(kWords);
  const ltstrain::Score s = ltstrain::Evaluate(t.rules, kWords);
  EXPECT_EQ(s.words, kWords.size());
  EXPECT_EQ(s.phones_right, kWords.size());
  EXPECT_EQ(s.phone_errors, 0u);
  // Words it never saw, put together from known pieces, a hyphen silent.
  EXPECT_EQ(ltstrain::PhonesOf(xsc::RulesTranscription(t.rules, nullptr, "shape", "", "", 0)),
            (std::vector<std::string>{"sh", "ei", "p"}));
  EXPECT_EQ(ltstrain::PhonesOf(xsc::RulesTranscription(t.rules, nullptr, "cat-pet", "", "", 0)),
            (std::vector<std::string>{"k", "a", "t", "p", "e", "t"}));
  bool hyphen = false;  // covered by a rule, not left to the "can't find rule" gap
  for (uint32_t e = t.rules.head->group[0]; e < t.rules.head->group[1]; ++e)
    hyphen = hyphen || std::string(t.rules.Graph(t.rules.entries[e].corr)) == "-";
  EXPECT_TRUE(hyphen);
}

TEST(LtsTrain, TrainingIsDeterministic) {
  EXPECT_EQ(Trained(kWords).text, Trained(kWords).text);
}

TEST(LtsTrain, EvaluationCountsPhoneErrorsAndStress) {
  Trained t(kWords);
  auto wrong = Words({{"cat", "k a t s"}, {"tape", "t ei p"}});
  wrong[1].stress = ".";  // the rules stress the one syllable
  const ltstrain::Score s = ltstrain::Evaluate(t.rules, wrong);
  EXPECT_EQ(s.phones_right, 1u);
  EXPECT_EQ(s.stress_right, 0u);
  EXPECT_EQ(s.phone_errors, 1u);
  EXPECT_EQ(s.ref_phones, 7u);
}

TEST(LtsTrain, StressTableKeepsEachRowsMostFrequentPattern) {
  auto entry = [](const char* word, const char* tag, const char* pron) {
    return LexiconSource{word, {LexiconReading{{tag}, {pron}}}};
  };
  const std::vector<LexiconSource> lexicon = {
      entry("record", "NN", "r * e . k @ r d"),  // L H, first stressed
      entry("petal", "NN", "p * e . t @ l"),
      entry("betray", "NN", "b i . t r * ei"),   // L H, second stressed
      entry("record", "VB", "r @ . k * oo r d"), // seen once: left to the default rule
      entry("cat", "NN", "k * a t"),
      entry("bat", "NN", "b * a t"),
  };
  const std::string text = ltstrain::StressTableText(lexicon, 2);
  std::vector<uint8_t> block;
  xsc::StressTable table;
  ASSERT_TRUE(xsc::CompileStress(text, &block));
  ASSERT_TRUE(xsc::StressOf(block.data(), block.size(), &table));
  // Each of the 85 tags and the mark R has NN's two rows: VB's one entry is
  // too rare for a row, and the others have none.
  EXPECT_EQ(table.n, 2u * 86);
  EXPECT_STREQ(table.Find("NN", "LH"), "*.");
  EXPECT_STREQ(table.Find("NN", "H"), "*");
  EXPECT_EQ(table.Find("VB", "@H"), nullptr);
  EXPECT_STREQ(table.Find("VB", "LH"), "*.");
  EXPECT_STREQ(table.Find("WP|VBP|PRP", "H"), "*");
  EXPECT_NE(text.find("\n// CC from NN, CD from NN,"), std::string::npos) << text;
  EXPECT_NE(text.find(" VBP|RB|VB from NN,"), std::string::npos) << text;
}

TEST(LtsTrain, StressTableTagsWithoutRowsTakeThoseOfARelatedTag) {
  auto entry = [](const char* word, const char* tag, const char* pron) {
    return LexiconSource{word, {LexiconReading{{tag}, {pron}}}};
  };
  const std::vector<LexiconSource> lexicon = {
      entry("cat", "NN", "k * a t"),           entry("zebra", "NN", "z * ii . b r @"),
      entry("betray", "VB", "b i . t r * ei"), entry("canoe", "VBP", "k @ . n * uu"),
      entry("quick", "JJ", "k w * i k"),
  };
  const std::string text = ltstrain::StressTableText(lexicon, 1);
  std::vector<uint8_t> block;
  xsc::StressTable table;
  ASSERT_TRUE(xsc::CompileStress(text, &block));
  ASSERT_TRUE(xsc::StressOf(block.data(), block.size(), &table));
  const struct {
    const char* tag;
    const char* weights;
    const char* stress;  // null: no row
  } cases[] = {
      {"VBP", "@H", ".*"},         {"VBP", "LH", nullptr},     // its own row only
      {"VBP|RB", "@H", ".*"},      {"VBP|RB|VB", "@H", ".*"},  // VBP's, through VBP|RB
      {"VBZ", "LH", ".*"},         {"VBZ", "@H", nullptr},     // VB's
      {"MD|RB", "LH", ".*"},       {"JJS", "H", "*"},          // MD's (VB's), JJ's
      {"NN|POS", "H@", "*."},      {"UH", "H@", "*."},          // NN's
  };
  for (const auto& c : cases) {
    const char* got = table.Find(c.tag, c.weights);
    if (c.stress) EXPECT_STREQ(got, c.stress) << c.tag << " " << c.weights;
    else EXPECT_EQ(got, nullptr) << c.tag << " " << c.weights;
  }
  EXPECT_NE(text.find("// Tags with rows of their own: 4."), std::string::npos) << text;
  EXPECT_NE(text.find(" VBP|RB from VBP, VBP|RB|VB from VBP,"), std::string::npos) << text;
}

}  // namespace

#include "ltstrain/ltstrain.h"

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
  // A word it never saw, put together from known pieces.
  EXPECT_EQ(ltstrain::PhonesOf(xsc::RulesTranscription(t.rules, nullptr, "shape", "", "", 0)),
            (std::vector<std::string>{"sh", "ei", "p"}));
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

}  // namespace

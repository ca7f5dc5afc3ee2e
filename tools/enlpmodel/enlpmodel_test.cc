/*
 * Tests the label-model generator on the project's head rules and on small hand-made rule texts.
 * The first test reads the generated text back with EnlpReadLabels and checks several things:
 * every pair of vocabulary labels has a context, every output label is itself in the vocabulary,
 * and common shapes get their expected best label. The second test checks each parse error's exact
 * message and the weight normalisation.
 */
#include "enlpmodel/enlpmodel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "modules/enlp/enlp_labels.h"

namespace {

std::string Heads() {
  std::ifstream in(TALIVO_SOURCE_DIR "/data/enlp_heads.txt");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Rows are written most likely first, so rows[0] is the best label; "none" stands for a context
// with no rows.
std::string Best(const LabelModel& m, const char* first, const char* last) {
  int count = 0;
  const LabelRow* rows = EnlpFindContext(m, first, last, &count);
  return count ? kLabels[rows[0].label] : "none";
}

TEST(EnlpModel, EveryPairOfChildLabelsHasAContext) {
  std::string text, why;
  EnlpModelStats stats;
  ASSERT_TRUE(EnlpModelGenerate(Heads(), &text, &stats, &why)) << why;
  LabelModel model;
  ASSERT_TRUE(EnlpReadLabels(text, &model, &why)) << why;
  const size_t v = stats.vocabulary.size();
  // One context per ordered pair of child labels, hence v * v.
  EXPECT_EQ(model.contexts(), static_cast<int>(v * v));
  // Whatever label a bracket takes is itself a child label the model knows,
  // so a bracket over labelled brackets finds its context too.
  const std::set<std::string> known(stats.vocabulary.begin(), stats.vocabulary.end());
  // If a bracket's label were missing from the vocabulary, a parent bracket over it would have no
  // context.
  for (const LabelRow& r : model.rows) EXPECT_TRUE(known.count(kLabels[r.label])) << kLabels[r.label];
  for (const std::string& first : stats.vocabulary)
    for (const std::string& last : stats.vocabulary) {
      int count = 0;
      ASSERT_NE(EnlpFindContext(model, first, last, &count), nullptr) << first << " " << last;
    }
  // The usual label of the usual shapes.
  const struct {
    const char* first;
    const char* last;
    const char* label;
  } shapes[] = {
      {"TO", "VB", "(VP"},    {"DT", "NN", "(NP"},     {"JJ", "NNS", "(NP"},     {"IN", "(NP", "(PP"},
      {"VBD", "(NP", "(VP"},  {"(NP", "(VP", "(S"},    {"RB", "RB", "(ADVP"},    {"WDT", "NN", "(WHNP"},
      {"WP", "(VP", "(SBAR"}, {"IN", "(S", "(SBAR"},   {"CD", "CD", "(QP"},      {"(S", ".", "(S"},
      {"CC", "(NP", "nil-(NP"}, {"PRP|VBZ", "(VP", "(S"}, {"-LRB-", "-RRB-", "(PRN"}, {"UH", ",", "(INTJ"},
  };
  for (const auto& s : shapes) EXPECT_EQ(Best(model, s.first, s.last), s.label) << s.first << " " << s.last;
}

TEST(EnlpModel, HeadRulesAreChecked) {
  const struct {
    const char* heads;
    const char* why;
  } cases[] = {
      {"tags DT NN\nrule DT NN (NP 1\n", "no rule for \"DT DT\""},
      {"tags DT\nrule * * NP 1\n", "line 2: \"NP\" is not a label"},
      {"tags DT\nrule * * (NP -1\n", "line 2: \"-1\" is not a weight"},
      {"tags DT\nrules * * (NP 1\n", "line 2: not a tags, class or rule line"},
      {"tags DT\nclass A DT\nclass A DT\n", "line 3: class A given twice"},
      {"// nothing\n", "no tags or no rules"},
  };
  for (const auto& c : cases) {
    std::string text, why;
    EnlpModelStats stats;
    EXPECT_FALSE(EnlpModelGenerate(c.heads, &text, &stats, &why)) << c.heads;
    EXPECT_EQ(why, c.why);
  }
  // Weights are scaled to sum to 1, most likely first.
  std::string text, why;
  EnlpModelStats stats;
  ASSERT_TRUE(EnlpModelGenerate("tags DT\nrule * * nil-(X 1 (X 3\n", &text, &stats, &why)) << why;
  EXPECT_NE(text.find("\nDT DT (X 0.75 nil-(X 0.25\n"), std::string::npos) << text;
  // The vocabulary is DT plus the two rule labels, so 3 * 3 contexts.
  EXPECT_EQ(stats.contexts, 9);  // DT, (X and nil-(X, each with each
}

}  // namespace

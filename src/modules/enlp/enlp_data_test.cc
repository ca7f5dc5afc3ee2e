/*
 * Compiles a small rule text and label model into blocks and checks that reading them back gives
 * the written rules and the rows of each context. It then damages copies of the blocks one way at
 * a time and expects each to be refused with a reason and cleared outputs, tries a misaligned
 * block, and tests the tag-length limit.
 */
#include "modules/enlp/enlp_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The left tag "any" reads back empty, as the expected "-)|NN" shows. The model has three contexts
// and five rows in all.
constexpr const char* kRules = "// two\n+ ( VBD DT\n- ) any NN\n";
constexpr const char* kModel =
    "DT NN (NP 0.9 nil-(NP 0.1\n"
    "DT NNS (NP 1\n"
    "VB (NP (VP 0.5 (S 0.5\n";

// Blocks, aligned as static data gives them.
struct Blocks {
  std::vector<uint8_t> rules, labels;
  Blocks() {
    std::string why;
    EXPECT_TRUE(EnlpCompileRules(kRules, &rules, &why)) << why;
    EXPECT_TRUE(EnlpCompileLabels(kModel, &labels, &why)) << why;
  }
};

TEST(EnlpData, BlocksGiveTheTablesOfTheFiles) {
  Blocks b;
  std::span<const RebracketRule> rules;
  LabelTable labels;
  std::string why;
  ASSERT_TRUE(EnlpRulesOf(b.rules.data(), b.rules.size(), &rules, &why)) << why;
  ASSERT_TRUE(EnlpLabelsOf(b.labels.data(), b.labels.size(), &labels, &why)) << why;
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(std::string{rules[0].op} + rules[0].bracket + rules[0].left + "|" + rules[0].right, "+(VBD|DT");
  EXPECT_EQ(std::string{rules[1].op} + rules[1].bracket + rules[1].left + "|" + rules[1].right, "-)|NN");
  // One context per model line.
  EXPECT_EQ(labels.context_count, 3u);
  const struct {
    const char *first, *last, *rows;
  } cases[] = {
      {"DT", "NN", "(NP 0.9 nil-(NP 0.1 "},
      {"DT", "NNS", "(NP 1 "},
      {"VB", "(NP", "(VP 0.5 (S 0.5 "},
      {"DT", "N", ""},  // a prefix of a context is none
      {"XX", "NN", ""},
  };
  for (const auto& c : cases) {
    int count = 0;
    const LabelRow* rows = EnlpFindContext(labels, c.first, c.last, &count);
    std::string text;
    for (int r = 0; r < count; ++r) {
      char p[16];
      std::snprintf(p, sizeof p, "%g", rows[r].p);
      // Each row prints as its label and %g probability, each followed by a space; "DT N" finds
      // nothing because a context matches whole tags, not prefixes.
      text += std::string(kLabels[rows[r].label]) + " " + p + " ";
    }
    EXPECT_EQ(text, c.rows) << c.first << " " << c.last;
  }
}

// Every damage of a block from disk is refused before the block is used.
TEST(EnlpData, DamagedBlocksAreRefused) {
  // Points to the nth LabelNode after the header; n equal to the node count lands on the first of
  // the first rows.
  const auto node = [](std::vector<uint8_t>& b, int n) {
    return reinterpret_cast<LabelNode*>(b.data() + sizeof(EnlpLabelsHead)) + n;
  };
  const auto head = [](std::vector<uint8_t>& b) { return reinterpret_cast<EnlpLabelsHead*>(b.data()); };
  const struct {
    const char* what;
    bool labels;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"truncated", true, [](auto& b) { b.pop_back(); }},
      {"longer", false, [](auto& b) { b.push_back(0); }},
      {"magic", true, [](auto& b) { b[0] = 'X'; }},
      {"counts beyond the block", true, [&](auto& b) { head(b)->rows += 1; }},
      {"a child that goes back", true, [&](auto& b) { node(b, 2)->child = 1; }},
      {"a sibling that loops", true, [&](auto& b) { node(b, 1)->sibling = 1; }},
      {"a link past the nodes", true, [&](auto& b) { node(b, 1)->child = int32_t(head(b)->nodes); }},
      {"a context past the contexts", true, [&](auto& b) { node(b, 1)->context = int32_t(head(b)->contexts); }},
      {"a row past the rows", true,
       [&](auto& b) {
         auto* first = reinterpret_cast<int32_t*>(node(b, int(head(b)->nodes)));
         // With first rows 0, 2, 3, 5 this makes 0, 6, 3, 5: the rows past the end also break the
         // order check.
         first[1] = int32_t(head(b)->rows) + 1;
       }},
      {"a label outside the set", true,
       [&](auto& b) { reinterpret_cast<LabelRow*>(b.data() + b.size())[-1].label = kLabelCount; }},
      {"a rule's operation", false, [](auto& b) { b[sizeof(EnlpRulesHead)] = 'x'; }},
      {"a rule's tag without its end", false,
       [](auto& b) { std::memset(b.data() + sizeof(EnlpRulesHead) + 2, 'A', kRuleTagMax + 1); }},
  };
  // Each case damages a fresh Blocks, so damage never carries over from one case to the next.
  for (const auto& c : cases) {
    Blocks b;
    std::vector<uint8_t>& block = c.labels ? b.labels : b.rules;
    c.damage(block);
    std::string why;
    std::span<const RebracketRule> rules;
    LabelTable labels;
    const bool ok = c.labels ? EnlpLabelsOf(block.data(), block.size(), &labels, &why)
                             : EnlpRulesOf(block.data(), block.size(), &rules, &why);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
    EXPECT_EQ(labels.nodes, nullptr) << c.what;
    EXPECT_TRUE(rules.empty()) << c.what;
  }
  // A block that does not start on a 4-byte boundary is not read in place.
  Blocks b;
  // Copying at offset 1 puts the block off the 4-byte boundary that Framed requires.
  std::vector<uint8_t> shifted(b.labels.size() + 1);
  std::memcpy(shifted.data() + 1, b.labels.data(), b.labels.size());
  LabelTable labels;
  std::string why;
  EXPECT_FALSE(EnlpLabelsOf(shifted.data() + 1, b.labels.size(), &labels, &why));
}

TEST(EnlpData, RuleTagsFitTheirRecord) {
  std::vector<uint8_t> block;
  std::string why;
  // A 15-letter tag fits with its NUL; a 16-letter tag is refused with the line and the limit.
  EXPECT_TRUE(EnlpCompileRules("+ ( ABCDEFGHIJKLMNO DT\n", &block, &why)) << why;
  EXPECT_FALSE(EnlpCompileRules("+ ( ABCDEFGHIJKLMNOP DT\n", &block, &why));
  EXPECT_EQ(why, "line 1: a tag longer than 15 characters");
}

}  // namespace

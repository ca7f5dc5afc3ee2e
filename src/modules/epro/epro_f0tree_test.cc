/*
 * Tests the tree reader, checker, compiler, view and walk on a three-node tree: two leaves, then a
 * root that tests feature 41 at threshold 0. Each damaged text is parsed and checked in order, and
 * the first error message must match exactly. The walk test shows which leaf each value of feature
 * 41 reaches. The block test then damages one 32-bit field at a time in copies of a compiled block
 * and expects the view to refuse each copy with its reason.
 */
#include "modules/epro/epro_f0tree.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Node 2 asks feature 41 and goes to leaf 0 or leaf 1.
const std::string kHead = "// a small tree\nf0tree 3\n";
// The middle targets, 120 and 220, show which leaf a walk reached.
const std::string kLeaves = "-1 0 -1 -1 100 110 120 110 100\n-1 0 -1 -1 200 210 220 210 200\n";

TEST(EproF0Tree, ReaderRefusesDamagedTrees) {
  const struct {
    std::string text;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {kHead + kLeaves + "41 0 0 1 0 0 0 0 0\n", nullptr},
      {kHead + kLeaves + "41 0 0 3 0 0 0 0 0\n", "node 2: successor outside the tree"},
      {kHead + kLeaves + "41 0 -1 1 0 0 0 0 0\n", "node 2: successor outside the tree"},
      {kHead + kLeaves + "103 0 0 1 0 0 0 0 0\n", "node 2: feature index 103 not below 103"},
      {"f0tree 3\n-1 0 -1 -1 100 110 120 110 100\n7 0 0 2 0 0 0 0 0\n5 0 1 0 0 0 0 0 0\n", "node 2: cycle"},
      {"f0tree 2\n3 0 1 1 0 0 0 0 0\n4 0 0 0 0 0 0 0 0\n", "node 1: cycle"},
      {"f0tree 1\n-1 0 -1 -1 100 110 0 110 100\n", "node 0: target outside 1 to 1000 Hz"},
      {kHead + kLeaves + "41 0 0 1 0 0 0 0\n", "line 5: nine integers expected"},
      {kHead + kLeaves + "41 0 0 1 0 0 0 0 0 9\n", "line 5: nine integers expected"},
      {kHead + kLeaves + "41 0 0 x 0 0 0 0 0\n", "line 5: nine integers expected"},
      {kHead + kLeaves, "line 4: fewer nodes than announced"},
      {kHead + kLeaves + "41 0 0 1 0 0 0 0 0\n41 0 0 1 0 0 0 0 0\n", "line 6: more nodes than announced"},
      {"tree 3\n", "line 1: \"f0tree COUNT\" expected (COUNT 1 to 20000)"},
      {"f0tree 0\n", "line 1: \"f0tree COUNT\" expected (COUNT 1 to 20000)"},
      {"// nothing\n", "no tree"},
  };
  for (const auto& c : cases) {
    std::vector<EproF0Node> nodes;
    std::string error;
    // Check runs only when Parse succeeds, so error holds the first failure.
    const bool ok = EproF0TreeParse(c.text, &nodes, &error) &&
                    EproF0TreeCheck(nodes.data(), static_cast<int>(nodes.size()), &error);
    EXPECT_EQ(ok, c.error == nullptr) << c.text;
    if (c.error) EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(EproF0Tree, WalkFollowsTheFeatures) {
  std::vector<EproF0Node> nodes;
  std::string error;
  ASSERT_TRUE(EproF0TreeParse(kHead + kLeaves + "41 0 0 1 0 0 0 0 0\n", &nodes, &error)) << error;
  std::vector<uint8_t> block;
  EproF0TreeCompile(nodes, &block);
  const EproF0Tree* t = EproF0TreeView(block.data(), block.size(), &error);
  ASSERT_NE(t, nullptr) << error;
  int8_t f[EPRO_F0_FEATURES] = {};
  // All features are 0, which is not above 0, so the walk goes below to leaf 0.
  EXPECT_EQ(EproF0TreeWalk(t, f)[2], 120);
  f[41] = 1;
  EXPECT_EQ(EproF0TreeWalk(t, f)[2], 220);
}

// A compiled block, its view, and the view's refusals of damaged copies.
TEST(EproF0Tree, DamagedBlocksAreRefusedBeforeUse) {
  std::vector<EproF0Node> nodes;
  std::string why;
  ASSERT_TRUE(EproF0TreeParse(kHead + kLeaves + "41 0 0 1 0 0 0 0 0\n", &nodes, &why)) << why;
  std::vector<uint8_t> good;
  EproF0TreeCompile(nodes, &good);
  // 24 + 108 = 132 bytes of head and nodes, padded to 136.
  ASSERT_EQ(good.size(), 24u + 3 * 36 + 4);  // padded to 8 bytes
  const EproF0Tree* t = EproF0TreeView(good.data(), good.size(), &why);
  ASSERT_NE(t, nullptr) << why;
  int8_t f[EPRO_F0_FEATURES] = {};
  f[41] = 1;
  EXPECT_EQ(EproF0TreeWalk(t, f)[2], 220);

  // Node 2 starts at byte 24 + 2 * 36 = 96.
  const size_t node2 = offsetof(EproF0Tree, nodes) + 2 * sizeof(EproF0Node);
  const struct {
    const char* what;
    size_t at;  // a 32-bit field set to value
    int32_t value;
    const char* why;
  } cases[] = {
      {"magic", 0, 0x4646, "not a EPROF0T block"},
      {"total", offsetof(SycDataHead, total), 200, "block announces 200 bytes and holds 136"},
      {"more nodes", offsetof(EproF0Tree, count), 4, "4 nodes in a block of 136 bytes"},
      {"fewer nodes", offsetof(EproF0Tree, count), 2, "2 nodes in a block of 136 bytes"},
      {"no node", offsetof(EproF0Tree, count), 0, "0 nodes in a block of 136 bytes"},
      {"feature", node2, 103, "node 2: feature index 103 not below 103"},
      {"successor", node2 + offsetof(EproF0Node, above), 3, "node 2: successor outside the tree"},
      {"cycle", node2 + offsetof(EproF0Node, below), 2, "node 2: cycle"},
      {"target", offsetof(EproF0Tree, nodes) + offsetof(EproF0Node, target) + 8, 1001,
       "node 0: target outside 1 to 1000 Hz"},
  };
  // The damage cases overwrite the magic, the head's total, the count, node 2's feature, node 2's
  // above (3, outside the tree) and node 2's below (2, pointing to itself, a cycle), and leaf 0's
  // third target (1001 Hz).
  for (const auto& c : cases) {
    std::vector<uint8_t> b = good;
    // Each case damages a fresh copy of the good block.
    std::memcpy(b.data() + c.at, &c.value, sizeof c.value);
    EXPECT_EQ(EproF0TreeView(b.data(), b.size(), &why), nullptr) << c.what;
    EXPECT_EQ(why, c.why) << c.what;
  }
}

}  // namespace

/*
 * Tests the path from tree text to a checked block and its walk: kTone is compiled by
 * EproTreeCompileText, checked by EproTreeView and walked by EproTreeWalk. Its bytes are then
 * damaged one field at a time to see each check refuse the block with its message. The last test
 * passes every seed of the block fuzz target through the view chosen by its first byte.
 */
#include "modules/epro/epro_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/trace_capture_test_util.h"
#include "modules/epro/duration_model.h"
#include "modules/epro/epro_f0tree.h"

namespace {

// Five nodes: 0 asks bi0, 2 asks tag0; 1, 3 and 4 are leaves.
const char* kTone =
    "tree tone\n"
    "if bi0 > 2.5\n"
    "  leaf 4\n"
    "else\n"
    "  if tag0 in 1 2\n"
    "    leaf 1\n"
    "  else\n"
    "    leaf 2\n";

// Gives the compiled tone block; the trace capture puts the reader's messages into the failure
// output when compiling fails.
std::vector<uint8_t> ToneBlock() {
  TraceCapture trace;
  std::vector<uint8_t> block;
  const int kind = TREE_TONE;
  std::string why;
  EXPECT_TRUE(EproTreeCompileText(kTone, "tone.tree", &kind, &block, &why)) << trace.Text();
  return block;
}

TEST(EproTree, CompiledBlockWalksAsWritten) {
  const std::vector<uint8_t> b = ToneBlock();
  // A 24-byte head plus five 48-byte nodes makes 264 bytes, the size the damage cases quote.
  ASSERT_EQ(b.size(), offsetof(EproTree, nodes) + 5 * sizeof(EproTreeNode));
  std::string why;
  const EproTree* t = EproTreeView(b.data(), b.size(), TREE_TONE, &why);
  ASSERT_NE(t, nullptr) << why;
  // Offset 0 of each window sits at index 7, so FEAT_TAG + 7 is tag0 and FEAT_BI + 7 is bi0. With
  // bi0 at 0 the root's test fails and node 2 asks tag0: 2 is in {1, 2} and reaches leaf 1, while
  // 3 is not and reaches leaf 2. Setting bi0 to 3, which is above 2.5, reaches leaf 4 whatever
  // tag0 holds.
  int32_t f[EPRO_FEATURES] = {};
  f[FEAT_TAG + 7] = 2;
  EXPECT_EQ(EproTreeWalk(t, f)[0], 1);
  f[FEAT_TAG + 7] = 3;
  EXPECT_EQ(EproTreeWalk(t, f)[0], 2);
  f[FEAT_BI + 7] = 3;
  EXPECT_EQ(EproTreeWalk(t, f)[0], 4);
}

TEST(EproTree, DamagedBlocksAreRefusedBeforeUse) {
  const std::vector<uint8_t> good = ToneBlock();
  // Gives the byte offset of a field of node i; for example node(2, offsetof(EproTreeNode, yes))
  // is 24 + 2 * 48 + 4 = 124.
  const auto node = [](int i, size_t field) { return offsetof(EproTree, nodes) + i * sizeof(EproTreeNode) + field; };
  const double nan = std::nan("");
  const struct {
    const char* what;
    size_t at;
    int32_t value;   // written at `at`, unless real is set
    double real;     // written at `at` when not 0
    size_t cut;      // bytes dropped from the end
    const char* why;
  } cases[] = {
      {"sound", offsetof(SycDataHead, pad), 0, 0, 0, ""},
      {"other kind", offsetof(EproTree, kind), TREE_BOUNDARY, 0, 0, "a boundary tree where a tone tree is expected"},
      {"more nodes", offsetof(EproTree, count), 6, 0, 0, "6 nodes in a block of 264 bytes"},
      {"no node", offsetof(EproTree, count), 0, 0, 0, "0 nodes in a block of 264 bytes"},
      {"truncated", offsetof(SycDataHead, pad), 0, 0, 48, "block announces 264 bytes and holds 216"},
      {"unknown feature", node(0, offsetof(EproTreeNode, feature)), EPRO_FEATURES, 0, 0, "node 0: feature"},
      {"feature below -1", node(3, offsetof(EproTreeNode, feature)), -2, 0, 0, "node 3: feature -2 unknown"},
      {"successor before", node(2, offsetof(EproTreeNode, yes)), 1, 0, 0, "node 2: successor not after it"},
      {"successor outside", node(0, offsetof(EproTreeNode, no)), 5, 0, 0, "node 0: successor not after it"},
      {"itself", node(2, offsetof(EproTreeNode, no)), 2, 0, 0, "node 2: successor not after it"},
      {"leaf not a tone", node(1, offsetof(EproTreeNode, leaf)), 0, 3.0, 0, "node 1: leaf out of range"},
      {"threshold", node(0, offsetof(EproTreeNode, threshold)), 0, nan, 0, "node 0: threshold not finite"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> b = good;
    // An empty expected message marks the one case that must pass. find of an empty string matches
    // at 0, so the message check also holds for that case.
    const bool sound = *c.why == 0;
    if (c.real != 0 || std::isnan(c.real)) {
      std::memcpy(b.data() + c.at, &c.real, sizeof c.real);
    } else {
      std::memcpy(b.data() + c.at, &c.value, sizeof c.value);
    }
    std::string why;
    EXPECT_EQ(EproTreeView(b.data(), b.size() - c.cut, TREE_TONE, &why) != nullptr, sound) << c.what;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
  }
}

// The block fuzz target starts from sound blocks of each kind: its seeds
// (the first byte picks the kind) pass their views.
TEST(EproTree, BlockFuzzSeedsAreSoundBlocks) {
  const std::filesystem::path dir = std::filesystem::path(TALIVO_SOURCE_DIR) / "src/modules/epro/fuzz/epro_blocks_fuzz";
  int seen = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 1u) << e.path();
    // Copying into uint64_t storage makes the block start 8-byte aligned for the nodes' 64-bit and
    // double fields. bytes.size() / 8 + 1 words always hold the size - 1 bytes that follow the
    // selector byte.
    std::vector<uint64_t> room(bytes.size() / 8 + 1);
    auto* block = reinterpret_cast<uint8_t*>(room.data());
    std::memcpy(block, bytes.data() + 1, bytes.size() - 1);
    const size_t size = bytes.size() - 1;
    // The first byte modulo 9 picks the view: 0 is the duration model, 1 to 7 are tree kinds 0 to
    // 6, and 8 is the F0 tree.
    const int kind = static_cast<uint8_t>(bytes[0]) % (EPRO_TREES + 2);
    std::string why;
    const bool sound = kind == 0               ? EproModelView(block, size, &why) != nullptr
                       : kind <= EPRO_TREES ? EproTreeView(block, size, kind - 1, &why) != nullptr
                                            : EproF0TreeView(block, size, &why) != nullptr;
    EXPECT_TRUE(sound) << e.path() << ": " << why;
    ++seen;
  }
  EXPECT_GE(seen, 5);
}

}  // namespace

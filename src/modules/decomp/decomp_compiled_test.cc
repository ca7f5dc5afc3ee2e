#include "modules/decomp/decomp_compiled.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>

#include "modules/decomp/decomp_test_util.h"

namespace {

// The small tables' blocks, compiled from their texts.
std::vector<std::vector<uint8_t>> SmallBlocks() {
  std::vector<std::vector<uint8_t>> blocks(DECOMP_BLOCKS);
  const std::vector<std::string> texts = SmallTexts(std::string("\x00\x77", 2));
  std::string why;
  for (int k = 0; k < DECOMP_FILES; ++k) EXPECT_TRUE(DecompCompileText(k, texts[size_t(k)], &blocks[size_t(k)], &why)) << why;
  DecompCompileTransform(16, &blocks[DECOMP_TRANSFORM]);
  return blocks;
}

void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) { std::memcpy(b->data() + at, &v, 4); }

constexpr size_t kHead = sizeof(DecompBlockHead);

// Each damage to a block, as a bad image could hold it, is refused with a
// reason, and leaves no view of its kind.
TEST(DecompCompiled, DamagedBlocksAreRefused) {
  const double nan = std::nan("");
  const struct {
    int kind;
    const char* what;
    std::function<void(std::vector<uint8_t>*)> damage;
  } cases[] = {
      {DECOMP_SEQUENCE, "one byte short", [](auto* b) { b->pop_back(); }},
      {DECOMP_SEQUENCE, "another magic", [](auto* b) { (*b)[0] = 'X'; }},
      {DECOMP_SEQUENCE, "more entries than bytes", [](auto* b) { Put32(b, 16, 3); }},
      // Entry 1 puts category 7 in both bands: masks that hide it would let
      // the decoder read a noise level the start never checked.
      {DECOMP_SEQUENCE, "masks that hide a category an entry uses",
       [](auto* b) { std::memset(b->data() + kHead, 0, 4), (*b)[kHead] = 1, (*b)[kHead + 2] = 1; }},
      {DECOMP_SEQUENCE, "a mask naming a category no entry uses", [](auto* b) { (*b)[kHead + 1] |= 0x40; }},
      {DECOMP_QNF, "a block of another kind", [](auto* b) { Put32(b, 12, DECOMP_NOISE); }},
      {DECOMP_QMLT, "33 centroids", [](auto* b) { Put32(b, kHead, 33); }},
      {DECOMP_QRMS, "a centroid that is not a number",
       [&](auto* b) { std::memcpy(b->data() + kHead + 8, &nan, 8); }},
      {DECOMP_QRMS, "two energy quantizers", [](auto* b) { Put32(b, 16, 2); }},
      {DECOMP_HUFF_RMS, "a child before its parent",
       [](auto* b) { Put32(b, kHead + 2 * sizeof(DecompTreeRec) + 4, 0); }},
      {DECOMP_HUFF_MLT, "a child outside its tree",
       [](auto* b) { Put32(b, kHead + sizeof(DecompTreeRec), 7); }},
      {DECOMP_HUFF_MLT, "a tree past the nodes", [](auto* b) { Put32(b, kHead, 1); }},
      {DECOMP_HUFF_MLT, "a symbol that reads as the end of the bits",
       [](auto* b) { Put32(b, b->size() - 4, HUFF_PAST_END); }},
      {DECOMP_HUFF_RMS, "an energy step past 16 bits", [](auto* b) { Put32(b, b->size() - 4, 0x7fffffff); }},
      {DECOMP_NOISE, "65 levels", [](auto* b) { Put32(b, 16, 65); }},
      {DECOMP_QVEC2, "17 quantizers", [](auto* b) { Put32(b, 16, 17); }},
      {DECOMP_TRANSFORM, "a bit reversal out of range", [](auto* b) { Put32(b, b->size() - 4, 4); }},
      {DECOMP_TRANSFORM, "a length that is no power of two", [](auto* b) { Put32(b, 16, 24); }},
  };
  const auto blocks = SmallBlocks();
  for (const auto& c : cases) {
    DecompBlocks t;
    std::string why;
    std::vector<uint8_t> b = blocks[size_t(c.kind)];
    ASSERT_TRUE(DecompBlocksSet(c.kind, b.data(), b.size(), &t, &why)) << c.what << ": " << why;
    c.damage(&b);
    EXPECT_FALSE(DecompBlocksSet(c.kind, b.data(), b.size(), &t, &why)) << c.what;
    EXPECT_FALSE(t.have[c.kind]) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
  // A block is read where it lies, 4-aligned: another address is refused.
  std::vector<uint8_t> shifted(blocks[DECOMP_NOISE].size() + 1);
  std::memcpy(shifted.data() + 1, blocks[DECOMP_NOISE].data(), blocks[DECOMP_NOISE].size());
  DecompBlocks t;
  std::string why;
  EXPECT_FALSE(DecompBlocksSet(DECOMP_NOISE, shifted.data() + 1, shifted.size() - 1, &t, &why));
  EXPECT_EQ(why, "no block");
}

// The fuzz finding kept among the seeds: its sequence block's masks hide
// category 10, which an entry puts at band position 1. The block is refused
// when it is viewed, with the reason.
TEST(DecompCompiled, TheSeedWithHiddenCategoryIsRefusedWithItsReason) {
  std::ifstream in(TALIVO_SOURCE_DIR "/src/modules/decomp/fuzz/blocks_fuzz/masks_hide_a_category", std::ios::binary);
  const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(input.size(), 22u);
  const size_t n = size_t(uint8_t(input[20]) | uint8_t(input[21]) << 8);
  ASSERT_GE(input.size(), 22 + n);
  std::vector<uint32_t> block((n + 3) / 4);
  std::memcpy(block.data(), input.data() + 22, n);
  DecompBlocks t;
  std::string why;
  EXPECT_FALSE(DecompBlocksSet(DECOMP_SEQUENCE, reinterpret_cast<const uint8_t*>(block.data()), n, &t, &why));
  EXPECT_EQ(why, "a damaged sequence block: the masks of band position 1 lack category 10, which an entry puts there");
}

// The blocks decode exactly as the tables they were compiled from: the
// transform from its block and the one the decoder makes give the same
// samples.
TEST(DecompCompiled, TheTransformBlockDecodesAsTheDecodersOwn) {
  const auto blocks = SmallBlocks();
  DecompState a, b;
  std::string why;
  ASSERT_TRUE(SmallTables(std::string("\x00\x77", 2), &a, &why)) << why;
  ASSERT_TRUE(DecompParseDesc(SmallDesc(), &b.tables.desc, &why));
  for (int k = 0; k < DECOMP_BLOCKS; ++k)
    ASSERT_TRUE(DecompBlocksSet(k, blocks[size_t(k)].data(), blocks[size_t(k)].size(), &b.tables, &why));
  ASSERT_TRUE(DecompInit(&b, &why)) << why;
  EXPECT_TRUE(b.tables.own[DECOMP_TRANSFORM].empty());
  EXPECT_FALSE(a.tables.own[DECOMP_TRANSFORM].empty());
  std::vector<uint8_t> frames(2 * DECOMP_FRAME_BYTES);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = uint8_t(i * 37 + 11);
  int16_t out[2][16];
  for (int i = 0; i < 2; ++i) {
    DecompResetTransform(16);
    DecompSetNoiseState(5);
    EXPECT_EQ(DecodeFrames(i ? &b : &a, frames.data(), 0, 2, out[i], 16), 16);
  }
  EXPECT_TRUE(std::equal(out[0], out[0] + 16, out[1]));
}

}  // namespace

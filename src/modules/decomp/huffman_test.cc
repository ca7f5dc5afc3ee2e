#include "modules/decomp/huffman.h"

#include <gtest/gtest.h>

namespace {

TEST(Huffman, ThreeCodesDecodeBitByBit) {
  // Codes 0, 10, 11: bits 1,1,0 are the third symbol, then the first.
  std::vector<HuffTree> trees;
  std::string why;
  ASSERT_TRUE(HuffParse("1\n3  1 2 2  0 2 3\n", false, &trees, &why)) << why;
  uint8_t bits[] = {1, 1, 0};
  HuffBits in{bits, 3, 0};
  EXPECT_EQ(HuffDecode(trees[0].nodes, &in), 2);
  EXPECT_EQ(HuffDecode(trees[0].nodes, &in), 0);
  EXPECT_EQ(HuffDecode(trees[0].nodes, &in), HUFF_PAST_END);
}

TEST(Huffman, SymbolValuesAndDroppedEntries) {
  std::vector<HuffTree> trees;
  std::string why;
  // Second entry has length 0 and is dropped.
  ASSERT_TRUE(HuffParse("1\n3  1 0 1  1 0 0  -4 9 7\n", true, &trees, &why)) << why;
  uint8_t bits[] = {0, 1};
  HuffBits in{bits, 2, 0};
  EXPECT_EQ(HuffDecode(trees[0].nodes, &in), 7);
  EXPECT_EQ(HuffDecode(trees[0].nodes, &in), -4);
  // A single code of length 0 reads no bit.
  ASSERT_TRUE(HuffParse("1\n1 0 0\n", false, &trees, &why)) << why;
  HuffBits none{bits, 0, 0};
  EXPECT_EQ(HuffDecode(trees[0].nodes, &none), 0);
}

TEST(Huffman, MalformedCodesAreRefused) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"1\n1 1 0\n", "Pb traitement (1)"},            // "1" child left empty
      {"1\n2 1 2 1 2\n", "Pb traitement (1)"},        // 1 ends where 10 continues
      {"1\n2 1 1 0 2\n", "CnvCod: Depassement memoire"},  // 2 needs two bits
      {"1\n2 1 1 0\n", "code value missing"},
      {"0\n", "tree count"},
      {"1\n3 1 2 33 0 2 3\n", "code length"},
      {"1\n99999 1\n", "code count"},
  };
  for (const auto& c : cases) {
    std::vector<HuffTree> trees;
    std::string why;
    EXPECT_FALSE(HuffParse(c.text, false, &trees, &why)) << c.text;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.text << " -> " << why;
  }
}

}  // namespace

// Huffman trees of the frame codec. A tree is built top-down from each
// symbol's code (its code value written with exactly its code length in
// bits, most significant bit first) and walked bit by bit while decoding.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr uint16_t HUFF_PAST_END = 0xFFFF;  // the frame's bits ran out
constexpr uint16_t HUFF_NO_CODE = 0xFFFE;   // the bits lead nowhere in the tree

// A node of a tree, as the decoder walks it (in its own memory or in a
// compiled block of static data). Children come after their parent: an
// inner node's children have greater indices, so that a walk ends.
struct HuffNode {
  int32_t one = -1, zero = -1;  // children; both -1 at a leaf
  int32_t value = 0;            // at a leaf: the value of the first symbol ending there
};
static_assert(sizeof(HuffNode) == 12);

struct HuffTree {
  std::vector<HuffNode> nodes;  // nodes[0] is the root
};

// One symbol before the tree is built.
struct HuffCode {
  int32_t length;
  uint32_t value;
  int32_t symbol;  // the value decoding gives
};

// Mat2Arbre: builds the tree; on a malformed set of codes returns false
// with the reason in *why (the message of the original printout).
bool Mat2Arbre(const std::vector<HuffCode>& codes, HuffTree* tree, std::string* why);

// CnvCod: the code's bits, most significant first; false when the value
// needs more bits than the length.
bool CnvCod(uint32_t value, int length, std::vector<uint8_t>* bits);

// A bit reader over one frame.
struct HuffBits {
  const uint8_t* bits;  // one bit per byte
  int size;
  int pos;
};

// The symbol value at the reader, HUFF_PAST_END when the bits run out
// before a leaf, HUFF_NO_CODE when they lead to a missing child. The nodes
// are those of one tree, checked (HuffNodesValid) or built by Mat2Arbre.
int32_t HuffDecode(std::span<const HuffNode> tree, HuffBits* in);

// Whether a tree's nodes can be walked without leaving them: at least the
// root, every child -1 at a leaf (both) or an index after its parent.
bool HuffNodesValid(std::span<const HuffNode> tree);

// The trees of a Huffman text: T, then per tree n, n lengths, n values
// and, with symbol values, n symbol values (entries of length 0 dropped);
// without them symbol i is its index.
bool HuffParse(std::string_view text, bool with_symbols, std::vector<HuffTree>* trees,
               std::string* why);

/*
 * Builds binary decoding trees from per-symbol code lengths and values, and walks them to decode a
 * frame's bits. HuffParse reads a table text into one HuffCode list per tree and hands each to
 * Mat2Arbre. Mat2Arbre expands each code into bits with CnvCod and lets Builder split the symbol
 * set on one bit per depth. Nodes are appended children after parent, the order HuffNodesValid
 * checks for node arrays of other origin.
 */
#include "modules/decomp/huffman.h"

#include <cstdio>

#include "modules/decomp/decomp_tables.h"

namespace {

constexpr int kMaxLength = 32;

struct Builder {
  const std::vector<HuffCode>& codes;
  const std::vector<std::vector<uint8_t>>& bits;
  HuffTree* tree;
  std::string* why;

  // Builds the subtree of the symbols in set at the given depth into node.
  bool Build(const std::vector<int32_t>& set, int depth, int32_t node) {
    char line[96];
    if (set.empty()) {
      std::snprintf(line, sizeof line, "Pb traitement (%d), ligne %d, fichier %s\n", depth, __LINE__,
                    __FILE__);
      *why = line;
      return false;
    }
    std::vector<int32_t> ending, one, zero;
    // bits[s][depth] is read only when the code is longer than depth, so it stays in range.
    for (int32_t s : set) {
      if (codes[size_t(s)].length == depth)
        ending.push_back(s);
      else if (bits[size_t(s)][size_t(depth)])
        one.push_back(s);
      else
        zero.push_back(s);
    }
    if (!ending.empty()) {
      // A code ending where others continue is a prefix of them; several codes ending together
      // share one leaf.
      if (!one.empty() || !zero.empty()) {
        std::snprintf(line, sizeof line, "Pb traitement (%d), ligne %d, fichier %s\n", depth,
                      __LINE__, __FILE__);
        *why = line;
        return false;
      }
      // Decoding gives the first symbol of the leaf.
      tree->nodes[size_t(node)].value = codes[size_t(ending[0])].symbol;
      return true;
    }
    // Nodes are addressed by index because emplace_back may move them; both children come after
    // node.
    int32_t a = int32_t(tree->nodes.size());
    tree->nodes.emplace_back();
    tree->nodes.emplace_back();
    tree->nodes[size_t(node)].one = a;
    tree->nodes[size_t(node)].zero = a + 1;
    // The one side is built first: for codes 0, 10 and 11, the root gets nodes 1 and 2, node 1
    // gets nodes 3 and 4, and node 2 becomes the leaf of 0.
    return Build(one, depth + 1, a) && Build(zero, depth + 1, a + 1);
  }
};

}  // namespace

bool CnvCod(uint32_t value, int length, std::vector<uint8_t>* bits) {
  // Length 32 skips the shift test since any value fits; value 2 with length 1 fails, 2 >> 1 being
  // 1.
  if (length < 0 || length > kMaxLength || (length < 32 && (uint64_t{value} >> length) != 0))
    return false;
  bits->assign(size_t(length), 0);
  for (int i = 0; i < length; ++i) (*bits)[size_t(i)] = uint8_t((value >> (length - 1 - i)) & 1);
  return true;
}

bool Mat2Arbre(const std::vector<HuffCode>& codes, HuffTree* tree, std::string* why) {
  *tree = HuffTree{};
  std::vector<std::vector<uint8_t>> bits(codes.size());
  std::vector<int32_t> all;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (!CnvCod(codes[i].value, codes[i].length, &bits[i])) {
      char line[96];
      std::snprintf(line, sizeof line, "CnvCod: Depassement memoire, ligne %d, fichier %s\n",
                    __LINE__, __FILE__);
      *why = line;
      return false;
    }
    all.push_back(int32_t(i));
  }
  // With one code of length 0 the root stays a leaf, and decoding reads no bit.
  tree->nodes.emplace_back();
  Builder b{codes, bits, tree, why};
  return b.Build(all, 0, 0);
}

int32_t HuffDecode(std::span<const HuffNode> tree, HuffBits* in) {
  size_t node = 0;
  for (;;) {
    const HuffNode& n = tree[node];
    if (n.one < 0 && n.zero < 0) return n.value;
    // When the bits run out, pos stays at size.
    if (in->pos >= in->size) return HUFF_PAST_END;
    const int32_t next = in->bits[in->pos++] ? n.one : n.zero;
    // Mat2Arbre gives every inner node both children, so this arises only with node arrays built
    // elsewhere.
    if (next < 0) return HUFF_NO_CODE;
    node = size_t(next);
  }
}

bool HuffNodesValid(std::span<const HuffNode> tree) {
  if (tree.empty() || tree.size() > 0x7fffffff) return false;
  const int64_t n = int64_t(tree.size());
  for (int64_t i = 0; i < n; ++i) {
    const HuffNode& x = tree[size_t(i)];
    if (x.one < 0 && x.zero < 0) continue;
    for (int32_t c : {x.one, x.zero})
      if (c != -1 && (c <= i || c >= n)) return false;
  }
  return true;
}

bool HuffParse(std::string_view text, bool with_symbols, std::vector<HuffTree>* trees,
               std::string* why) {
  DecompTokens tk(text);
  long t;
  trees->clear();
  if (!tk.Int(1, 256, &t)) {
    *why = "tree count missing or out of range (1..256)";
    return false;
  }
  for (long k = 0; k < t; ++k) {
    long n;
    // Each code takes at least a length and a value with blanks, about four characters, so a
    // larger count is refused before allocating.
    if (!tk.Int(1, 60000, &n) || double(n) * 4 > double(text.size())) {
      *why = "code count missing or out of range";
      return false;
    }
    std::vector<HuffCode> codes(static_cast<size_t>(n));
    for (HuffCode& c : codes) {
      long v;
      if (!tk.Int(0, kMaxLength, &v)) {
        *why = "code length missing or out of range (0..32)";
        return false;
      }
      c.length = int32_t(v);
    }
    for (size_t i = 0; i < codes.size(); ++i) {
      long v;
      if (!tk.Int(0, 0xffffffffL, &v)) {
        *why = "code value missing or out of range";
        return false;
      }
      codes[i].value = uint32_t(v);
      codes[i].symbol = int32_t(i);
    }
    if (with_symbols) {
      for (HuffCode& c : codes) {
        long v;
        if (!tk.Int(-32768, 32767, &v)) {
          *why = "symbol value missing or out of range";
          return false;
        }
        c.symbol = int32_t(v);
      }
      // Length-0 entries are dropped only after their symbols are read; without symbol values they
      // stay.
      std::erase_if(codes, [](const HuffCode& c) { return c.length == 0; });
    }
    HuffTree tree;
    if (!Mat2Arbre(codes, &tree, why)) return false;
    // On failure, trees keeps the trees built before the bad one.
    trees->push_back(std::move(tree));
  }
  return true;
}

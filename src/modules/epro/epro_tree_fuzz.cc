// The tree reader on arbitrary text: the first byte picks the tree, the
// rest is the file. A tree it accepts must walk to a leaf within bounds for
// any feature values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/trace.h"
#include "modules/epro/epro_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  static FILE* sink = std::fopen("/dev/null", "w");
  SycTraceToStream(sink);
  const int kind = data[0] % EPRO_TREES;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<EproTreeNode> nodes;
  if (!EproTreeParse("fuzz.tree", text, kind, &nodes)) return 0;
  // A tree the reader accepts compiles into a block its view accepts.
  std::vector<uint8_t> block;
  EproTreeCompile(kind, nodes, &block);
  std::string why;
  const EproTree* t = EproTreeView(block.data(), block.size(), kind, &why);
  if (!t) __builtin_trap();
  int32_t f[EPRO_FEATURES];
  for (int32_t v : {EPRO_OUTSIDE, -1, 0, 1, 2, 3, 17, 1000}) {
    for (int32_t& x : f) x = v;
    const double* leaf = EproTreeWalk(t, f);
    if (leaf < &t->nodes[0].leaf[0] || leaf > &t->nodes[t->count - 1].leaf[0]) std::abort();
  }
  return 0;
}

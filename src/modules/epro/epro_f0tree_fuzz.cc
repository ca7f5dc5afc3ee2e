// The pitch target tree reader on arbitrary text: a tree it accepts walks to
// a leaf within the tree for any feature values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "modules/epro/epro_f0tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<EproF0Node> nodes;
  std::string error;
  if (!EproF0TreeParse(text, &nodes, &error) ||
      !EproF0TreeCheck(nodes.data(), static_cast<int>(nodes.size()), &error))
    return 0;
  // A tree the reader accepts compiles into a block its view accepts.
  std::vector<uint8_t> block;
  EproF0TreeCompile(nodes, &block);
  const EproF0Tree* t = EproF0TreeView(block.data(), block.size(), &error);
  if (!t) __builtin_trap();
  int8_t f[EPRO_F0_FEATURES];
  for (int pattern = 0; pattern < 4; ++pattern) {
    for (int k = 0; k < EPRO_F0_FEATURES; ++k) f[k] = static_cast<int8_t>(pattern == 3 ? (k * 7 + size) % 2 : pattern % 2);
    const int32_t* leaf = EproF0TreeWalk(t, f);
    if (leaf < t->nodes[0].target || leaf > t->nodes[t->count - 1].target) std::abort();
    for (int k = 0; k < 5; ++k)
      if (leaf[k] < 1 || leaf[k] > 1000) std::abort();
  }
  return 0;
}

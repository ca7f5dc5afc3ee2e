// Any dictionary file compiles into a block that passes its own check and
// finds every key it holds; any block of bytes is either refused by the
// check or safe to look keys up in.
#include <cstdio>
#include <cstring>
#include <vector>

#include "modules/except/except.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> text(data, data + size);
  FILE* f = fmemopen(text.empty() ? nullptr : text.data(), text.size(), "r");
  std::vector<uint8_t> block;
  if (f && ExceptCompile(f, "fuzz", &block)) {
    ExceptDict d;
    if (!ExceptDictView(block.data(), block.size(), &d)) __builtin_trap();
    // Every entry, walked in the entry area, is found by its key (a duplicate
    // finds the entry it repeats).
    for (uint32_t off = ExceptFirstEntry; off < d.table; off = ExceptEntryAfter(d, off))
      if (!ExceptLookup(d, ExceptEntryKey(d, off))) __builtin_trap();
  }
  if (f) std::fclose(f);
  ExceptDict raw;
  if (ExceptDictView(data, size, &raw)) {
    ExceptLookup(raw, "");
    ExceptLookup(raw, "a");
    ExceptLookup(raw, "New York");
  }
  return 0;
}

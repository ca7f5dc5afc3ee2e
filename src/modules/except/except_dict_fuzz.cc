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
    // Every entry, walked in the entry area, is found by its key.
    for (uint32_t off = 16; off < d.table;) {
      const char* key = reinterpret_cast<const char*>(block.data() + off);
      const char* code = key + std::strlen(key) + 1;
      if (!ExceptLookup(d, key)) __builtin_trap();
      const auto end = static_cast<uint32_t>(code + std::strlen(code) + 1 - reinterpret_cast<const char*>(block.data()));
      off = ((end + 3) & ~3u) + 4;
    }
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

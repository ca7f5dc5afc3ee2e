// The checks of the lexicon's blocks on arbitrary bytes: the first byte
// picks the file, the rest is its block. Whatever a view accepts is read
// whole, which must stay inside the block.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ling/lexicon_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  const auto kind = static_cast<LexiconFile>(data[0] % LEXICON_FILES);
  std::vector<uint64_t> room((size - 1 + 7) / 8 + 1);
  auto* block = reinterpret_cast<uint8_t*>(room.data());
  std::memcpy(block, data + 1, size - 1);
  std::string why;
  const void* form = LexiconView(kind, block, size - 1, &why);
  if (!form) return 0;
  uint64_t sum = 0;
  switch (kind) {
    case LEXICON_ENTRIES: {
      const auto* f = static_cast<const LexiconEntryFile*>(form);
      for (uint32_t k = 0; k < f->size; ++k) sum += LexiconEntryBytes(f)[k];
      break;
    }
    case LEXICON_OFFSETS: {
      const auto* o = static_cast<const LexiconOffsets*>(form);
      for (uint32_t k = 0; k < o->count; ++k) sum += LexiconOffsetValues(o)[k];
      break;
    }
    case LEXICON_GROUPS: {
      const auto* g = static_cast<const LexiconGroups*>(form);
      for (int len = 0; len <= LEXICON_MAX_KEY; ++len)
        if (g->first[len] < 0 || g->count[len] < 0 || g->first[len] + int64_t{g->count[len]} > g->blocks)
          __builtin_trap();
      break;
    }
    default:
      break;
  }
  static volatile uint64_t sink;
  sink = sum;
  return 0;
}

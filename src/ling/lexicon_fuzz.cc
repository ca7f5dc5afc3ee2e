// Lookups over arbitrary entry files and models never read outside the
// entry file. The input is
//   257 frequencies (16 bits, little-endian) - the model, refused like a
//       model file when it fails the check;
//   21 block counts (16 bits) - the group table, key lengths 0 to 20;
//   a count N (16 bits), then N offsets (32 bits);
//   the rest: the entry file, in a block of its own exact size.
// The index is not checked, so that the lookup's own guards are tried too.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ling/lexicon.h"
#include "ling/lexicon_load.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t left;
  bool Take(void* out, size_t n) {
    if (left < n) return false;
    std::memcpy(out, p, n);
    p += n;
    left -= n;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  LexiconModel model{};
  for (int s = 0; s <= LEXICON_END; ++s) {
    uint16_t f;
    if (!in.Take(&f, 2)) return 0;
    model.totals[s + 1] = model.totals[s] + f;
  }
  std::string why;
  if (!LexiconModelCheck(model, &why)) return 0;
  if (data[0] & 1) LexiconModelIndex(&model);  // else the decoder's slow path
  std::vector<int32_t> counts(LEXICON_MAX_KEY + 1);
  for (int32_t& c : counts) {
    uint16_t n;
    if (!in.Take(&n, 2)) return 0;
    c = n;
  }
  const LexiconGroups groups = LexiconGroupsOf(counts);
  uint16_t n;
  if (!in.Take(&n, 2)) return 0;
  std::vector<uint32_t> offsets(1 + size_t(n));
  offsets[0] = n;
  if (!in.Take(offsets.data() + 1, 4 * size_t(n))) return 0;

  auto entries = std::make_unique<uint8_t[]>(sizeof(LexiconEntryFile) + in.left);
  const uint32_t entry_size = uint32_t(in.left);
  std::memcpy(entries.get(), &entry_size, sizeof entry_size);
  std::memcpy(entries.get() + sizeof(LexiconEntryFile), in.p, in.left);
  const auto* file = reinterpret_cast<const LexiconEntryFile*>(entries.get());
  const auto* offs = reinterpret_cast<const LexiconOffsets*>(offsets.data());

  LexiconRecord rec;
  for (const char* word : {"a", "the", "record", "lead", "tomato", "xyzzy", "", "zz", "qqqqqqqq"}) {
    if (LexiconLookup(file, &model, &groups, offs, word, &rec)) {
      const char* tags = LexiconTags(&rec);
      const char* pron = LexiconPronunciation(&rec, "NN", LEXICON_ACCENT_US);
      if (!tags || !pron || std::strlen(tags) >= LEXICON_AREA || std::strlen(pron) >= LEXICON_AREA)
        __builtin_trap();
      LexiconPronunciation(&rec, "VB", LEXICON_ACCENT_GB);
      LexiconPronunciation(&rec, nullptr, 0);
    } else if (LexiconTags(&rec) || LexiconPronunciation(&rec, "NN", 850)) {
      __builtin_trap();
    }
    LexiconEntryText(file, &model, &groups, offs, word);
  }
  return 0;
}

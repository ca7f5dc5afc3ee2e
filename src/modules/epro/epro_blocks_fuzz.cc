// The checks of the prosody module's blocks on arbitrary bytes: the first
// byte picks the kind (duration model, one of the phrasing trees, the pitch
// tree), the rest is the block. A block the view accepts is used as the
// module uses it (lookups, walks), which must stay inside the block.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "modules/epro/duration_model.h"
#include "modules/epro/epro_f0tree.h"
#include "modules/epro/epro_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  const int kind = data[0] % (EPRO_TREES + 2);
  // The block where a block lies: on 8 bytes, in memory of its own size.
  std::vector<uint64_t> room((size - 1 + 7) / 8 + 1);
  auto* block = reinterpret_cast<uint8_t*>(room.data());
  std::memcpy(block, data + 1, size - 1);
  std::string why;
  if (kind == 0) {
    const EproModel* m = EproModelView(block, size - 1, &why);
    if (!m) return 0;
    static const char* const kParams[][4] = {
        {"coda", "t", "1/1", "final"}, {"open", "a", "0", "non-final"}, {"", "", "", ""}};
    for (const auto& p : kParams) {
      double mean, deviation;
      EproModelLookup(m, p, 4, &mean, &deviation);
    }
    for (int p = 0; p < 2; ++p) (void)EproModelWeight(m, p, EPRO_LOCATIONS - 1, 1);
  } else if (kind <= EPRO_TREES) {
    const EproTree* t = EproTreeView(block, size - 1, kind - 1, &why);
    if (!t) return 0;
    int32_t f[EPRO_FEATURES];
    for (int32_t v : {EPRO_OUTSIDE, -1, 0, 1, 2, 3, 17, 1000}) {
      for (int32_t& x : f) x = v;
      const double* leaf = EproTreeWalk(t, f);
      if (leaf < &t->nodes[0].leaf[0] || leaf > &t->nodes[t->count - 1].leaf[0]) __builtin_trap();
    }
  } else {
    const EproF0Tree* t = EproF0TreeView(block, size - 1, &why);
    if (!t) return 0;
    int8_t f[EPRO_F0_FEATURES];
    for (int pattern = 0; pattern < 3; ++pattern) {
      for (int k = 0; k < EPRO_F0_FEATURES; ++k) f[k] = static_cast<int8_t>(pattern == 2 ? k % 2 : pattern);
      const int32_t* leaf = EproF0TreeWalk(t, f);
      for (int k = 0; k < 5; ++k)
        if (leaf[k] < 1 || leaf[k] > 1000) __builtin_trap();
    }
  }
  return 0;
}

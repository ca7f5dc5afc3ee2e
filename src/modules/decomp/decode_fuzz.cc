// Arbitrary frame bytes through the decoder with valid tables: the first
// two bytes give the first sequence index, the rest are frames.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/trace.h"
#include "modules/decomp/decomp_test_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static DecompState* st = [] {
    SycTraceOpen("null");
    auto* s = new DecompState;
    std::string why;
    if (!SmallTables(std::string("\x00\x77\x07\x70\x00\x00\x77\x07", 8), s, &why)) __builtin_trap();
    return s;
  }();
  if (size < 2) return 0;
  const int32_t first = int32_t(data[0] % 12) - 2;  // a few indices outside the table too
  const int count = int((size - 2) / DECOMP_FRAME_BYTES);
  std::vector<uint8_t> frames(data + 2, data + 2 + size_t(count) * DECOMP_FRAME_BYTES);
  std::vector<int16_t> out(size_t(count) * 8 + 8);
  int wanted = data[1] % (count * 8 + 8) + 1;
  int n = DecodeFrames(st, frames.data(), first, count, out.data(), wanted);
  if (n > wanted || n % 8) __builtin_trap();
  std::vector<int16_t> fetched;
  DecompFetchDiphone(st, frames.data(), frames.size(), first < 0 ? 0 : first, data[1] % 9, data[0] % 20,
                     &fetched);
  return 0;
}

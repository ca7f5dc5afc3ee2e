// Fuzz target: the decoder's compiled blocks as read from an engine image.
// The input gives the descriptor's ten numbers (20 bytes, little-endian),
// then the nine table blocks and the transform's block, each as a 16-bit
// length and its bytes. Each block is checked where it lies, in a buffer no
// longer than it (rounded up to 4 bytes, as static data is aligned); what
// passes is initialised and, when the decoder takes it, frames made of the
// input are decoded without reading outside the blocks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/trace.h"
#include "modules/decomp/decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (SycTraceOpen("null"), true);
  (void)quiet;
  if (size < 20) return 0;
  DecompState st;
  DecompBlocks& t = st.tables;
  int16_t p[10];
  std::memcpy(p, data, sizeof p);
  DecompDesc& d = t.desc;
  d.p1 = p[0], d.p2 = p[1], d.p3 = p[2], d.p4 = p[3], d.p5 = p[4];
  d.p6 = p[5], d.p7 = p[6], d.p8 = p[7], d.p9 = p[8], d.p10 = p[9];
  size_t at = 20;
  std::vector<uint32_t> blocks[DECOMP_BLOCKS];
  bool all = true;
  for (int k = 0; k < DECOMP_BLOCKS; ++k) {
    if (at + 2 > size) {
      all = k == DECOMP_TRANSFORM && all;  // without it the decoder makes its own
      break;
    }
    size_t n = size_t(data[at] | data[at + 1] << 8);
    at += 2;
    n = std::min(n, size - at);
    blocks[k].assign((n + 3) / 4, 0);
    if (n) std::memcpy(blocks[k].data(), data + at, n);
    at += n;
    std::string why;
    if (!DecompBlocksSet(k, reinterpret_cast<const uint8_t*>(blocks[k].data()), n, &t, &why)) {
      if (why.empty()) __builtin_trap();  // a refusal always says why
      all = false;
    }
  }
  std::string why;
  if (!all || !DecompInit(&st, &why)) return 0;
  std::vector<uint8_t> frames(4 * DECOMP_FRAME_BYTES);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = data[i % size];
  std::vector<int16_t> out(size_t(2 * st.length));
  DecodeFrames(&st, frames.data(), int32_t(data[0] % 4) - 1, 4, out.data(), int(out.size()));
  std::vector<int16_t> fetched;
  DecompFetchDiphone(&st, frames.data(), frames.size(), 0, data[1] % 9, data[2] % 40, &fetched);
  return 0;
}

// Arbitrary table files: the input is cut at '|' into the descriptor and
// the nine tables (sequence, QMLT, QRms, Huffman RMS, Huffman MLT, noise,
// first and second QVec, QNF); whatever compiles is initialised and, when
// the decoder accepts it, a few frames are decoded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/trace.h"
#include "modules/decomp/decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (SycTraceOpen("null"), true);
  (void)quiet;
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '|' && parts.size() < 10)
      parts.emplace_back();
    else
      parts.back() += char(data[i]);
  }
  parts.resize(10);
  DecompState st;
  DecompBlocks& t = st.tables;
  std::string why;
  int ok = int(DecompParseDesc(parts[0], &t.desc, &why));
  for (int k = 0; k < DECOMP_FILES; ++k) ok &= int(DecompBlocksCompile(k, parts[size_t(k) + 1], &t, &why));
  if (!ok || !DecompInit(&st, &why)) return 0;
  std::vector<uint8_t> frames(4 * DECOMP_FRAME_BYTES);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = data[i % size];
  std::vector<int16_t> out(size_t(2 * st.length));
  DecodeFrames(&st, frames.data(), 0, 4, out.data(), int(out.size()));
  return 0;
}

// Arbitrary signal references and diphone orders fed to the synthesis of one
// task over small inline signals. The input is read as a list of steps, each
// beginning with a selector byte:
//   0  SYC_UAC_REF: kind, coding (raw or one of the four accepted), rate,
//      then up to 255 bytes of inline signal;
//   1  SYC_UAC_FAC built from the bytes: mode, continuation, up to 24 marks
//      (steps of 0..255 samples, sometimes backwards), boundary, and one time
//      and one pitch factor per interval (raw 32-bit reals, NaN and
//      infinities included);
//   2  SYC_UAC_FAC whose payload is the raw bytes that follow;
//   3  finishing the output; 4  a silence; 5  another item passed on;
//   6  the clear interrupt's reset.
// Kind 3 references (a file named in the item) are turned into inline ones:
// opening files of arbitrary names is not what is tested here.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/static_data.h"
#include "kernel/trace.h"
#include "modules/tds/tds_synth.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t n, at = 0;
  bool More() const { return at < n; }
  uint8_t U8() { return at < n ? p[at++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | U8() << 8); }
  uint32_t U32() { return U16() | static_cast<uint32_t>(U16()) << 16; }
  float F32() {
    const uint32_t b = U32();
    float f;
    std::memcpy(&f, &b, 4);
    return f;
  }
};

int Discard(void*, uint16_t, const void*, int length) { return length; }

const uint8_t* Windows() {
  static const uint8_t* block = [] {
    SycStaticDataReset();
    SycStaticDataStart(nullptr, nullptr, 0, 0);
    return TdsWindowsLocate();
  }();
  return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* sink = std::fopen("/dev/null", "w");
  SycTraceToStream(sink);
  auto* st = new TdsState;
  st->sink = {nullptr, Discard};
  st->win.block = Windows();
  st->active = true;
  st->voice.rate = 16000;
  TdsReset(*st);
  Reader r{data, size};
  for (int step = 0; step < 64 && r.More(); ++step) {
    switch (r.U8() % 7) {
      case 0: {
        int16_t kind = static_cast<int16_t>(r.U8() % 6);
        if (kind == SYC_REF_FILE) kind = SYC_REF_INLINE;
        static const int16_t codings[] = {SYC_CODING_MULAW, SYC_CODING_ALAW, SYC_CODING_LINEAR, SYC_CODING_TRAME};
        const uint8_t c = r.U8();
        const int16_t coding = c < 200 ? codings[c % 4] : static_cast<int16_t>(c);
        const int32_t rate = (r.U8() & 1) ? 16000 : static_cast<int32_t>(r.U32());
        const size_t bytes = r.U8();
        std::vector<uint8_t> ref(8 + bytes);
        SycSet16(ref.data(), 0, kind);
        SycSet16(ref.data(), 2, coding);
        SycSet32(ref.data(), 4, rate);
        for (size_t i = 0; i < bytes; ++i) ref[8 + i] = r.U8();
        TdsRef(*st, ref.data(), static_cast<int>(ref.size()));
        break;
      }
      case 1: {
        const int8_t mode = static_cast<int8_t>(r.U8() % 8) - 1;
        const int cont = r.U8() % 4;
        const int n = 1 + r.U8() % 24, m = n - 1;
        std::vector<uint8_t> b(static_cast<size_t>(SycUacFacLength(n)), 0);
        SycSet32(b.data(), 0, r.U8());
        b[4] = static_cast<uint8_t>(mode);
        b[5] = static_cast<uint8_t>(cont);
        SycSet16(b.data(), 6, n);
        SycSet16(b.data(), 14, 1);
        int32_t pos = r.U8();
        for (int k = 0; k < n; ++k) {
          const uint8_t s = r.U8();
          pos += s < 240 ? s : -(s - 240);
          SycSet32(b.data(), 16 + 8 * static_cast<size_t>(m) + 4 * static_cast<size_t>(k), pos);
        }
        for (int k = 0; k < 2 * m; ++k) {
          const uint8_t sel = r.U8();
          const float f = sel < 128 ? 0.25f + static_cast<float>(sel) / 32.0f : r.F32();
          std::memcpy(&b[16 + 4 * static_cast<size_t>(k)], &f, 4);
        }
        SycSet16(b.data(), 14 * static_cast<size_t>(n) + 8, r.U8() % (n + 2));
        b[14 * static_cast<size_t>(n) + 10] = r.U8();
        b[14 * static_cast<size_t>(n) + 11] = r.U8();
        SycItem it = SycPayload(SYC_UAC_FAC, b.data(), static_cast<int>(b.size()));
        TdsFac(*st, it);
        break;
      }
      case 2: {
        std::vector<uint8_t> b(r.U8());
        for (auto& x : b) x = r.U8();
        SycItem it = SycPayload(SYC_UAC_FAC, b.data(), static_cast<int>(b.size()));
        TdsFac(*st, it);
        break;
      }
      case 3:
        TdsFinish(*st);
        break;
      case 4:
        TdsSilence(*st, static_cast<int32_t>(r.U32()));
        break;
      case 5:
        TdsBeforeOther(*st);
        break;
      default:
        TdsReset(*st);
        break;
    }
  }
  TdsFinish(*st);
  TdsReset(*st);
  delete st;
  SycTraceToStream(nullptr);
  return 0;
}

// Arbitrary phone and unit items through the regulator, over a dictionary
// part whose segmentation and signal are taken from the input. Input: a
// flag byte (bit 0 packed records, bits 1-2 the coding, bit 3 the signal
// sent inline), the part's length (16 bits) and bytes, then steps, each
// beginning with a selector:
//   0  a phone (SYC_PHO) of raw bytes;   1  a unit of records 0, 1, 2, ...;
//   2  a unit of raw offsets;            3  a silence;
//   4  a flush;                          5  a unit item of raw bytes;
//   6  the end of the text.
// Every diphone written is an item the synthesizer opens, with finite and
// positive factors and its boundary among its marks. (Marks are passed on
// as the dictionary gives them; the synthesizer refuses those that go back.)
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/trace.h"
#include "modules/rgl/rgl_task.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t n, at = 0;
  bool More() const { return at < n; }
  uint8_t U8() { return at < n ? p[at++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | U8() << 8); }
  uint32_t U32() { return U16() | static_cast<uint32_t>(U16()) << 16; }
};

void Check(rgl::State& st) {
  for (SycItem& it : st.out) {
    if (it.code == SYC_UAC_FAC) {
      SycUacFacView f;
      if (!SycUacFacView::Open(it, &f)) std::abort();
      for (int k = 0; k + 1 < f.n; ++k) {
        const float t = f.time_factor(k), p = f.pitch_factor(k);
        if (!std::isfinite(t) || !std::isfinite(p) || t <= 0 || p <= 0) std::abort();
      }
      if (f.boundary() < 0 || f.boundary() >= f.n) std::abort();
    }
    if (it.length < 0) std::free(it.data);
  }
  st.out.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SycTraceToStream(nullptr);
  Reader r{data, size};
  const uint8_t flags = r.U8();
  const int codings[] = {DICO_LINEAR, DICO_TRAME, DICO_MU_LAW, DICO_A_LAW};
  size_t part = r.U16();
  if (part > size - r.at) part = size - r.at;
  const std::vector<uint8_t> bytes(data + r.at, data + r.at + part);
  r.at += part;

  rgl::Modules() = rgl::Module{};
  rgl::Modules().inline_from = (flags & 8) ? 0 : 1;
  rgl::Dico dico;
  dico.frequency = 16000;
  dico.coding = codings[(flags >> 1) & 3];
  dico.compression = flags & 1;
  dico.parts = 1;
  dico.per10ms = 160;
  dico.per100ms = 1600;
  auto* st = new rgl::State;
  st->dico = &dico;
  st->active = true;
  st->voices.current = 0;
  st->seg[0].bytes = bytes.data();
  st->seg[0].size = static_cast<uint32_t>(bytes.size());
  st->seg[0].compressed = dico.compression == 1;
  st->seg[0].coding = dico.coding;
  st->ana[0].bytes = bytes.data();
  st->ana[0].size = static_cast<uint32_t>(bytes.size());
  std::vector<uint8_t> b;
  int end = 0;
  for (int step = 0; step < 64 && r.More(); ++step) {
    switch (r.U8() % 7) {
      case 0:
      case 5: {
        const bool phone = data[r.at - 1] % 7 == 0;
        b.assign(r.U8(), 0);
        for (auto& x : b) x = r.U8();
        rgl::Handle(*st, SycPayload(phone ? SYC_PHO : SYC_UAC_ID, b.data(), static_cast<int>(b.size())), &end);
        break;
      }
      case 1:
      case 2: {
        const bool raw = data[r.at - 1] % 7 == 2;
        b.assign(sizeof(SycUacId), 0);
        const int n = r.U8() % 20;
        SycSet16(b.data(), 0, n);
        SycSet16(b.data(), 2, r.U8() % 3 == 2 ? 1 : 0);
        for (int k = 0; k < n; ++k)
          SycSet32(b.data(), 4 + 4 * static_cast<size_t>(k),
                   raw ? static_cast<int32_t>(r.U32()) : rgl::kSegRecord * k);
        rgl::Handle(*st, SycPayload(SYC_UAC_ID, b.data(), static_cast<int>(b.size())), &end);
        break;
      }
      case 3:
        rgl::Handle(*st, SycImmediate(SYC_SIL, r.U16()), &end);
        break;
      case 4:
        rgl::Handle(*st, SycImmediate(SYC_FLUSH, 0), &end);
        break;
      default:
        rgl::Handle(*st, SycImmediate(SYC_FIN, 0), &end);
        break;
    }
    Check(*st);
  }
  rgl::Handle(*st, SycImmediate(SYC_FLUSH, 0), &end);
  Check(*st);
  delete st;
  rgl::Modules() = rgl::Module{};
  return 0;
}

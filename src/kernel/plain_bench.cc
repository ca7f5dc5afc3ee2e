// Throughput of the item text form: reading item lines with the plain reader
// and printing items with SycItemText.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/item_text.h"
#include "kernel/plain.h"

namespace {

// One line of each main kind: phoneme, segment, plain text, LNGST and silence.
const char* const kLines[] = {
    "SYC_PHO a 120 0 40 125 0 40 118 0\n",
    "SYC_SGM MOT 12\n",
    "A plain line of text, as a client would send it.\n",
    "SYC_LNGST {word=dog:tag=NN:xsc=d oo g:}\n",
    "SYC_SIL 250\n",
};

// Cycles through the five lines, so 10000 items hold 2000 of each kind.
std::string Corpus(int items) {
  std::string s;
  for (int i = 0; i < items; ++i) s += kLines[i % 5];
  return s;
}

void BM_PlainRead(benchmark::State& state) {
  std::string text = Corpus(10000);
  std::vector<uint8_t> payload(4096);
  int64_t items = 0;
  for (auto _ : state) {
    // A fresh in-memory stream each iteration; the reader does not own it, so it is closed
    // separately after close_input.
    FILE* f = fmemopen(text.data(), text.size(), "r");
    void* r = SycPlainOpenStream(f);
    for (;;) {
      SycItem it = kSycPlainMethods.read_item(r);
      if (it.code == SYC_FIN) break;
      // Payloads are copied out as a client would; the 4096-byte buffer is larger than any payload
      // the reader builds.
      if (it.length) kSycPlainMethods.read_payload(r, SycPayloadSize(it), payload.data());
      ++items;
    }
    kSycPlainMethods.close_input(r);
    std::fclose(f);
  }
  state.SetItemsProcessed(items);
}
BENCHMARK(BM_PlainRead);

void BM_ItemText(benchmark::State& state) {
  uint8_t pho[16] = {2, 0, 'a', ' ', 120, 0, 0, 0, 40, 5, 0, 0, 40, 0xF9, 0, 0};
  SycItem items[] = {SycPayload(SYC_PHO, pho, 16), SycImmediate(SYC_SGM, SycMakeValue(12, 20)),
                     SycPayload(SYC_TXT, "A plain line of text.\n", 22), SycImmediate(SYC_SIL, 250)};
  size_t chars = 0;
  // Summing each text's length keeps the work observable through DoNotOptimize; four items per
  // iteration.
  for (auto _ : state)
    for (const SycItem& it : items) chars += std::char_traits<char>::length(SycItemText(it, true, true));
  benchmark::DoNotOptimize(chars);
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_ItemText);

}  // namespace

// Decoding speed on the trame-coded kal voice of the build: all its frames
// in one call, and diphone by diphone as the synthesizer fetches them; and
// what a start costs: the tables compiled from their files, or their blocks
// found in static data (as an image gives them) checked and viewed.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "kernel/static_data.h"
#include "kernel/trace.h"
#include "modules/decomp/decomp_load.h"

namespace {

const std::string kData = std::string(TALIVO_BINARY_DIR) + "/data/";

struct Voice {
  DecompState st;
  DecompEntries e;
  std::vector<uint8_t> frames;
  bool ok = false;
  Voice() {
    SycTraceOpen("null");
    if (!SycStaticDataStart(nullptr, nullptr, 0, 0)) return;
    std::string why;
    if (!DecompLocate("kalt.dcp", kData.c_str(), "bench", &e) || !DecompLoad(&e, &st) || !DecompInit(&st, &why))
      return;
    std::ifstream f(kData + "kalt.ana", std::ios::binary);
    frames.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    ok = !frames.empty();
  }
};

Voice& TheVoice() {
  static Voice v;
  return v;
}

void BM_DecodeAllFrames(benchmark::State& state) {
  Voice& v = TheVoice();
  if (!v.ok) {
    state.SkipWithError("no trame voice in build/data");
    return;
  }
  const int count = int(v.frames.size() / DECOMP_FRAME_BYTES);
  std::vector<int16_t> out(size_t(count) * 256);
  for (auto _ : state) {
    int n = DecodeFrames(&v.st, v.frames.data(), 0, count, out.data(), int(out.size()));
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(out.size()));
}
BENCHMARK(BM_DecodeAllFrames)->Unit(benchmark::kMillisecond);

// A diphone of 2000 samples fetched from frame 100.
void BM_FetchDiphone(benchmark::State& state) {
  Voice& v = TheVoice();
  if (!v.ok) {
    state.SkipWithError("no trame voice in build/data");
    return;
  }
  std::vector<int16_t> out;
  int64_t samples = 0;
  for (auto _ : state) {
    samples += DecompFetchDiphone(&v.st, v.frames.data() + 100 * 32, v.frames.size() - 100 * 32, 100, 256, 2000, &out);
  }
  state.SetItemsProcessed(samples);
}
BENCHMARK(BM_FetchDiphone)->Unit(benchmark::kMicrosecond);

void BM_StartFromBlocks(benchmark::State& state) {
  Voice& v = TheVoice();
  if (!v.ok) {
    state.SkipWithError("no trame voice in build/data");
    return;
  }
  for (auto _ : state) {
    DecompState st;
    std::string why;
    if (!DecompLoad(&v.e, &st) || !DecompInit(&st, &why)) state.SkipWithError("the blocks are refused");
  }
}
BENCHMARK(BM_StartFromBlocks)->Unit(benchmark::kMicrosecond);

void BM_CompileTables(benchmark::State& state) {
  Voice& v = TheVoice();
  std::vector<std::string> texts;
  for (int k = 0; k < DECOMP_FILES && v.ok; ++k) {
    std::ifstream f(v.e.files[k]->name, std::ios::binary);
    texts.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  if (!v.ok) {
    state.SkipWithError("no trame voice in build/data");
    return;
  }
  std::vector<uint8_t> block;
  std::string why;
  for (auto _ : state)
    for (int k = 0; k < DECOMP_FILES; ++k)
      if (!DecompCompileText(k, texts[size_t(k)], &block, &why)) state.SkipWithError("a table does not compile");
}
BENCHMARK(BM_CompileTables)->Unit(benchmark::kMicrosecond);

}  // namespace

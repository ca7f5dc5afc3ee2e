// The synthesis back end alone on the kal voices of the build (the linear kal
// and its trame-coded variant kalt): SYC_PHO items of spoken digits in (read
// from a plain item file), appr, rgl and tds, the samples out as a byte
// stream. Only the execution phase is timed (loading the voice and building
// the tasks are not); the counters give the samples
// produced per second and how many times faster than real time that is.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/item.h"
#include "kernel/main/kernel_main.h"
#include "modules/module_table.h"

namespace {

const std::string kDir = std::string(TALIVO_BINARY_DIR) + "/bench_backend/";
constexpr int kRate = 16000;

// Five digits with their prosody, in the dictionary's phone codes, repeated:
// about 100 seconds of speech.
std::string Input() {
  const char* words[] = {
      "SYC_PHO w [120,0] 70 [125,0]\nSYC_PHO u [125,0] 120 [115,0]\nSYC_PHO n [115,0] 120 [90,0]\n",
      "SYC_PHO t [0,0] 80 [0,0]\nSYC_PHO uu [125,0] 220 [95,0]\n",
      "SYC_PHO th [0,0] 90 [0,0]\nSYC_PHO r [120,0] 60 [125,0]\nSYC_PHO ee [125,0] 200 [95,0]\n",
      "SYC_PHO s [0,0] 90 [0,0]\nSYC_PHO e [120,0] 90 [115,0]\nSYC_PHO v [110,0] 60 [105,0]\nSYC_PHO a [105,0] 50 [100,0]\nSYC_PHO n [100,0] 80 [90,0]\n",
      "SYC_PHO n [120,0] 80 [125,0]\nSYC_PHO ie [125,0] 200 [105,0]\nSYC_PHO n [105,0] 110 [90,0]\n",
  };
  std::string s;
  for (int rep = 0; rep < 40; ++rep) {
    for (const char* w : words) s += std::string(w) + "SYC_SIL 250\n";
    s += "SYC_FLUSH\n";
  }
  return s;
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Samples of the SYC_SIG items of a byte-stream file (little-endian, as
// the kernel writes it); -1 when it does not hold together.
int64_t SamplesOf(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  int64_t samples = 0;
  size_t at = 0;
  while (at + 4 <= b.size()) {
    const int code = b[at] | b[at + 1] << 8;
    const int length = static_cast<int16_t>(b[at + 2] | b[at + 3] << 8);
    if (length < 0) return -1;
    const size_t next = at + 4 + (length == 0 ? 4 : static_cast<size_t>(length));
    if (next > b.size()) return -1;
    if (code == SYC_SIG) samples += length / 2;
    at = next;
  }
  return samples;
}

void BM_BackEnd(benchmark::State& state, const char* voice) {
  static SycModule modules[SYC_MODULE_COUNT];
  SycSystemModules(modules);
  SycKernelSetModules(modules, SYC_MODULE_COUNT);
  std::system(("mkdir -p " + kDir).c_str());
  Write(kDir + "canaux.dsc",
        "IN_SET standard\n mdl null\n i/o plain\nSYN_SET standard\n mdl appr rgl tds\n"
        "OUT_SET standard\n mdl null\n i/o syc " + kDir + "out.syc\n");
  Write(kDir + "voix.dsc",
        std::string(voice) + " en.USA.iso - m 0 0 0 0 0 0 dia kal.rgl " + voice + ".dsc lin.16000\n");
  Write(kDir + "digits.txt", Input());
  if (chdir((std::string(TALIVO_BINARY_DIR) + "/data").c_str()) != 0) {
    state.SkipWithError("no data directory");
    return;
  }
  std::vector<std::string> args = {"bench",       "/c", kDir + "canaux.dsc", "/v", kDir + "voix.dsc", "/r",
                                   "rsrc.dsc",    "/i", kDir + "digits.txt", "/e", kDir + "trace.txt"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  const int argc = static_cast<int>(argv.size());
  argv.push_back(nullptr);
  int64_t samples = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (SycKernelEntry(argc, argv.data(), nullptr, SYK_PHASE_INIT, false) != 0) {
      state.SkipWithError("the kernel did not start (see bench_backend/trace.txt)");
      return;
    }
    state.ResumeTiming();
    SycKernelEntry(argc, argv.data(), nullptr, SYK_PHASE_EXEC, false);
    state.PauseTiming();
    SycKernelEntry(argc, argv.data(), nullptr, SYK_PHASE_CLOSE, false);
    const int64_t n = SamplesOf(kDir + "out.syc");
    if (n <= 0) {
      state.SkipWithError("no samples written");
      return;
    }
    samples += n;
    state.ResumeTiming();
  }
  state.counters["samples_per_s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(samples) / kRate, benchmark::Counter::kIsRate);
  state.counters["speech_s"] = static_cast<double>(samples) / kRate / static_cast<double>(state.iterations());
}
// The linear voice, and its trame-coded variant decoded frame by frame.
BENCHMARK_CAPTURE(BM_BackEnd, kal, "kal")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_BackEnd, kalt, "kalt")->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

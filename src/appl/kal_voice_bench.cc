// Start-up cost of the kal voice (16 kHz): loading its dictionary (descriptor,
// phones, segmentation, speech signal), compiling its rules, and mapping an
// image that holds all of them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "appl/dico_desc.h"
#include "appl/dico_files.h"
#include "appl/dico_phones.h"
#include "appl/rules.h"
#include "kernel/static_data.h"
#include "kernel/trace.h"

namespace {

const std::string kData = TALIVO_BINARY_DIR "/data/";

// Quiet trace for the whole program.
struct QuietTrace {
  // A global object, so the trace is silenced before any benchmark runs.
  FILE* sink = std::fopen("/dev/null", "w");
  QuietTrace() {
    SycTraceToStream(sink);
    SycTraceSetLevel(0);
  }
} quiet;

// Loads the 16 kHz voice and, when `rules`, compiles its rules; false when
// something fails.
bool LoadVoice(bool rules) {
  SycStadFile* desc = LocateDicoDesc("kal.dsc", kData.c_str());
  const DicoDesc* d = DicoDescOf(desc);
  if (!d) return false;
  SycStadFile* pho = DicoPhonesRecord(desc);
  if (!SycLoadStad(LoadDicoPhones, desc, pho, nullptr)) return false;
  int32_t uncompressed = 1;
  // Only the first part's .seg and .ana are loaded, both searched for in kData.
  SycStadFile* seg = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, d->seg[0], {kData.c_str()});
  SycStadFile* ana = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, d->ana[0], {kData.c_str()});
  if (!SycLoadStad(LoadSegFile, &uncompressed, seg, nullptr) ||
      !SycLoadStad(LoadAnaFile, nullptr, ana, nullptr))
    return false;
  // The dictionary benchmark stops here; the image benchmark also needs the compiled rules.
  if (!rules) return true;
  RuleLoadArg arg{4, DicoPhonesOf(pho)};
  SycStadFile* rgl = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, "kal.rgl", {kData.c_str()});
  return SycLoadStad(LoadRules, &arg, rgl, nullptr) != 0;
}

void BM_KalDictionaryLoad(benchmark::State& state) {
  for (auto _ : state) {
    // Each iteration starts static data afresh, so every load really parses the files.
    SycStaticDataReset();
    SycStaticDataStart(nullptr, nullptr, 0, 0);
    if (!LoadVoice(false)) state.SkipWithError("the kal voice does not load");
  }
  SycStaticDataReset();
}
BENCHMARK(BM_KalDictionaryLoad)->Unit(benchmark::kMillisecond);

void BM_KalRulesCompile(benchmark::State& state) {
  // Setup runs outside the timed loop; only the compilation of kal.rgl into block is timed.
  SycStaticDataReset();
  SycStaticDataStart(nullptr, nullptr, 0, 0);
  SycStadFile* desc = LocateDicoDesc("kal.dsc", kData.c_str());
  SycStadFile* pho = DicoPhonesRecord(desc);
  const DicoPhones* phones =
      SycLoadStad(LoadDicoPhones, desc, pho, nullptr) ? DicoPhonesOf(pho) : nullptr;
  const std::string path = kData + "kal.rgl";
  std::vector<uint8_t> block;
  for (auto _ : state) {
    // The file is reopened on each iteration because CompileRules reads it through to the end.
    FILE* f = phones ? std::fopen(path.c_str(), "r") : nullptr;
    if (!f || CompileRules(phones, f, &block) != 0) state.SkipWithError("kal.rgl does not compile");
    if (f) std::fclose(f);
  }
  state.counters["block_bytes"] = double(block.size());
  SycStaticDataReset();
}
BENCHMARK(BM_KalRulesCompile)->Unit(benchmark::kMicrosecond);

void BM_KalImageMap(benchmark::State& state) {
  // The process id keeps concurrent runs from sharing one image file.
  const std::string image = std::filesystem::temp_directory_path() /
                            ("talivo_kal_bench_" + std::to_string(getpid()) + ".dat");
  SycStaticDataReset();
  // The image is built once: start with it as the save target, load the voice with its rules, then
  // save.
  bool ok = SycStaticDataStart(nullptr, image.c_str(), 0, 0) && LoadVoice(true) &&
            SycStaticDataSave(image.c_str());
  for (auto _ : state) {
    // Each iteration maps the image afresh and runs LoadVoice against the mapped records.
    SycStaticDataReset();
    if (!ok || !SycStaticDataStart(image.c_str(), nullptr, 0, 0) || !LoadVoice(true))
      state.SkipWithError("the image does not map");
  }
  std::error_code ec;
  state.counters["image_bytes"] = double(std::filesystem::file_size(image, ec));
  SycStaticDataReset();
  // The error_code overload keeps a missing image from throwing during cleanup.
  std::filesystem::remove(image, ec);
}
BENCHMARK(BM_KalImageMap)->Unit(benchmark::kMicrosecond);

}  // namespace

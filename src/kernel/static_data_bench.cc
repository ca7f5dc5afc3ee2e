// Start-up cost: compiling data files into static data, against mapping the
// image that holds the same data.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/static_data.h"

namespace {

constexpr int kFiles = 200;
constexpr int kLines = 2000;

// Loader: a table of the line offsets, then the lines, NUL-terminated.
int LoadLines(void*, SycStadFile* rec, void*) {
  FILE* f = std::fopen(rec->name, "r");
  if (!f) return 0;
  std::vector<std::string> lines;
  char line[256];
  size_t bytes = 0;
  while (std::fgets(line, sizeof line, f)) {
    line[std::strcspn(line, "\n")] = '\0';
    lines.emplace_back(line);
    bytes += lines.back().size() + 1;
  }
  std::fclose(f);
  SycOff table = SycStaticDataMalloc(SYC_AREA_EXEC, 4 * (lines.size() + 1));
  SycOff text = SycStaticDataMalloc(SYC_AREA_EXEC, bytes);
  if (!table || !text) return 0;
  auto* t = SycStaticPtr<uint32_t>(SYC_AREA_EXEC, table);
  t[0] = static_cast<uint32_t>(lines.size());
  SycOff at = text;
  for (size_t i = 0; i < lines.size(); ++i) {
    t[i + 1] = at;
    std::memcpy(SycStaticPtr<char>(SYC_AREA_EXEC, at), lines[i].c_str(), lines[i].size() + 1);
    at += static_cast<SycOff>(lines[i].size() + 1);
  }
  rec->data = table;
  return 1;
}

struct Data {
  std::string dir;
  std::vector<std::string> names;
  std::string image;
  Data() {
    char tmpl[] = "/tmp/talivo_bench_XXXXXX";
    dir = mkdtemp(tmpl);
    for (int i = 0; i < kFiles; ++i) {
      names.push_back("file" + std::to_string(i) + ".txt");
      std::ofstream out(dir + "/" + names.back());
      for (int j = 0; j < kLines; ++j) out << "word" << j << " w er d " << i * j << "\n";
    }
    image = dir + "/bench.dat";
    SycStaticDataStart(nullptr, image.c_str(), 0, 0);
    LoadAll();
    SycStaticDataSave(nullptr);
    SycStaticDataReset();
  }
  ~Data() { std::filesystem::remove_all(dir); }
  bool LoadAll() const {
    bool ok = true;
    for (const std::string& n : names) {
      SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, n.c_str(), {dir.c_str()});
      ok = ok && SycLoadStad(LoadLines, nullptr, rec, nullptr);
    }
    return ok;
  }
};

const Data& TheData() {
  static Data d;
  return d;
}

void BM_BuildFromFiles(benchmark::State& state) {
  const Data& d = TheData();
  for (auto _ : state) {
    SycStaticDataStart(nullptr, nullptr, 0, 0);
    if (!d.LoadAll()) state.SkipWithError("load failed");
    SycStaticDataReset();
  }
}
BENCHMARK(BM_BuildFromFiles)->Unit(benchmark::kMillisecond);

void BM_MapImage(benchmark::State& state) {
  const Data& d = TheData();
  for (auto _ : state) {
    if (!SycStaticDataStart(d.image.c_str(), nullptr, 0, 0) || !d.LoadAll())
      state.SkipWithError("map failed");
    SycStaticDataReset();
  }
  state.counters["image_bytes"] =
      static_cast<double>(std::filesystem::file_size(d.image));
}
BENCHMARK(BM_MapImage)->Unit(benchmark::kMillisecond);

}  // namespace

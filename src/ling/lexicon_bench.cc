// The English lexicon built into the data folder: lookups of English words
// (the Wall Street Journal word list, festlex-poslex, all found) and the
// loading of its four files as static data.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "appl/resource.h"
#include "kernel/static_data.h"
#include "kernel/trace.h"
#include "ling/lexicon_load.h"

namespace {

const std::string kRsrc = TALIVO_BINARY_DIR "/data/rsrc.dsc";
const char kWordList[] = "/usr/share/festival/dicts/wsj.wp39.poslexR";

struct QuietTrace {
  FILE* sink = std::fopen("/dev/null", "w");
  QuietTrace() { SycTraceToStream(sink); }
} quiet;

bool Load(Lexicon* lex) {
  SycStaticDataReset();
  SycResourcesForget();
  return SycStaticDataStart(nullptr, nullptr, 0, 0) && SycLoadResources(kRsrc.c_str()) &&
         LexiconLoad(LEXICON_TAGGER, "bench", lex);
}

// The words of the list, in its (alphabetical) order.
std::vector<std::string> Words() {
  std::vector<std::string> words;
  std::ifstream in(kWordList);
  for (std::string line; std::getline(in, line);) {
    const size_t end = line.find('"', 2);
    if (line.rfind("(\"", 0) == 0 && end != std::string::npos) words.push_back(line.substr(2, end - 2));
  }
  return words;
}

void BM_Lookup(benchmark::State& state) {
  Lexicon lex;
  if (!Load(&lex)) {
    state.SkipWithError("no lexicon in the data folder");
    return;
  }
  std::vector<std::string> words = Words();
  // A fixed shuffle: consecutive lookups go to unrelated blocks.
  for (size_t i = words.size(); i > 1; --i) std::swap(words[i - 1], words[(i * 7919) % i]);
  LexiconRecord rec;
  size_t i = 0, found = 0;
  for (auto _ : state) {
    found += size_t(LexiconFind(lex, words[i].c_str(), &rec));
    benchmark::DoNotOptimize(rec);
    if (++i == words.size()) i = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["found"] = double(found) / double(state.iterations());
  LexiconRelease(&lex);
  SycStaticDataReset();
}
BENCHMARK(BM_Lookup);

void BM_Load(benchmark::State& state) {
  for (auto _ : state) {
    Lexicon lex;
    if (!Load(&lex)) {
      state.SkipWithError("no lexicon in the data folder");
      return;
    }
    benchmark::DoNotOptimize(lex.entries);
    LexiconRelease(&lex);
  }
  SycStaticDataReset();
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

}  // namespace

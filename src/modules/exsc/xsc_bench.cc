// Letter-to-sound speed: words through the rules alone (the shipped rule
// file when it is found), and the worst case of a long word of one letter.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "kernel/trace.h"
#include "modules/exsc/xsc.h"

namespace {

struct Loaded {
  std::vector<uint8_t> block;
  xsc::Rules rules;
  bool ok = false;
};

const Loaded& Shipped() {
  static Loaded l = [] {
    Loaded x;
    SycTraceToStream(nullptr);
    std::ifstream f(TALIVO_SOURCE_DIR "/data/trans_rules");
    std::stringstream s;
    s << f.rdbuf();
    x.ok = xsc::CompileRules(s.str(), &x.block) && xsc::RulesOf(x.block.data(), x.block.size(), &x.rules);
    return x;
  }();
  return l;
}

const char* const kWords[] = {"abernathy", "quixotic",   "telephone", "strengths", "photography",
                              "nation",    "knightly",   "wednesday", "cheapest",  "unbelievable",
                              "zyzzyva",   "mississippi", "through",   "rhythm",    "catastrophe",
                              "kowalski"};

void BM_RulesWords(benchmark::State& state) {
  const Loaded& l = Shipped();
  if (!l.ok) return state.SkipWithError("data/trans_rules not loaded");
  size_t n = 0;
  for (auto _ : state)
    for (const char* w : kWords) {
      benchmark::DoNotOptimize(xsc::RulesTranscription(l.rules, nullptr, w, "", "", 0));
      ++n;
    }
  state.counters["words/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RulesWords);

void BM_LongWord(benchmark::State& state) {
  const Loaded& l = Shipped();
  if (!l.ok) return state.SkipWithError("data/trans_rules not loaded");
  const std::string word = " " + std::string(xsc::kMaxPiece, static_cast<char>(state.range(0))) + " ";
  for (auto _ : state) benchmark::DoNotOptimize(xsc::Lts(l.rules, word));
}
BENCHMARK(BM_LongWord)->Arg('a')->Arg('e')->Arg('s')->Unit(benchmark::kMicrosecond);

}  // namespace

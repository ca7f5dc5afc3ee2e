// Letter-to-sound speed: words through the rules alone (the shipped rule
// file when it is found), and the worst cases: the longest piece the engine
// takes at once, of one letter or of a repeated syllable.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "kernel/trace.h"
#include "modules/exsc/xsc.h"
#include "modules/exsc/xsc_shipped_test_util.h"

namespace {

const XscShipped& Shipped() {
  SycTraceToStream(nullptr);
  static const XscShipped shipped;
  return shipped;
}

const char* const kWords[] = {"abernathy", "quixotic",   "telephone", "strengths", "photography",
                              "nation",    "knightly",   "wednesday", "cheapest",  "unbelievable",
                              "zyzzyva",   "mississippi", "through",   "rhythm",    "catastrophe",
                              "kowalski"};

// Invented words, which no dictionary holds.
const char* const kUnknown[] = {"zorblax",  "quintaphoric", "blenstrom", "vandermolt", "thrispen",
                                "okravian", "plimsoled",    "yerkishly", "draxinite",  "sorvanelles"};

void Words(benchmark::State& state, const char* const* words, size_t count) {
  const XscShipped& l = Shipped();
  if (!l.ok) return state.SkipWithError("data/trans_rules not loaded");
  size_t n = 0;
  for (auto _ : state)
    for (size_t i = 0; i < count; ++i) {
      benchmark::DoNotOptimize(xsc::RulesTranscription(l.rules, nullptr, words[i], "", "", 0));
      ++n;
    }
  state.counters["words/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}
void BM_RulesWords(benchmark::State& state) { Words(state, kWords, std::size(kWords)); }
void BM_RulesUnknownWords(benchmark::State& state) { Words(state, kUnknown, std::size(kUnknown)); }
BENCHMARK(BM_RulesWords);
BENCHMARK(BM_RulesUnknownWords);

// The rule file read and compiled into its block, as at every start.
void BM_LoadRules(benchmark::State& state) {
  std::vector<uint8_t> block;
  xsc::Rules rules;
  for (auto _ : state) {
    std::string text;
    if (!SycReadFileText(TALIVO_SOURCE_DIR "/data/trans_rules", &text) || !xsc::CompileRules(text, &block) ||
        !xsc::RulesOf(block.data(), block.size(), &rules))
      return state.SkipWithError("data/trans_rules not loaded");
  }
}
BENCHMARK(BM_LoadRules)->Unit(benchmark::kMillisecond);

// The compiled block's frame checked and viewed, as at every start from the
// image (groups: 0), then the rules of the first `groups` letter groups
// checked, as the engine does on their first use (27: all).
void BM_RulesOf(benchmark::State& state) {
  std::string text;
  std::vector<uint8_t> block;
  xsc::Rules rules;
  if (!SycReadFileText(TALIVO_SOURCE_DIR "/data/trans_rules", &text) || !xsc::CompileRules(text, &block))
    return state.SkipWithError("data/trans_rules not loaded");
  const int groups = static_cast<int>(state.range(0));
  for (auto _ : state) {
    if (!xsc::RulesOf(block.data(), block.size(), &rules)) return state.SkipWithError("block refused");
    for (int g = 0; g < groups; ++g)
      if (!xsc::GroupReady(rules, g)) return state.SkipWithError("group refused");
  }
}
BENCHMARK(BM_RulesOf)->Arg(0)->Arg(xsc::kGroups)->Unit(benchmark::kMicrosecond);

// One piece of kMaxPiece letters, the pattern repeated.
void BM_LongWord(benchmark::State& state, const char* pattern) {
  const XscShipped& l = Shipped();
  if (!l.ok) return state.SkipWithError("data/trans_rules not loaded");
  std::string word = " ";
  for (size_t i = 0; word.size() < xsc::kMaxPiece + 1; ++i) word += pattern[i % std::strlen(pattern)];
  word += ' ';
  for (auto _ : state) benchmark::DoNotOptimize(xsc::Lts(l.rules, word));
}
BENCHMARK_CAPTURE(BM_LongWord, a, "a")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LongWord, e, "e")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LongWord, s, "s")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LongWord, t, "t")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LongWord, o, "o")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LongWord, ter, "ter")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LongWord, nation, "nation")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LongWord, abra, "abra")->Unit(benchmark::kMicrosecond);

}  // namespace

// Transcriber speed: tagged sentences through the whole module (stocking,
// lexicon, clitics, compounds, rules, writing the tokens out), in words per
// second; ordinary text, and words the lexicon lacks (all by rule).
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "kernel/trace.h"
#include "modules/exsc/exsc_test_util.h"

namespace {

using Sentence = std::vector<std::pair<const char*, const char*>>;  // word, tag

const Sentence kText = {
    {"The", "DT"},      {"record", "NN"},   {"shows", "VBZ"},     {"that", "IN"},        {"forty-two", "CD"},
    {"drivers", "NNS"}, {"didn't", "VBD"},  {"read", "VB"},       {"the", "DT"},         {"well-known", "JJ"},
    {"signs", "NNS"},   {"near", "IN"},     {"Abernathy", "NNP"}, {"Street", "NNP"},     {"in", "IN"},
    {"1998", "CD"},     {"and", "CC"},      {"they'll", "PRP"},   {"pay", "VB"},         {"dearly", "RB"}};
const Sentence kUnknown = {
    {"zorblax", "NN"},   {"quintaphoric", "JJ"}, {"blenstrom", "NNP"}, {"vandermolt", "NNP"},
    {"thrispen", "VB"},  {"okravian", "JJ"},     {"plimsoled", "VBD"}, {"yerkishly", "RB"},
    {"draxinite", "NN"}, {"sorvanelles", "NNS"}};

void Run(benchmark::State& state, const Sentence& sentence) {
  SycTraceToStream(nullptr);
  ExscBuildData data;
  if (!data.ok()) {
    state.SkipWithError(data.why().c_str());
    return;
  }
  ExscHarness h;
  int64_t words = 0;
  for (auto _ : state) {
    for (const auto& [word, tag] : sentence) h.Token(word, tag, "_WORD_");
    h.Sentence();
    benchmark::DoNotOptimize(h.Run());
    words += static_cast<int64_t>(sentence.size());
  }
  state.SetItemsProcessed(words);
}

void BM_ModuleText(benchmark::State& state) { Run(state, kText); }
void BM_ModuleUnknownWords(benchmark::State& state) { Run(state, kUnknown); }
BENCHMARK(BM_ModuleText);
BENCHMARK(BM_ModuleUnknownWords);

}  // namespace

// Parser speed: tagged sentences through the module (stock, the four
// stages, the token items in and out), and the loading of its data.
#include <benchmark/benchmark.h>

#include <string>

#include "modules/enlp/enlp_test_util.h"

namespace {

// Ten sentences, tagged by hand, 8 to 14 words.
const char* const kSentences[] = {
    "The/DT old/JJ man/NN walked/VBD slowly/RB to/TO the/DT station/NN ./.",
    "She/PRP wants/VBZ to/TO buy/VB a/DT new/JJ car/NN before/IN the/DT winter/NN ./.",
    "In/IN the/DT morning/NN ,/, the/DT children/NNS played/VBD in/IN the/DT garden/NN ./.",
    "Which/WDT train/NN leaves/VBZ for/IN Boston/NNP at/IN noon/NN ?/.",
    "The/DT committee/NN that/WDT met/VBD yesterday/NN approved/VBD the/DT plan/NN ./.",
    "He/PRP said/VBD that/IN the/DT results/NNS would/MD be/VB ready/JJ by/IN Friday/NNP ./.",
    "Our/PRP$ neighbors/NNS and/CC their/PRP$ dogs/NNS moved/VBD to/TO Chicago/NNP last/JJ year/NN ./.",
    "Please/UH turn/VB off/RP the/DT lights/NNS when/WRB you/PRP leave/VBP the/DT room/NN ./.",
    "The/DT price/NN of/IN oil/NN rose/VBD by/IN three/CD percent/NN in/IN March/NNP ./.",
    "Why/WRB did/VBD the/DT meeting/NN end/VB so/RB early/RB ?/.",
};

// Loads the built data or skips with the reason. Each iteration feeds all ten sentences, each
// closed as a sentence, and then runs the harness once. Summing the output sizes into `out` keeps
// the work from being optimised away, so items processed are iterations times ten. The data are
// freed at the end so no loaded data are left for the next benchmark.
void BM_ParseSentences(benchmark::State& state) {
  std::string why;
  if (!EnlpLoadBuildData(&why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  EnlpHarness h;
  size_t out = 0;
  for (auto _ : state) {
    for (const char* s : kSentences) {
      h.Tokens(s);
      h.Sentence();
    }
    out += h.Run().size();
  }
  benchmark::DoNotOptimize(out);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * std::size(kSentences)));
  state.SetLabel("items: sentences");
  EnlpFreeData();
}
BENCHMARK(BM_ParseSentences);

// EnlpSetData frees whatever is loaded before compiling, so each iteration is a full compile of
// both texts. The texts are read once, outside the timed loop.
void BM_LoadData(benchmark::State& state) {
  const std::string rules = EnlpReadFile(TALIVO_SOURCE_DIR "/data/enlp_rules.txt");
  const std::string labels = EnlpReadFile(TALIVO_BINARY_DIR "/data/enlp_labels.txt");
  std::string why;
  for (auto _ : state) benchmark::DoNotOptimize(EnlpSetData(rules, labels, &why));
  if (const EnlpData* d = EnlpCurrentData()) {
    const LabelTable& m = d->labels;
    // The label model's size in memory: first_row has one entry more than there are contexts,
    // since context c owns rows first_row[c] up to first_row[c+1].
    const size_t bytes = m.node_count * sizeof(LabelNode) + m.row_count * sizeof(LabelRow) +
                         (m.context_count + 1) * sizeof(int32_t);
    state.SetLabel(std::to_string(m.context_count) + " contexts, " + std::to_string(m.row_count) + " rows, " +
                   std::to_string(m.node_count) + " trie nodes, " + std::to_string(bytes / 1024) + " KiB");
  }
  EnlpFreeData();
}
BENCHMARK(BM_LoadData)->Unit(benchmark::kMillisecond);

}  // namespace

// Costs of the linguistic structures on the paths every token takes:
// attribute lookups in a cell of typical size, a token item written and read
// back, and a sentence tree built, walked and freed.
#include <benchmark/benchmark.h>

#include "kernel/trace.h"
#include "ling/dlist.h"
#include "ling/lngst.h"

namespace {

// A cell with all the shared atoms, read key after key as a module walks it.
void BM_CellNeighbourLookups(benchmark::State& state) {
  CellPtr c(CellNew());
  for (int k = 0; k < SHARED_ATOM_COUNT; ++k) CellSetInt(&kSharedAtoms[k], k, c.get());
  int64_t sum = 0;
  for (auto _ : state)
    for (int k = 0; k < SHARED_ATOM_COUNT; ++k) sum += CellGetInt(&kSharedAtoms[k], c.get());
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * SHARED_ATOM_COUNT);
}
BENCHMARK(BM_CellNeighbourLookups);

// Lookups in a scattered order: each one a binary search from the cursor.
void BM_CellScatteredLookups(benchmark::State& state) {
  CellPtr c(CellNew());
  for (int k = 0; k < SHARED_ATOM_COUNT; ++k) CellSetInt(&kSharedAtoms[k], k, c.get());
  int64_t sum = 0;
  for (auto _ : state)
    for (int k = 0; k < SHARED_ATOM_COUNT; ++k) sum += CellGetInt(&kSharedAtoms[(k * 13) % SHARED_ATOM_COUNT], c.get());
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * SHARED_ATOM_COUNT);
}
BENCHMARK(BM_CellScatteredLookups);

// A tagged, transcribed word: payload built, then parsed into a fresh cell.
void BM_TokenBuildAndParse(benchmark::State& state) {
  SycTraceToStream(nullptr);
  CellPtr c(CellNew());
  CellSetText(ATOM_LNGST_WORD, "pronunciation", c.get());
  CellSetText(ATOM_LNGST_TAG, "NN", c.get());
  CellSetText(ATOM_LNGST_XSC, "p r @ . n uh n . s ii . * ei . sh n", c.get());
  CellSetText(ATOM_LNGST_COMMENT, "_WORD_", c.get());
  uint8_t out[LNGST_ITEM_MAX];
  for (auto _ : state) {
    const int n = LngstBuild(c.get(), out, false, nullptr, nullptr);
    CellPtr back(CellNew());
    benchmark::DoNotOptimize(LngstParse(out, n, back.get(), nullptr));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TokenBuildAndParse);

// A sentence of 20 words of 3 syllables of 3 phones: built, counted, freed.
void BM_SentenceTree(benchmark::State& state) {
  for (auto _ : state) {
    DlistPtr d(DlistNew("sentence"));
    for (int w = 0; w < 20; ++w) {
      DlistGotoRoot(d.get());
      DlistAddCell(d.get(), CellNew(), XLINK_AFTER);
      DlistNextBranch(d.get(), XLINK_NEXT);
      DlistGotoChild(d.get());
      for (int s = 0; s < 3; ++s) {
        Cell* c = CellNew();
        CellSetInt(ATOM_STRENGTH, s, c);
        DlistAddCell(d.get(), c, XLINK_AFTER);
        DlistNextBranch(d.get(), XLINK_NEXT);
        DlistGotoChild(d.get());
        for (int p = 0; p < 3; ++p) {
          Cell* ph = CellNew();
          CellSetDouble(ATOM_DURATION, 60.0, ph);
          DlistAddCell(d.get(), ph, XLINK_AFTER);
          DlistNextBranch(d.get(), XLINK_NEXT);
        }
        DlistGotoParent(d.get());
      }
    }
    DlistGotoRoot(d.get());
    benchmark::DoNotOptimize(DlistCountNodes(d.get()));
  }
  state.SetItemsProcessed(state.iterations() * (1 + 20 + 60 + 180));
}
BENCHMARK(BM_SentenceTree);

}  // namespace

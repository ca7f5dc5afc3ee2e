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
  CellPtr c(cell_new());
  for (int k = 0; k < SHARED_ATOM_COUNT; ++k) cell_iset(&kSharedAtoms[k], k, c.get());
  int64_t sum = 0;
  for (auto _ : state)
    for (int k = 0; k < SHARED_ATOM_COUNT; ++k) sum += cell_iget(&kSharedAtoms[k], c.get());
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * SHARED_ATOM_COUNT);
}
BENCHMARK(BM_CellNeighbourLookups);

// Lookups in a scattered order: each one a binary search from the cursor.
void BM_CellScatteredLookups(benchmark::State& state) {
  CellPtr c(cell_new());
  for (int k = 0; k < SHARED_ATOM_COUNT; ++k) cell_iset(&kSharedAtoms[k], k, c.get());
  int64_t sum = 0;
  for (auto _ : state)
    for (int k = 0; k < SHARED_ATOM_COUNT; ++k) sum += cell_iget(&kSharedAtoms[(k * 13) % SHARED_ATOM_COUNT], c.get());
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * SHARED_ATOM_COUNT);
}
BENCHMARK(BM_CellScatteredLookups);

// A tagged, transcribed word: payload built, then parsed into a fresh cell.
void BM_TokenBuildAndParse(benchmark::State& state) {
  SycTraceToStream(nullptr);
  CellPtr c(cell_new());
  cell_pset(ATOM_LNGST_WORD, "pronunciation", c.get());
  cell_pset(ATOM_LNGST_TAG, "NN", c.get());
  cell_pset(ATOM_LNGST_XSC, "p r @ . n uh n . s ii . * ei . sh n", c.get());
  cell_pset(ATOM_LNGST_COMMENT, "_WORD_", c.get());
  uint8_t out[LNGST_ITEM_MAX];
  for (auto _ : state) {
    const int n = lngst_build(c.get(), out, false, nullptr, nullptr);
    CellPtr back(cell_new());
    benchmark::DoNotOptimize(lngst_parse(out, n, back.get(), nullptr));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TokenBuildAndParse);

// A sentence of 20 words of 3 syllables of 3 phones: built, counted, freed.
void BM_SentenceTree(benchmark::State& state) {
  for (auto _ : state) {
    DlistPtr d(dlist_new("sentence"));
    for (int w = 0; w < 20; ++w) {
      dlist_goto_root(d.get());
      dlist_add_cell(d.get(), cell_new(), XLINK_AFTER);
      dlist_next_branch(d.get(), XLINK_NEXT);
      dlist_goto_child(d.get());
      for (int s = 0; s < 3; ++s) {
        cell* c = cell_new();
        cell_iset(ATOM_STRENGTH, s, c);
        dlist_add_cell(d.get(), c, XLINK_AFTER);
        dlist_next_branch(d.get(), XLINK_NEXT);
        dlist_goto_child(d.get());
        for (int p = 0; p < 3; ++p) {
          cell* ph = cell_new();
          cell_fset(ATOM_DURATION, 60.0, ph);
          dlist_add_cell(d.get(), ph, XLINK_AFTER);
          dlist_next_branch(d.get(), XLINK_NEXT);
        }
        dlist_goto_parent(d.get());
      }
    }
    dlist_goto_root(d.get());
    benchmark::DoNotOptimize(dlist_count_nodes(d.get()));
  }
  state.SetItemsProcessed(state.iterations() * (1 + 20 + 60 + 180));
}
BENCHMARK(BM_SentenceTree);

}  // namespace

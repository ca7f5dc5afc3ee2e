// Sentences per second through the prosody's stages 1 to 3 and 1 to 4 (the
// difference is stage 4: connected speech and durations), with the trees
// and the American duration model of the build's data directory.
#include <benchmark/benchmark.h>

#include "kernel/static_data.h"
#include "modules/epro/epro_test_util.h"
#include "modules/epro/epro_tree.h"

namespace {

const char* kSentence =
    "(S (NP the/DT/dh_@ water/NN/w_*_oo_._t_@_r ) (VP was/VBD/w_o_z (ADJP better/JJR/b_*_e_._t_@_r ) "
    "(PP in/IN/i_n (NP the/DT/dh_@ little/JJ/l_*_i_._t_l town/NN/t_*_au_n ) ) (SBAR that/IN/dh_a_t "
    "(S (NP we/PRP/w_ii ) (VP visited/VBD/v_*_i_._z_i_._t_i_d (NP last/JJ/l_*_aa_s_t year/NN/y_*_i_@_r ) ) ) ) "
    ") ./. )";

bool Ready() {
  static const bool ready = [] {
    if (!SycStaticDataStart(nullptr, nullptr, 0, 0)) return false;
    const char* const dirs[3] = {TALIVO_BINARY_DIR "/data", "", ""};
    return EproTreesLoad(dirs);
  }();
  return ready;
}

void Stages(benchmark::State& state) {
  const EproModel* model = nullptr;
  if (!Ready() || EproModelLoad(TALIVO_BINARY_DIR "/data/american_duration.mdl", &model) != 1) {
    state.SkipWithError("no trees or duration model in the build's data directory");
    return;
  }
  epro_test::Harness h;
  h.st()->model = model;
  const int last = static_cast<int>(state.range(0));
  for (auto _ : state) {
    h.Stock(kSentence);
    h.Stages(last);
    EproClearSentence(h.st());
  }
  state.SetItemsProcessed(state.iterations());  // sentences
}
BENCHMARK(Stages)->Arg(3)->Arg(4);

}  // namespace

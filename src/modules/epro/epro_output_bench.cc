// Sentences per second through the whole prosody (stages 1 to 6 and the
// emission of the phones) with the trees, the American duration model and
// the pitch target tree of the build's data directory; beside it stages 1
// to 4, so that the difference is the pitch, the allophones and the output.
#include <benchmark/benchmark.h>

#include "kernel/static_data.h"
#include "kernel/trace.h"
#include "modules/epro/epro_f0tree.h"
#include "modules/epro/epro_test_util.h"
#include "modules/epro/epro_tree.h"

namespace {

const char* kSentence =
    "(S (NP the/DT/dh_@ water/NN/w_*_oo_._t_@_r ) (VP was/VBD/w_o_z (ADJP better/JJR/b_*_e_._t_@_r ) "
    "(PP in/IN/i_n (NP the/DT/dh_@ little/JJ/l_*_i_._t_l town/NN/t_*_au_n ) ) (SBAR that/IN/dh_a_t "
    "(S (NP we/PRP/w_ii ) (VP visited/VBD/v_*_i_._z_i_._t_i_d (NP last/JJ/l_*_aa_s_t year/NN/y_*_i_@_r ) ) ) ) "
    ") ./. )";

void Prosody(benchmark::State& state) {
  static const bool ready = [] {
    SycTraceToStream(std::fopen("/dev/null", "w"));
    if (!SycStaticDataStart(nullptr, nullptr, 0, 0)) return false;
    const char* const dirs[3] = {TALIVO_BINARY_DIR "/data", "", ""};
    return EproTreesLoad(dirs) && EproF0TreeLoad(dirs);
  }();
  const EproModel* model = nullptr;
  if (!ready || EproModelLoad(TALIVO_BINARY_DIR "/data/american_duration.mdl", &model) != 1) {
    state.SkipWithError("no trees or duration model in the build's data directory");
    return;
  }
  epro_test::Harness h;
  h.st()->model = model;
  const bool all = state.range(0) == 6;
  long items = 0;
  for (auto _ : state) {
    h.Stock(kSentence);
    h.Stages(all ? 6 : 4);
    if (all) {
      XlinkMove(h.st()->phonemes->root, XLINK_HEAD);
      do EproEmit(h.st());
      while (h.st()->process_now);
      items += static_cast<long>(h.Run().size());
    } else {
      EproClearSentence(h.st());
    }
  }
  state.SetItemsProcessed(state.iterations());  // sentences
  state.counters["items/sentence"] = static_cast<double>(items) / static_cast<double>(state.iterations());
}
BENCHMARK(Prosody)->Arg(4)->Arg(6);

}  // namespace

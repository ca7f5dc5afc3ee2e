// Stages 1 to 3 (structure, phrasing, accents) of the prosody module on
// sentences of the test harness's form, one core: sentences per second.
#include <benchmark/benchmark.h>

#include <string>

#include "kernel/static_data.h"
#include "kernel/trace.h"
#include "modules/epro/epro_test_util.h"
#include "modules/epro/epro_tree.h"

namespace {

// Fourteen words with brackets, a comma and a subordinate clause.
constexpr const char* kSentence =
    "(S (SBAR when/WRB/w_e_n (S (NP the/DT/dh_@ old/JJ/ou_l_d train/NN/t_r_*_ei_n ) (VP arrived/VBD/@_._r_*_ai_v_d"
    " (PP at/IN/a_t (NP the/DT/dh_@ station/NN/s_t_*_ei_._sh_@_n ) ) ) ) ) ,/, (NP everyone/NN/e_v_._r_ii_._w_uh_n )"
    " (VP hurried/VBD/h_*_uh_._r_ii_d (PP towards/IN/t_@_._w_*_oo_d_z (NP the/DT/dh_@ doors/NNS/d_*_oo_z ) ) ) ./. )";

bool Ready() {
  static const bool ready = [] {
    SycTraceToStream(std::fopen("/dev/null", "w"));
    SycStaticDataStart(nullptr, nullptr, 0, 0);
    const char* const dirs[3] = {TALIVO_SOURCE_DIR "/data", "", ""};
    return EproTreesLoad(dirs);
  }();
  return ready;
}

void StagesOneToThree(benchmark::State& state) {
  if (!Ready()) {
    state.SkipWithError("trees not loaded");
    return;
  }
  epro_test::Harness h;
  std::string sentence;
  for (int k = 0; k < state.range(0); ++k) sentence += kSentence + std::string(" ");
  for (auto _ : state) {
    h.Stock(sentence);
    h.Stages(3);
    EproClearSentence(h.st());
  }
  state.counters["sentences/s"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(StagesOneToThree)->Arg(1)->Arg(10)->Arg(40);

}  // namespace

// Any channel description gives either a record whose tasks all name
// modules of the table, or the refusal.
#include <array>

#include "appl/channel.h"
#include "appl/fuzz_support.h"
#include "kernel/voice_names.h"

namespace {
// The engine's module names, several followed by version text; the loader reads its names from
// this table, so they are given as the engine has them.
constexpr const char* kNames[] = {"wininput", "predoc", "ini", "abrev", "except",
                                  "appr\t1.0.5 26/11/96 (apparieur psolav1)",
                                  "rgl 1.0.3 16/04/97 (regulateur psolav1)",
                                  "tds 1.0.3 24/02/97 (trait. psola - psolav1)", "waveout",
                                  "enlp   2.0     21/04/98 (parser - english)",
                                  "epro\t2.0\t21/04/98 (prosody - english)",
                                  "etag   2.0     21/04/98 (tagger - english)",
                                  "exsc\t2.0     21/04/98 (transcriber - english)",
                                  "etkz   1.0     02/02/99 pre-processing - english us)", "null"};
// Must equal the number of entries in kNames, since both the array size and the count passed to
// the loader come from it.
constexpr int kCount = 15;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = SycFuzzFile(data, size, "canaux.dsc");
  // The voices are set before the load, so that vox lines are resolved against these three names.
  SycVoiceNamesSet({"kal", "ann", "bob"});
  std::array<SycModule, kCount> modules{};
  for (int i = 0; i < kCount; ++i) modules[i].name = kNames[i];
  // A process name picked by the input's first byte, to reach the sections.
  const char* process = size > 0 && data[0] == 'P' ? "one" : nullptr;
  // A null process takes the description's first section.
  const SycChannelDesc* d = SycLoadChannelDesc(process, path.c_str(), modules.data(), kCount);
  if (d != nullptr) {
    for (const SycSetSpec& s : d->sets) {
      const SycChannelSpec& c = s.channel;
      // Each trap turns a broken rule into a crash the fuzzer reports: every set holds 1 to
      // MAX_SYC_TASK tasks, each task is an index into the table marked as used, and scheduling is
      // either a code from SYC_SCHED_PASSED up or a period between SYC_PERIOD_MIN and
      // SYC_PERIOD_MAX.
      if (c.task_count < 1 || c.task_count > MAX_SYC_TASK) __builtin_trap();
      for (int t = 0; t < c.task_count; ++t)
        if (c.tasks[t] < 0 || c.tasks[t] >= kCount || !d->module_used[c.tasks[t]])
          __builtin_trap();
      if (s.scheduling < SYC_SCHED_PASSED ||
          (s.scheduling > 0 && (s.scheduling < SYC_PERIOD_MIN || s.scheduling > SYC_PERIOD_MAX)))
        __builtin_trap();
      // Both texts are resolved on every run, so a bad handle from the input reaches memory here.
      SycChannelText(c.line_name);
      SycChannelText(c.params);
    }
  }
  // Frees what the load kept for module versions, so that it does not pile up over runs.
  SycModuleVersionsFree();
  return 0;
}

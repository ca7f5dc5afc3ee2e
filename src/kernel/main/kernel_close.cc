// The close phase, and the release after a failed start: tasks closed from
// the output set back to the input set, streams closed, modules released
// from the last to the first, static data released.
#include "appl/channel.h"
#include "appl/resource.h"
#include "appl/voice.h"
#include "kernel/main/kernel_state.h"
#include "kernel/static_data.h"
#include "kernel/stream.h"
#include "kernel/trace.h"

void SykClose(SycKernelRun* run, bool initialised) {
  SycKernel* k = run->k;
  if (initialised) {
    SycTrace(SYC_TRACE_FONCTION, "CLOSE TASK\n\n");
    for (int set = SYC_SETS - 1; set >= 0; --set)
      for (int p = k->sets[set].task_count - 1; p >= 0; --p) {
        SycTask* t = k->sets[set].tasks[p];
        if (t->module && t->module->close) t->module->close(t);
      }
  } else {
    // A failed start: the tasks initialised before the failure give back
    // what their init entries took.
    for (auto it = run->initialised.rbegin(); it != run->initialised.rend(); ++it)
      if ((*it)->module && (*it)->module->close) (*it)->module->close(*it);
  }
  run->initialised.clear();
  // Every end is closed: a rotating buffer is freed once both of its ends
  // are, together with the payloads still in it.
  for (auto& t : run->tasks) {
    SykCloseIn(t.get());
    SykCloseOut(t.get());
  }
  run->tasks.clear();
  for (auto& s : k->sets) s = SycSetRecord{};

  if (initialised) {
    SycTrace(SYC_TRACE_FONCTION, "CLOSE MODULE\n\n");
    for (int m = k->module_count - 1; m >= 0; --m)
      if (k->modules[m].release) k->modules[m].release(m);
  } else {
    for (auto it = run->loaded.rbegin(); it != run->loaded.rend(); ++it)
      if (k->modules[*it].release) k->modules[*it].release(*it);
  }
  run->loaded.clear();
  SycModuleVersionsFree();
  if (run->static_started) {
    SycResourcesForget();
    SycVoicesForget();
    SycStaticDataRelease(SYC_AREA_INIT);
    SycStaticDataRelease(SYC_AREA_EXEC);
    SycStaticDataReset();
    run->static_started = false;
  }
  if (initialised) SycTrace(SYC_TRACE_FONCTION, "%s terminated.\n", k->options.trace_name.c_str());
  k->running = false;
  k->pause = 0;
  k->saving_run = false;
}

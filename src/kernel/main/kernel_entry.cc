/*
 * Runs the kernel's phases against one run record that lasts between calls, so initialisation,
 * execution and close can come in separate calls. A failed initialisation releases what it took,
 * closes the trace and returns 1.
 */
#include "kernel/main/kernel_main.h"

#include "kernel/main/kernel_state.h"
#include "kernel/trace.h"

namespace {
SycKernelRun& Run() {
  static SycKernelRun run;
  return run;
}
}  // namespace

void SycKernelSetModules(SycModule* modules, int count) {
  SycKernel* k = SycKernelGet();
  k->modules = modules;
  k->module_count = count;
}

int SycKernelEntry(int argc, char** argv, void* data, int phases, bool threaded) {
  SycKernelRun& run = Run();
  SycKernel* k = SycKernelGet();
  run.k = k;
  if (phases & SYK_PHASE_INIT) {
    // Clears what a previous run left, so a later close releases only this run's tasks and
    // modules.
    run.tasks.clear();
    run.loaded.clear();
    run.initialised.clear();
    run.static_started = false;
    run.lost_stream = false;
    k->hooks.client = data;
    k->threaded = threaded;
    if (!SykInitialise(&run, argc, argv)) {
      SykClose(&run, false);
      SycTraceClose();
      return 1;
    }
  }
  if (phases & SYK_PHASE_EXEC) SykExecute(&run);
  if (phases & SYK_PHASE_CLOSE) {
    SykClose(&run, true);
    SycTraceClose();
  }
  return 0;
}

// Set during execution and reset at initialisation.
bool SycKernelLostStream() { return Run().lost_stream; }

// The execution phase: the loop that runs the task sets until the master
// stops it, or the image saving of a saving run.
#include <unistd.h>

#include <string>

#include "kernel/main/kernel_state.h"
#include "kernel/master.h"
#include "kernel/static_data.h"
#include "kernel/syk.h"
#include "kernel/trace.h"

namespace {

// The set to run next: round robin over the sets the loop runs, starting
// after the one chosen last; -1 while paused or when none is active.
int ChooseSet(SycKernel* k) {
  if (k->pause) return -1;
  for (int i = 1; i <= SYC_SETS; ++i) {
    const int set = (k->round_robin + i) % SYC_SETS;
    const SycSetRecord& s = k->sets[set];
    if (s.scheduling == SYC_SCHED_STANDARD && s.active > 0) return set;
  }
  return -1;
}

}  // namespace

void SykExecute(SycKernelRun* run) {
  SycKernel* k = run->k;
  const SycOptions& o = k->options;
  const char* name = o.trace_name.c_str();
  if (k->saving_run) {
    const std::string save = o.save_name.empty() ? o.trace_name + ".dat" : o.save_name;
    if (!SycStaticDataSave(save.c_str()))
      SycTrace(SYC_TRACE_FATALE, "%s aborted,impossible  data static saving.\n", name);
    return;
  }
  SycTrace(SYC_TRACE_FONCTION, "%s : EXECUTION\n", name);
  if (!SycMasterConnect(k)) {
    SycTrace(SYC_TRACE_FATALE, "connection au SycMaster impossible: %s aborte.\n", name);
    return;
  }
  SycElapsedStart();
  const int64_t now = SykNowMs();
  k->last_tick_ms = now;
  if (k->polling && (k->tick_ms <= 0 || k->tick_ms > 200)) k->tick_ms = 200;
  for (auto& s : k->sets)
    if (s.scheduling > 0) s.next_run_ms = now + s.scheduling;
  k->timers_enabled = true;
  SycTrace(SYC_TRACE_FONCTION, "EXECUTION\n\n");

  k->running = true;
  while (k->running) {
    const int set = ChooseSet(k);
    bool idle = set < 0;
    if (set >= 0) {
      k->round_robin = set;
      const int r = SykRunSet(k, set);
      if (r >= SYC_STATUS_FAILED) run->lost_stream = true;
      const SycSetRecord& s = k->sets[set];
      idle = r == 0 && s.task_count > 0 && s.tasks[0]->input_empty;
    }
    if (idle) {
      if (k->polling || k->periodic_sets || k->msgs_pending) SykGo(nullptr);
      // Nothing to run (paused, or every set stopped and the master not yet
      // done with it): wait a little rather than spin, unless the master has
      // just ended the run.
      if (set < 0 && k->running) usleep(1000);
    }
  }
  // Disconnecting also closes the master channels given by /a and /u.
  SycMasterDisconnect(k);
}

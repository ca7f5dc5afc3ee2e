/*
 * Runs sets of tasks held in the one process-wide kernel record and turns their results into state
 * changes. SykRunSet starts a set by calling the go entry of its first task's module, then hands a
 * non-zero result to SetResult. SetResult decides whether the set is reported ended, whether every
 * set is stopped, and whether a lost-stream error is traced. SykRunPeriodic runs the sets that
 * have a positive period in milliseconds, measured on a steady clock. A set is deactivated by
 * negating its positive active value, which keeps the magnitude.
 */
#include <chrono>

#include "kernel/kernel.h"
#include "kernel/master.h"
#include "kernel/trace.h"

namespace {

// Handles a set's non-zero result.
void SetResult(SycKernel* k, int set, int r) {
  if (r == 0) return;
  SycSetRecord& s = k->sets[set];
  // The result splits into its low four bits and the rest counted in sixteens: for example 0x23 is
  // traced as 3 + 2*16.
  if (SycTraceLevel() >= 2)
    SycTrace(SYC_TRACE_PLAIN, "<<< x%x= x%x+(x%x*x%x)\n", static_cast<unsigned>(r),
             static_cast<unsigned>(r & 15), static_cast<unsigned>(r >> 4), 16u);
  // Only a set whose active value is 2, or a result of 16 or more, is ended here. Any other
  // non-zero result only deactivates the set below.
  if (s.active == 2 || r >= 16) {
    // Result 1 is not reported as an end while role 1 has no set.
    if (!(r == 1 && k->roles[1].set < 0)) SykSetEnded(k, set, r);
    // Every result except 1 stops all sets, this one included.
    if (r != 1) SykStopAllSets(k);
    if (r >= 16)
      SycTrace(SYC_TRACE_PERTE, "Perte de flux sur erreur x%x= x%x+(x%x*x%x)\n",
               static_cast<unsigned>(r), static_cast<unsigned>(r & 15),
               static_cast<unsigned>(r >> 4), 16u);
  }
  // After a non-zero result the set is always left inactive, whichever branch ran.
  if (s.active > 0) s.active = -s.active;
}

}  // namespace

SycKernel* SycKernelGet() {
  static SycKernel kernel;
  return &kernel;
}

SycTask* SykTaskAt(int set, int position) {
  SycKernel* k = SycKernelGet();
  if (set < 0 || set >= SYC_SETS || position < 0 || position >= k->sets[set].task_count)
    return nullptr;
  return k->sets[set].tasks[position];
}

int64_t SykNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int SykRunSet(SycKernel* k, int set) {
  SycSetRecord& s = k->sets[set];
  if (s.task_count == 0) return 0;
  SycTask* first = s.tasks[0];
  first->steps = 0;
  if (SycTraceLevel() == 1) SycTrace(SYC_TRACE_PLAIN, ">>>\n");
  // A task without a module or go entry counts as result 0, which SetResult ignores.
  const int r = first->module && first->module->go ? first->module->go(first) : 0;
  SetResult(k, set, r);
  return r;
}

void SykRunPeriodic(SycKernel* k) {
  const int64_t now = SykNowMs();
  for (int set = 0; set < SYC_SETS; ++set) {
    SycSetRecord& s = k->sets[set];
    // A set stopped by an earlier set in this same loop has a negative active value by now and is
    // skipped.
    if (s.active <= 0 || s.scheduling <= 0 || now < s.next_run_ms) continue;
    // The next run is due one period after this check, not after the previous due time.
    s.next_run_ms = now + s.scheduling;
    SykRunSet(k, set);
  }
}

void SykStopAllSets(SycKernel* k) {
  for (auto& s : k->sets)
    if (s.active > 0) s.active = -s.active;
}

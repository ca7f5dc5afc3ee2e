/*
 * Runs one scheduling step of a task. SykGo first serves the kernel-wide work (message pump, audio
 * poll, master messages, periodic sets), resets the task's counters on its first step, then picks
 * a decision with Decide. The decision comes from the task's mode, its quotas and the counters
 * that the put, end, flush and starve calls keep. SykPass runs the downstream task and starts a
 * new pass. SykEnd puts a SYC_FIN and makes room for one more pass. SykNextKept reads an item and
 * turns any pending payload into a kept block.
 */
#include "kernel/syk.h"

#include "kernel/kernel.h"
#include "kernel/master.h"
#include "kernel/module.h"
#include "kernel/stream.h"
#include "kernel/trace.h"

namespace {

// Indexed by the task's set; " in" is padded to the width of the other two names so trace columns
// line up.
const char* const kSets[] = {" in", "syn", "out"};
const char* SetName(int set) { return set >= 0 && set < SYC_SETS ? kSets[set] : "???"; }

// A negative quota means no limit; otherwise the quota is reached once the count equals it.
bool StepQuotaReached(const SycTask* t) { return t->step_quota >= 0 && t->steps >= t->step_quota; }
bool PassQuotaReached(const SycTask* t) { return t->pass_quota >= 0 && t->passes >= t->pass_quota; }

// The mode detail's own decision: 0 normally; a detail of 2 makes the task
// starved and ends its pass.
int Detail(SycTask* t) {
  if (t->mode_detail == SYK_PASS) {
    t->starved = 1;
    t->free_run = 0;
    t->mode = 0;
    return SYK_PASS;
  }
  return t->mode_detail;
}

// A failed status or a raised pause flag always pauses. Mode 0 checks its pause reasons in order,
// mode 1 passes once and falls back to mode 0, and mode 2 allows a single pass. For example, in
// mode 0 with the step quota reached and nothing put: a flush gives PASS, no end gives PAUSE, and
// an end with no flush reaches the final PASS.
int Decide(SycTask* t) {
  if (t->status != 0 || (t->pause_flag && *t->pause_flag)) return SYK_PAUSE;
  const bool put = t->items_put > 0, flush = t->flushes > 0, ended = t->ends > 0;
  switch (t->mode) {
    case 0:
      if (t->free_run) return Detail(t);
      // SykEnd sets passes to 0, so an ended task gets one more pass before this pause applies.
      if (ended && t->passes > 0) return SYK_PAUSE;
      if (t->starved && !put && !flush) return SYK_PAUSE;
      if (PassQuotaReached(t) && !put && !flush && !ended) return SYK_PAUSE;
      if (StepQuotaReached(t) && !put) {
        if (flush) return SYK_PASS;
        if (!ended) return SYK_PAUSE;
      }
      if (!flush && !ended && !t->starved && !StepQuotaReached(t) && !PassQuotaReached(t))
        return Detail(t);
      return SYK_PASS;
    case 1:
      if (t->free_run && t->mode_detail != SYK_PAUSE) return Detail(t);
      if (flush || ended || t->starved || StepQuotaReached(t) || PassQuotaReached(t) ||
          t->mode_detail == SYK_PAUSE) {
        t->mode = 0;
        return SYK_PASS;
      }
      return Detail(t);
    case 2:
      // Mode 2 is the mode a producer is set to at high water in a rotating buffer. It allows one
      // pass since the task was last run from upstream, then pauses.
      return t->passes == 0 ? SYK_PASS : SYK_PAUSE;
    default:
      return SYK_PAUSE;
  }
}

// The global part: window messages, audio, ticks, master messages and
// periodic sets.
void Global(SycKernel* k) {
  if (k->hooks.pump_message && !k->threaded) k->hooks.pump_message();
  if (k->hooks.audio_poll) k->hooks.audio_poll();
  // timers_enabled is cleared while master messages and periodic sets run. A nested call from them
  // therefore does the hooks and returns here.
  if (!k->timers_enabled || !(k->polling || k->periodic_sets || k->msgs_pending)) return;
  const int64_t now = SykNowMs();
  // A tick is due only when strictly more than tick_ms has passed: with tick_ms 100 and the last
  // tick at 1000, a time of 1100 is not due but 1101 is.
  if ((k->polling || k->periodic_sets) && now - k->last_tick_ms > k->tick_ms) {
    k->last_tick_ms = now;
    if (k->polling) k->msgs_pending = true;
    if (k->periodic_sets) k->periodic_due = true;
  }
  k->timers_enabled = false;
  // Serving the master can set msgs_pending again, so the loop runs until no request is left.
  while (k->msgs_pending) {
    k->msgs_pending = false;
    SykServeMaster(k);
  }
  if (k->periodic_due) {
    k->periodic_due = false;
    SykRunPeriodic(k);
  }
  k->timers_enabled = true;
}

}  // namespace

const char* SykDecisionLabel(int decision) {
  static const char* const kLabels[] = {"STANDARD",  "CONTINUE",  "PASS",      "PAUSE",     "REPETITION",
                                        "SAUT",      "RAPIDE_AV", "RAPIDE_AR", "EPELLATION"};
  return decision >= 0 && decision <= SYK_EPELLATION ? kLabels[decision] : "MODE INCONNU";
}

void SykServeMasterSoon() {
  SycKernel* k = SycKernelGet();
  if (k->master) k->msgs_pending = true;
}

// Returns 0 after the global part when there is no task. The counters are reset only on a first
// step (steps 0), and a task runs freely when both quotas are -1. The decision is traced only when
// the task differs from the last one traced.
int SykGo(SycTask* t) {
  SycKernel* k = SycKernelGet();
  Global(k);
  if (!t) return 0;
  const bool first = t->steps == 0;
  if (first) {
    t->items_read = 0;
    t->passes = 0;
    t->flushes = 0;
    t->starved = 0;
    t->ends = 0;
    t->input_empty = 0;
    t->status = 0;
    t->free_run = t->step_quota == -1 && t->pass_quota == -1;
  }
  const int decision = Decide(t);
  const int level = SycTraceLevel();
  if ((first ? level >= 3 : level >= 4) && k->last_traced != t) {
    k->last_traced = t;
    SycTrace(SYC_TRACE_PLAIN, "%s\n", SykDecisionLabel(decision));
  }
  ++t->steps;
  return decision;
}

// Returns true when the caller should stop and return *status. After a pass, or after ending a
// task on an unknown decision with value 48, the caller goes on.
bool SykOtherDecision(SycTask* t, int decision, int* status) {
  switch (decision) {
    case SYK_PASS:
      SykPass(t);
      return false;
    case SYK_PAUSE:
      *status = SykStatus(t);
      return true;
    default:
      SYC_REPORT(SYC_TRACE_PERTE, t, "Unknown SykGo return value \n");
      SykEnd(t, 48);
      return false;
  }
}

void SykPass(SycTask* t) {
  // Setting the downstream task's steps to 0 makes its next SykGo a first step. Its return value
  // is added to this task's status.
  if (t->status < SYC_STATUS_FAILED && t->downstream && t->downstream_go) {
    SycTask* d = t->downstream;
    if (SycTraceLevel() >= 3)
      SycTrace(SYC_TRACE_PLAIN, "-> %10s:%s[%d][%d]\n", d->module_name, SetName(d->set), d->channel,
               d->position);
    d->steps = 0;
    t->status += t->downstream_go(d);
  }
  t->items_put = 0;
  t->flushes = 0;
  ++t->passes;
}

// A failed task only accumulates the value. Otherwise the SYC_FIN goes downstream, and the status
// takes the value only when there is no downstream task.
void SykEnd(SycTask* t, int value) {
  if (t->status >= SYC_STATUS_FAILED) {
    t->status += value;
    return;
  }
  ++t->ends;
  t->free_run = 0;
  SycItem fin = SycImmediate(SYC_FIN, static_cast<uint32_t>(value));
  SycPut(t, &fin);
  t->passes = 0;
  if (!t->downstream) t->status += value;
}

void SykStarved(SycTask* t) {
  t->free_run = 0;
  t->starved = 1;
}

void SykFlushed(SycTask* t) {
  t->free_run = 0;
  ++t->flushes;
}

int SykStatus(SycTask* t) {
  SycKernel* k = SycKernelGet();
  if (SycTraceLevel() >= 3 && k->last_traced != t) {
    k->last_traced = t;
    SycTrace(SYC_TRACE_PLAIN, "<- x%x\n", static_cast<unsigned>(t->status));
  }
  return t->status;
}

const char* SykInterruptLabel(int code) {
  return code == SYC_INT_RESET ? "SYC_INT_RESET" : code == SYC_INT_CLEAR ? "SYC_INT_CLEAR" : "non traitee";
}

// Returns true for an item with no payload, with data already present, or whose payload Keep
// fetched; SYC_NULL marks the task starved.
bool SykNextKept(SycTask* t, SycItem* item) {
  *item = SycNext(t);
  if (item->code == SYC_NULL) {
    SykStarved(t);
    return false;
  }
  return item->length == 0 || item->data || SycKeep(t, item) > 0;
}

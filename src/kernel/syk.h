// Scheduling operations that every module's processing entry calls. A
// module's go entry is a loop around SykGo, SykLoop below:
//
//   int Go(SycTask* task) {
//     return SykLoop(task, [&] {
//       SycItem it;
//       if (!SykNextKept(task, &it)) return;
//       process it (SykEnd with a SYC_FIN's value, SykFlushed after passing
//       on SYC_FLUSH or SYC_NIP);
//     });
//   }
#pragma once

#include "kernel/item.h"
#include "kernel/task.h"

enum : int {
  SYK_STANDARD = 0,
  SYK_CONTINUE = 1,
  SYK_PASS = 2,
  SYK_PAUSE = 3,
  SYK_REPETITION = 4,
  SYK_SAUT = 5,
  SYK_RAPIDE_AV = 6,
  SYK_RAPIDE_AR = 7,
  SYK_EPELLATION = 8,
};

// Serves timers, master messages and audio polling, then decides what the
// task does next. Without a task only the global part runs (result 0).
int SykGo(SycTask* task);
// Asks for the master to be served at the next SykGo rather than at the next
// tick: an engine with nothing to do takes its queued commands at once (and
// learns that there are none) instead of spinning until the tick.
void SykServeMasterSoon();
// Ends a pass: runs the downstream task when there is one.
void SykPass(SycTask* task);
// Ends the task's stream with a SYC_FIN of the value.
void SykEnd(SycTask* task, int value);
void SykStarved(SycTask* task);
void SykFlushed(SycTask* task);
int SykStatus(SycTask* task);
// The decisions other than SYK_STANDARD, handled alike by every go loop: a
// pass runs SykPass, a pause gives the task's status (true: go returns
// *status), any other value is reported and ends the stream with 48.
bool SykOtherDecision(SycTask* task, int decision, int* status);
// Trace label of a decision.
const char* SykDecisionLabel(int decision);
// Trace label of an interrupt code: "SYC_INT_RESET", "SYC_INT_CLEAR", or
// "non traitee" for the others.
const char* SykInterruptLabel(int code);

// The go loop: runs step() on every SYK_STANDARD decision and handles the
// others with SykOtherDecision; returns the task's status when it pauses.
template <class Step>
int SykLoop(SycTask* task, Step&& step) {
  for (int status;;) {
    const int decision = SykGo(task);
    if (decision == SYK_STANDARD)
      step();
    else if (SykOtherDecision(task, decision, &status))
      return status;
  }
}

// The go loop of a module over its task state, which is missing when its
// init failed: step(*state) runs on every standard decision. Without state,
// the first form returns the task's status at once, the second ends the
// stream with error_end at every standard decision.
template <class State, class Step>
int SykLoopWith(SycTask* task, State* state, Step&& step) {
  if (!state) return SykStatus(task);
  return SykLoop(task, [&] { step(*state); });
}
template <class State, class Step>
int SykLoopWith(SycTask* task, State* state, int error_end, Step&& step) {
  return SykLoop(task, [&] {
    if (state)
      step(*state);
    else
      SykEnd(task, error_end);
  });
}

// Reads the next item with its payload, if any, kept in a kernel block.
// False when there is none (SYC_NULL: the task is marked starved) or the
// payload could not be kept (the stream has failed).
bool SykNextKept(SycTask* task, SycItem* item);

// Scheduling operations that every module's processing entry calls. A
// module's go entry is a loop around SykGo:
//
//   for (;;) switch (SykGo(task)) {
//     case SYK_STANDARD: read an item with SycNext and process it
//       (SykStarved on SYC_NULL, SykEnd with a SYC_FIN's value, SykFlushed
//       after passing on SYC_FLUSH or SYC_NIP); break;
//     case SYK_PASS: SykPass(task); break;
//     case SYK_PAUSE: return SykStatus(task);
//     default: report "Unknown SykGo return value \n" and SykEnd(task, 48);
//   }
#pragma once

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
// Ends a pass: runs the downstream task when there is one.
void SykPass(SycTask* task);
// Ends the task's stream with a SYC_FIN of the value.
void SykEnd(SycTask* task, int value);
void SykStarved(SycTask* task);
void SykFlushed(SycTask* task);
int SykStatus(SycTask* task);
// Trace label of a decision.
const char* SykDecisionLabel(int decision);

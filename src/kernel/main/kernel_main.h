// The kernel entry: initialisation, execution and close of the engine's
// pipeline, driven by the kernel's command line and description files.
#pragma once

#include "kernel/module.h"

enum : int {
  SYK_PHASE_INIT = 1,
  SYK_PHASE_EXEC = 2,
  SYK_PHASE_CLOSE = 4,
};

// The compiled-in module table the kernel builds its tasks from; the last
// entry is the "null" pseudo-module. Set before the first entry call.
void SycKernelSetModules(SycModule* modules, int count);

// Runs the phases given. data is the client window, kept for the engine's
// operations; threaded says that another thread owns the window messages.
// Returns 1 when initialisation failed (the trace is then closed), else 0.
int SycKernelEntry(int argc, char** argv, void* data, int phases, bool threaded);

// True when a set was lost on an error (a result of 16 or more) during the
// last execution.
bool SycKernelLostStream();

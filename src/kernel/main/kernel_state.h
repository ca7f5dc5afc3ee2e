// What the kernel entry keeps between its phases: the tasks it built and
// the modules it loaded, so that a failed start or the close releases them.
#pragma once

#include <memory>
#include <vector>

#include "kernel/kernel.h"

struct SycKernelRun {
  SycKernel* k = nullptr;
  std::vector<std::unique_ptr<SycTask>> tasks;
  std::vector<int> loaded;  // modules whose load entry succeeded, in order
  std::vector<SycTask*> initialised;  // tasks whose init entry succeeded, in order
  bool static_started = false;
  bool lost_stream = false;
};

// Phase 1; false after the level-5 report of the failed step.
bool SykInitialise(SycKernelRun* run, int argc, char** argv);
// Phase 2: the execution loop (or the image saving of a saving run).
void SykExecute(SycKernelRun* run);
// Phase 4, and the release after a failed start.
void SykClose(SycKernelRun* run, bool initialised);

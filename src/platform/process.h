// Process queries: whether a process is still running, and how a child of
// ours ended.
#pragma once

#include <sys/types.h>

#include <cstdint>

// Whether a process with this id exists and has not ended (a process that
// has ended but was not yet collected by its parent counts as ended). A
// process of another user counts as running.
bool PlatProcessRunning(pid_t pid);

// A process held open by a handle, which keeps naming the same process even
// after its id is given to a new one.
struct PlatProcess {
  int pidfd = -1;
  pid_t pid = 0;
  PlatProcess() = default;
  ~PlatProcess();
  PlatProcess(const PlatProcess&) = delete;
  PlatProcess& operator=(const PlatProcess&) = delete;
};

// Opens the process for state queries. Returns 0, or ESRCH when no such
// process runs, or the error number.
int PlatProcessOpen(PlatProcess* p, pid_t pid);
void PlatProcessClose(PlatProcess* p);
// Whether the opened process is still running (false for a closed record).
bool PlatProcessIsRunning(const PlatProcess& p);
// Waits up to `timeout_ms` for the opened process to end; true when it has
// (or the record is closed).
bool PlatProcessWaitEnd(const PlatProcess& p, int64_t timeout_ms);

enum PlatExitKind {
  kPlatStillRunning = 0,
  kPlatExited = 1,    // ended by exit; code holds the exit status
  kPlatKilled = 2,    // ended by a signal; code holds the signal number
  kPlatNotChild = 3,  // not a child of this process (or already collected)
};

struct PlatExit {
  PlatExitKind kind = kPlatNotChild;
  int code = 0;
};

// How a child process stands, without collecting it: the question can be
// asked again. PlatChildCollect collects an ended child (and returns its
// state once).
PlatExit PlatChildState(pid_t pid);
PlatExit PlatChildCollect(pid_t pid);

/*
 * Tells whether a process runs, either by id through kill and /proc or through a pidfd that stays
 * bound to one process. It also reports how a child ended, through waitid. PlatChildState passes
 * WNOWAIT so the child can still be collected later, while PlatChildCollect reaps it. WNOHANG is
 * always set, so neither call blocks.
 */
#include "platform/process.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The state letter of /proc/<pid>/stat, or 0 when it cannot be read.
char StateLetter(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return 0;
  char buf[512];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  // The command name is in parentheses and may itself hold ") ": the state
  // follows the last one.
  char* close_paren = std::strrchr(buf, ')');
  // When the last ')' is not followed by a blank, as in text cut short, the state is unknown and 0
  // is returned.
  if (close_paren == nullptr || close_paren[1] != ' ') return 0;
  return close_paren[2];
}

PlatExit FromInfo(const siginfo_t& info) {
  PlatExit e;
  // With WNOHANG, waitid leaves si_pid at 0 for a child that has not ended. The memset in Wait
  // makes that zero reliable.
  if (info.si_pid == 0) {
    e.kind = kPlatStillRunning;
  } else if (info.si_code == CLD_EXITED) {
    e.kind = kPlatExited;
    e.code = info.si_status;
  } else {
    e.kind = kPlatKilled;
    e.code = info.si_status;
  }
  return e;
}

PlatExit Wait(pid_t pid, int flags) {
  if (pid <= 0) return PlatExit{};
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  int r;
  do {
    r = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | flags);
  } while (r != 0 && errno == EINTR);
  if (r != 0) return PlatExit{};  // ECHILD: not ours, or already collected
  return FromInfo(info);
}

}  // namespace

bool PlatProcessRunning(pid_t pid) {
  if (pid <= 0) return false;
  // EPERM means the process exists under another user, so it counts as running. Only a zombie
  // ('Z') or dead ('X') state counts as ended; an unreadable stat gives 0, which counts as
  // running.
  if (kill(pid, 0) != 0 && errno != EPERM) return false;
  char state = StateLetter(pid);
  return state != 'Z' && state != 'X';
}

PlatProcess::~PlatProcess() { PlatProcessClose(this); }

int PlatProcessOpen(PlatProcess* p, pid_t pid) {
  PlatProcessClose(p);
  if (pid <= 0) return ESRCH;
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno;
  p->pidfd = fd;
  p->pid = pid;
  return 0;
}

void PlatProcessClose(PlatProcess* p) {
  if (p->pidfd >= 0) close(p->pidfd);
  p->pidfd = -1;
  p->pid = 0;
}

bool PlatProcessIsRunning(const PlatProcess& p) { return p.pidfd >= 0 && !PlatProcessWaitEnd(p, 0); }

bool PlatProcessWaitEnd(const PlatProcess& p, int64_t timeout_ms) {
  if (p.pidfd < 0) return true;
  // The handle becomes readable when the process ends.
  pollfd f{p.pidfd, POLLIN, 0};
  // A negative timeout becomes a single check, and the wait is capped at 3600000 ms (one hour) so
  // the value fits poll's int.
  const int timeout = static_cast<int>(timeout_ms < 0 ? 0 : timeout_ms > 3600000 ? 3600000 : timeout_ms);
  int r;
  do {
    r = poll(&f, 1, timeout);
  } while (r < 0 && errno == EINTR);
  // Only a timeout (0) means still running; a ready descriptor or any other error counts as ended.
  return r != 0;
}

PlatExit PlatChildState(pid_t pid) { return Wait(pid, WNOWAIT); }

PlatExit PlatChildCollect(pid_t pid) { return Wait(pid, 0); }

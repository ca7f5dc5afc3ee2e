// A mutex shared by name between processes. When a process dies holding it,
// the next wait takes it and says so (kPlatAbandoned) instead of blocking
// every other process for good. The holder may take it again (each lock
// needs its unlock).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string_view>

#include "platform/wait.h"

struct PlatNamedMutexShared;

struct PlatNamedMutex {
  PlatNamedMutexShared* shared = nullptr;
  PlatNamedMutex() = default;
  ~PlatNamedMutex();
  PlatNamedMutex(const PlatNamedMutex&) = delete;
  PlatNamedMutex& operator=(const PlatNamedMutex&) = delete;
};

// Opens the named mutex, creating it when no process has. Returns 0 or the
// error number (EINVAL for a bad name; EAGAIN when the object exists but its
// creator never finished setting it up).
int PlatNamedMutexOpen(PlatNamedMutex* m, std::string_view name, mode_t mode = 0600);
void PlatNamedMutexClose(PlatNamedMutex* m);

// Takes the mutex within `timeout_ms` (kPlatInfinite, 0 to try once, or
// milliseconds): kPlatAcquired, kPlatAbandoned (taken; its previous holder
// died holding it), kPlatTimedOut, or kPlatWaitFailed.
PlatWait PlatNamedMutexLock(PlatNamedMutex* m, int64_t timeout_ms);

// Releases the mutex; false when the calling thread does not hold it.
bool PlatNamedMutexUnlock(PlatNamedMutex* m);

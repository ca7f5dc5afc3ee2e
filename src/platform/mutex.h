// An unnamed mutex with bounded waits. Like the engine's original mutex it
// may be taken again by the thread that holds it (each lock needs its
// unlock), and only the holder may release it.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "platform/wait.h"

struct PlatMutex {
  pthread_mutex_t m;
  PlatMutex();
  ~PlatMutex();
  PlatMutex(const PlatMutex&) = delete;
  PlatMutex& operator=(const PlatMutex&) = delete;
};

// Takes the mutex, waiting at most `timeout_ms` (kPlatInfinite: no bound,
// 0: try once). Returns kPlatAcquired or kPlatTimedOut (kPlatWaitFailed on
// misuse).
PlatWait PlatMutexLock(PlatMutex* m, int64_t timeout_ms);

// Releases the mutex; false when the calling thread does not hold it.
bool PlatMutexUnlock(PlatMutex* m);

// Holds a mutex taken with a bounded wait for the life of a scope.
struct PlatMutexHold {
  PlatMutex* m;
  PlatWait result;
  PlatMutexHold(PlatMutex* mutex, int64_t timeout_ms)
      : m(mutex), result(PlatMutexLock(mutex, timeout_ms)) {}
  ~PlatMutexHold() {
    if (held()) PlatMutexUnlock(m);
  }
  bool held() const { return result == kPlatAcquired; }
  PlatMutexHold(const PlatMutexHold&) = delete;
  PlatMutexHold& operator=(const PlatMutexHold&) = delete;
};

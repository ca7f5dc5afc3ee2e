/*
 * Wraps a recursive pthread mutex, so a thread that holds it may lock it again. A timed lock goes
 * through PlatLockWithin, and its error number is mapped to a wait result.
 */
#include "platform/mutex.h"

#include <cerrno>
#include <cstdlib>

PlatMutex::PlatMutex() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  if (pthread_mutex_init(&m, &attr) != 0) std::abort();  // only fails without memory
  pthread_mutexattr_destroy(&attr);
}

PlatMutex::~PlatMutex() { pthread_mutex_destroy(&m); }

PlatWait PlatMutexLock(PlatMutex* mu, int64_t timeout_ms) {
  const int err = PlatLockWithin(&mu->m, timeout_ms);
  if (err == 0) return kPlatAcquired;
  if (err == ETIMEDOUT) return kPlatTimedOut;
  // Any error other than ETIMEDOUT becomes kPlatWaitFailed.
  return kPlatWaitFailed;
}

bool PlatMutexUnlock(PlatMutex* mu) { return pthread_mutex_unlock(&mu->m) == 0; }

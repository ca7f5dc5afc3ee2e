#include "platform/mutex.h"

#include <cerrno>
#include <cstdlib>

// ThreadSanitizer (clang 14) does not intercept pthread_mutex_clocklock, so
// it would see every bounded lock as missing and report the unlock. Under
// it the bounded wait uses pthread_mutex_timedlock on the wall clock.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TALIVO_TSAN_MUTEX 1
#endif
#endif

PlatMutex::PlatMutex() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  if (pthread_mutex_init(&m, &attr) != 0) std::abort();  // only fails without memory
  pthread_mutexattr_destroy(&attr);
}

PlatMutex::~PlatMutex() { pthread_mutex_destroy(&m); }

PlatWait PlatMutexLock(PlatMutex* mu, int64_t timeout_ms) {
  int err;
  if (timeout_ms == kPlatInfinite) {
    err = pthread_mutex_lock(&mu->m);
  } else if (timeout_ms <= 0) {
    err = pthread_mutex_trylock(&mu->m);
    if (err == EBUSY) err = ETIMEDOUT;
  } else {
#ifdef TALIVO_TSAN_MUTEX
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += static_cast<time_t>(timeout_ms / 1000);
    deadline.tv_nsec += static_cast<long>((timeout_ms % 1000) * 1000000);
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    err = pthread_mutex_timedlock(&mu->m, &deadline);
#else
    timespec deadline = PlatDeadline(timeout_ms);
    err = pthread_mutex_clocklock(&mu->m, CLOCK_MONOTONIC, &deadline);
#endif
  }
  if (err == 0) return kPlatAcquired;
  if (err == ETIMEDOUT) return kPlatTimedOut;
  return kPlatWaitFailed;
}

bool PlatMutexUnlock(PlatMutex* mu) { return pthread_mutex_unlock(&mu->m) == 0; }

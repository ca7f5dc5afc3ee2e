/*
 * Names wait outcomes, computes deadlines on the monotonic clock, and locks a pthread mutex with a
 * wait bounded in milliseconds, handing the pthread error code back to the caller.
 */
#include "platform/wait.h"

#include <cerrno>

const char* PlatWaitName(PlatWait w) {
  switch (w) {
    case kPlatAcquired: return "acquired";
    case kPlatAbandoned: return "abandoned";
    case kPlatTimedOut: return "timed out";
    case kPlatWaitFailed: return "failed";
  }
  return "unknown";
}

timespec PlatDeadline(int64_t ms) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Negative times mean now. For example, 1500 ms at tv_nsec 700000000 adds 1 s and 500000000 ns,
  // giving 1200000000 ns; one carry turns that into 2 s and 200000000 ns. One carry is enough
  // because both parts were below a second.
  if (ms < 0) ms = 0;
  ts.tv_sec += static_cast<time_t>(ms / 1000);
  ts.tv_nsec += static_cast<long>((ms % 1000) * 1000000);
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

// ThreadSanitizer (clang 14) does not intercept pthread_mutex_clocklock, so
// it would see every bounded lock as missing and report the unlock. Under
// it the bounded wait uses pthread_mutex_timedlock on the wall clock.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TALIVO_TSAN_MUTEX 1
#endif
#endif

int PlatLockWithin(pthread_mutex_t* mu, int64_t timeout_ms) {
  if (timeout_ms == kPlatInfinite) return pthread_mutex_lock(mu);
  if (timeout_ms <= 0) {
    const int err = pthread_mutex_trylock(mu);
    // Busy is reported as ETIMEDOUT, so a zero wait looks to callers like a time-out that ran out
    // at once.
    return err == EBUSY ? ETIMEDOUT : err;
  }
#ifdef TALIVO_TSAN_MUTEX
  timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += static_cast<time_t>(timeout_ms / 1000);
  deadline.tv_nsec += static_cast<long>((timeout_ms % 1000) * 1000000);
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return pthread_mutex_timedlock(mu, &deadline);
#else
  timespec deadline = PlatDeadline(timeout_ms);
  return pthread_mutex_clocklock(mu, CLOCK_MONOTONIC, &deadline);
#endif
}

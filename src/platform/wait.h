// Outcome of a bounded wait, shared by the mutexes, the event and the
// message channel.
#pragma once

#include <cstdint>
#include <pthread.h>

#include <ctime>

enum PlatWait {
  kPlatAcquired = 0,   // the object was taken (or signalled)
  kPlatAbandoned = 1,  // taken, but its last holder died holding it; the
                       // data it guards may be half written
  kPlatTimedOut = 2,   // the time-out ran out first
  kPlatWaitFailed = 3, // the wait itself failed (broken object, bad use)
};

// A time-out that never runs out.
inline constexpr int64_t kPlatInfinite = -1;

const char* PlatWaitName(PlatWait w);

// The CLOCK_MONOTONIC time `ms` milliseconds from now.
timespec PlatDeadline(int64_t ms);

// Locks a pthread mutex with a bounded wait: the pthread error (0, ETIMEDOUT,
// EOWNERDEAD ...). kPlatInfinite waits for ever; 0 or less only tries.
int PlatLockWithin(pthread_mutex_t* mu, int64_t timeout_ms);

/*
 * Implements the auto-reset event as a flag guarded by a mutex, with a condition variable for
 * waiters; Set raises the flag and wakes one waiter.
 */
#include "platform/event.h"

#include <chrono>

void PlatEventSet(PlatEvent* e) {
  {
    std::lock_guard lock(e->mu);
    e->signalled = true;
  }
  e->cv.notify_one();
}

void PlatEventReset(PlatEvent* e) {
  std::lock_guard lock(e->mu);
  e->signalled = false;
}

PlatWait PlatEventWait(PlatEvent* e, int64_t timeout_ms) {
  std::unique_lock lock(e->mu);
  auto ready = [e] { return e->signalled; };
  if (timeout_ms == kPlatInfinite) {
    e->cv.wait(lock, ready);
  } else if (!e->cv.wait_for(lock, std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms),
                             ready)) {
    return kPlatTimedOut;
  }
  // The flag is cleared under the lock, so each signal is taken by one wait only.
  e->signalled = false;
  return kPlatAcquired;
}

// An auto-reset event: Set leaves it signalled until one wait takes the
// signal (and so resets it); a wait on an unsignalled event blocks until the
// next Set or its time-out. Several Sets before a wait count once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/wait.h"

struct PlatEvent {
  std::mutex mu;
  std::condition_variable cv;
  bool signalled = false;
};

void PlatEventSet(PlatEvent* e);
// Clears the signal without waiting.
void PlatEventReset(PlatEvent* e);
// kPlatAcquired when the signal was taken, kPlatTimedOut otherwise
// (timeout_ms: kPlatInfinite, 0 to test without waiting, or milliseconds).
PlatWait PlatEventWait(PlatEvent* e, int64_t timeout_ms);

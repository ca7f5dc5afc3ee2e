// The unnamed mutex, the auto-reset event, threads and the clock.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/mutex.h"
#include "platform/thread.h"

namespace {

// A second thread that takes the mutex and keeps it until told to let go.
struct Holder {
  PlatMutex* mutex;
  PlatEvent taken;
  PlatEvent release;
  PlatWait result = kPlatWaitFailed;
};

void HoldMutex(void* arg) {
  auto* h = static_cast<Holder*>(arg);
  h->result = PlatMutexLock(h->mutex, kPlatInfinite);
  PlatEventSet(&h->taken);
  PlatEventWait(&h->release, kPlatInfinite);
  PlatMutexUnlock(h->mutex);
}

TEST(Mutex, BoundedWaitTimesOutWhileAnotherThreadHoldsIt) {
  PlatMutex mutex;
  Holder h{&mutex, {}, {}};
  PlatThread t;
  ASSERT_EQ(PlatThreadStart(&t, HoldMutex, &h), 0);
  ASSERT_EQ(PlatEventWait(&h.taken, kPlatInfinite), kPlatAcquired);
  EXPECT_EQ(h.result, kPlatAcquired);

  EXPECT_EQ(PlatMutexLock(&mutex, 0), kPlatTimedOut);
  EXPECT_EQ(PlatMutexLock(&mutex, 20), kPlatTimedOut);
  EXPECT_FALSE(PlatMutexUnlock(&mutex));  // not ours to release

  PlatEventSet(&h.release);
  EXPECT_EQ(PlatThreadJoin(&t), 0);
  EXPECT_EQ(PlatMutexLock(&mutex, 1000), kPlatAcquired);
  EXPECT_TRUE(PlatMutexUnlock(&mutex));
}

TEST(Mutex, HolderMayTakeItAgain) {
  PlatMutex mutex;
  ASSERT_EQ(PlatMutexLock(&mutex, 1000), kPlatAcquired);
  {
    PlatMutexHold again(&mutex, 1000);
    EXPECT_TRUE(again.held());
  }
  EXPECT_TRUE(PlatMutexUnlock(&mutex));
  EXPECT_FALSE(PlatMutexUnlock(&mutex));  // every lock released: nothing left
}

TEST(Event, SetIsTakenByOneWaitOnly) {
  PlatEvent e;
  EXPECT_EQ(PlatEventWait(&e, 0), kPlatTimedOut);
  PlatEventSet(&e);
  PlatEventSet(&e);  // two sets before a wait count once
  EXPECT_EQ(PlatEventWait(&e, 0), kPlatAcquired);
  EXPECT_EQ(PlatEventWait(&e, 10), kPlatTimedOut);
  PlatEventSet(&e);
  PlatEventReset(&e);
  EXPECT_EQ(PlatEventWait(&e, 0), kPlatTimedOut);
}

struct Waiter {
  PlatEvent* event;
  std::atomic<int>* woken;
};

void WaitOnce(void* arg) {
  auto* w = static_cast<Waiter*>(arg);
  if (PlatEventWait(w->event, 200) == kPlatAcquired) ++*w->woken;
}

TEST(Event, OneSetWakesOneOfTwoWaiters) {
  PlatEvent e;
  std::atomic<int> woken{0};
  Waiter w{&e, &woken};
  PlatThread a, b;
  ASSERT_EQ(PlatThreadStart(&a, WaitOnce, &w), 0);
  ASSERT_EQ(PlatThreadStart(&b, WaitOnce, &w), 0);
  PlatEventSet(&e);
  PlatThreadJoin(&a);  // one of them ends woken, the other after its time-out
  PlatThreadJoin(&b);
  EXPECT_EQ(woken.load(), 1);
}

void Increment(void* arg) { ++*static_cast<std::atomic<int>*>(arg); }

TEST(Thread, RunsTheFunctionAndJoins) {
  std::atomic<int> n{0};
  PlatThread t;
  ASSERT_EQ(PlatThreadStart(&t, Increment, &n), 0);
  EXPECT_EQ(PlatThreadStart(&t, Increment, &n), EBUSY);  // one thread per record
  EXPECT_FALSE(PlatThreadIsCurrent(t));
  EXPECT_EQ(PlatThreadJoin(&t), 0);
  EXPECT_EQ(n.load(), 1);
  EXPECT_EQ(PlatThreadJoin(&t), 0);  // joining again does nothing
}

TEST(Clock, SleepAdvancesTheMonotonicClock) {
  int64_t before = PlatNowMs();
  PlatSleepMs(5);
  EXPECT_GE(PlatNowMs() - before, 5);
}

}  // namespace

#include "platform/named_mutex.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/clock.h"
#include "platform/named_object.h"

// The bytes of the shared object: a state word that says whether the mutex
// has been set up, then the process-shared robust mutex.
struct PlatNamedMutexShared {
  std::atomic<uint32_t> state;  // 0 new (zeros), 1 being set up, 2 ready
  uint32_t reserved;
  pthread_mutex_t mutex;
};

static_assert(std::atomic<uint32_t>::is_always_lock_free, "the state word is shared between processes");

namespace {

constexpr uint32_t kNew = 0;
constexpr uint32_t kSettingUp = 1;
constexpr uint32_t kReady = 2;
constexpr int64_t kSetUpWaitMs = 1000;

bool SetUp(PlatNamedMutexShared* s) {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return false;
  bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
            pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
            pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
            pthread_mutex_init(&s->mutex, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  return ok;
}

}  // namespace

PlatNamedMutex::~PlatNamedMutex() { PlatNamedMutexClose(this); }

int PlatNamedMutexOpen(PlatNamedMutex* m, std::string_view name, mode_t mode) {
  PlatNamedMutexClose(m);
  bool created = false;
  int fd = PlatObjectOpen(name, sizeof(PlatNamedMutexShared), mode, &created);
  if (fd < 0) return errno;
  void* p = mmap(nullptr, sizeof(PlatNamedMutexShared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  int err = errno;
  close(fd);
  if (p == MAP_FAILED) return err;
  auto* s = static_cast<PlatNamedMutexShared*>(p);

  // Whoever first finds the object new sets the mutex up; the others wait,
  // a bounded time, until it is ready.
  uint32_t expected = kNew;
  if (s->state.compare_exchange_strong(expected, kSettingUp)) {
    if (!SetUp(s)) {
      s->state.store(kNew);
      munmap(p, sizeof(PlatNamedMutexShared));
      return ENOMEM;
    }
    s->state.store(kReady);
  } else {
    int64_t until = PlatNowMs() + kSetUpWaitMs;
    while (s->state.load() != kReady) {
      if (PlatNowMs() > until) {
        munmap(p, sizeof(PlatNamedMutexShared));
        return EAGAIN;
      }
      PlatSleepMs(1);
    }
  }
  m->shared = s;
  return 0;
}

void PlatNamedMutexClose(PlatNamedMutex* m) {
  if (m->shared != nullptr) munmap(m->shared, sizeof(PlatNamedMutexShared));
  m->shared = nullptr;
}

PlatWait PlatNamedMutexLock(PlatNamedMutex* m, int64_t timeout_ms) {
  if (m->shared == nullptr) return kPlatWaitFailed;
  pthread_mutex_t* mu = &m->shared->mutex;
  const int err = PlatLockWithin(mu, timeout_ms);
  switch (err) {
    case 0:
      return kPlatAcquired;
    case EOWNERDEAD:
      // The holder died: the mutex is ours; mark it usable again so that
      // later waits do not all fail.
      if (pthread_mutex_consistent(mu) != 0) {
        pthread_mutex_unlock(mu);
        return kPlatWaitFailed;
      }
      return kPlatAbandoned;
    case ETIMEDOUT:
      return kPlatTimedOut;
    default:
      return kPlatWaitFailed;
  }
}

bool PlatNamedMutexUnlock(PlatNamedMutex* m) {
  return m->shared != nullptr && pthread_mutex_unlock(&m->shared->mutex) == 0;
}

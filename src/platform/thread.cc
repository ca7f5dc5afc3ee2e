/*
 * Starts a pthread that runs a plain function with one argument. Its id and a running flag are
 * kept in a PlatThread, so a record holds at most one started thread that has not been joined.
 */
#include "platform/thread.h"

#include <pthread.h>

#include <cerrno>
#include <new>

namespace {

struct Start {
  PlatThreadFn fn;
  void* arg;
};

void* Run(void* p) {
  Start s = *static_cast<Start*>(p);
  delete static_cast<Start*>(p);
  s.fn(s.arg);
  return nullptr;
}

}  // namespace

static_assert(sizeof(pthread_t) <= sizeof(unsigned long), "pthread_t must fit the record");

int PlatThreadStart(PlatThread* t, PlatThreadFn fn, void* arg) {
  if (t->running) return EBUSY;
  // Kept on the heap because the new thread may read it after this call returns; Run frees it, or
  // this function does when no thread starts.
  Start* s = new (std::nothrow) Start{fn, arg};
  if (s == nullptr) return ENOMEM;
  pthread_t id;
  int err = pthread_create(&id, nullptr, Run, s);
  if (err != 0) {
    delete s;
    return err;
  }
  t->id = static_cast<unsigned long>(id);
  t->running = true;
  return 0;
}

int PlatThreadJoin(PlatThread* t) {
  if (!t->running) return 0;
  int err = pthread_join(static_cast<pthread_t>(t->id), nullptr);
  // The record is marked not running even when the join fails.
  t->running = false;
  return err;
}

bool PlatThreadIsCurrent(const PlatThread& t) {
  return t.running && pthread_equal(static_cast<pthread_t>(t.id), pthread_self());
}

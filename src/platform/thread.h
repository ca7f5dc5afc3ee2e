// Threads: start one running a function, wait for it to end.
#pragma once

struct PlatThread {
  unsigned long id = 0;  // pthread_t of the running thread
  bool running = false;  // started and not yet joined
};

using PlatThreadFn = void (*)(void* arg);

// Starts a thread running fn(arg). Returns 0, or the error number when no
// thread could be started (the record is then left not running).
int PlatThreadStart(PlatThread* t, PlatThreadFn fn, void* arg);

// Waits for the thread to end. Joining a record that is not running does
// nothing. Returns 0 or the error number.
int PlatThreadJoin(PlatThread* t);

// Whether the calling thread is the one of the record.
bool PlatThreadIsCurrent(const PlatThread& t);

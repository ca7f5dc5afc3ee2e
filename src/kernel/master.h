// The master: the kernel's controller. It turns client commands into
// requests to the tasks, carries flow-control and end-of-set messages, keeps
// a path state and mode per chain, and notifies the client. It runs on the
// engine thread; the kernel hands it work at each tick of SykGo.
#pragma once

#include "kernel/kernel.h"
#include "kernel/master_msg.h"

// Connects at the start of execution: clears the paths and the queues and
// asks for a periodic tick (the kernel's tick period becomes at most 200
// ms). Returns false when the master cannot be reached.
bool SycMasterConnect(SycKernel* k);
void SycMasterDisconnect(SycKernel* k);

// Serves the master at a tick (SykGo's global part): the command step takes
// one client command, then the receive queue is swapped and every message
// in it handled, until no message is pending.
void SykServeMaster(SycKernel* k);

// A set ended with a result (the execution loop calls this for the last
// active set, or for any result of 16 or more).
void SykSetEnded(SycKernel* k, int set, int result);

// A message from the kernel or a task to the master's request entry.
void SycMasterSend(SycKernel* k, SycMsg* msg);

// A task's own message to the master: a command from the task's set and
// position, result "not yet answered", answer wanted. The answer comes back
// through the task's interrupt entry with code SYC_INT_ANSWER.
void SykTaskMessage(SycTask* task, int kind, const void* data, int size);

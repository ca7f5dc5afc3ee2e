// The master: the kernel's controller. It turns client commands into
// requests to the tasks, carries flow-control and end-of-set messages, keeps
// a path state and mode per chain, and notifies the client. It runs on the
// engine thread; the kernel hands it work at each tick of SykGo.
//
// Messages travel as follows: client commands (taken by the command step)
// and the tasks' own messages enter the master's request entry; the master
// queues requests (class RQT) for the kernel; the kernel carries them out at
// its next tick and sends its answers (class ACK) back to the master's
// answer entry, which returns them to their origin: a task's interrupt entry
// (class RAK through the kernel, code SYC_INT_ANSWER), the client's notify
// hook, or the master's own flows.
#pragma once

#include <cstdint>

#include "kernel/kernel.h"
#include "kernel/master_msg.h"

// Connects at the start of execution: clears the paths and the queues and
// asks for a periodic tick (the kernel's tick period becomes at most 200
// ms). Returns false when the master cannot be reached: no memory, or a
// master already serves another kernel of this process.
bool SycMasterConnect(SycKernel* k);
// Disconnects at the end of execution, closing the master channels named by
// the /a and /u options (a descriptor number is closed, a file removed).
void SycMasterDisconnect(SycKernel* k);

// Serves the master at a tick (SykGo's global part): the command step takes
// one client command, then the receive queue is swapped and every message
// in it handled, until no message is pending.
void SykServeMaster(SycKernel* k);

// A set ended with a result (the execution loop calls this for the last
// active set, or for any result of 16 or more).
void SykSetEnded(SycKernel* k, int set, int result);

// A message from the kernel or a task to the master's request entry
// (requests and commands) or answer entry (class ACK or RAK).
void SycMasterSend(SycKernel* k, SycMsg* msg);

// A task's own message to the master: a command from the task's set and
// position, result "not yet answered", answer wanted. The answer comes back
// through the task's interrupt entry with code SYC_INT_ANSWER. Returns false
// when no master is connected (nothing is sent).
bool SykTaskMessage(SycTask* task, int kind, const void* data, int size);

// Notifications for the client. The notify hook receives a message of kind
// NOTIF whose `notif` field is the notification kind and whose data holds
// the first and the second value (32 bits each). A task notifies the client
// with an own message of kind NOTIF whose data are the kind, the first and
// the second value (32 bits each). A parameter the tasks took is notified
// with the parameter number as kind and the value they returned as first
// value.
struct SycNotification {
  int32_t kind = 0;
  int32_t first = 0;
  int32_t second = 0;
};
SycNotification SycMsgNotification(const SycMsg& msg);

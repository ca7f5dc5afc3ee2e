// The kernel: its module table, its three task sets and the state of its
// execution loop. One kernel runs per process, on the engine thread.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/master_msg.h"
#include "kernel/module.h"
#include "kernel/options.h"
#include "kernel/task.h"

constexpr int SYC_SETS = 3;
constexpr int SYC_MAX_TASKS = 32;  // tasks of one channel

// Scheduling values of a set; 50 to 1000 is a period in milliseconds.
enum {
  SYC_SCHED_EXTERN = 0,     // not run by the kernel
  SYC_SCHED_STANDARD = -1,  // run by the kernel's loop
  SYC_SCHED_PASSED = -2,    // run at the end of each pass of the previous set
};

struct SycSetRecord {
  int task_count = 0;
  int active = 0;          // > 0 active (2: the last active set); negated when stopped
  int scheduling = SYC_SCHED_STANDARD;
  int64_t next_run_ms = 0;  // periodic sets: time of the next run
  int line_method = 0;      // external line (input and output sets)
  std::string line_name;
  int vox[MAX_SYC_VOX] = {};
  SycTask* tasks[SYC_MAX_TASKS] = {};
};

// Where the kernel meets the engine around it (the engine thread, the
// server) or a test. Every hook may be null.
struct SycKernelHooks {
  void* client = nullptr;  // the client window, kept for the engine's operations
  // The master's command step: the next client command character and its
  // value, or 0 when the queue is empty.
  int (*take_command)(int32_t* value) = nullptr;
  // A notification for the client (origin -1 answers, NOTIF messages).
  void (*notify)(const SycMsg& msg) = nullptr;
  // Polls the audio output (called from SykGo's global part).
  void (*audio_poll)() = nullptr;
  // Lets one window message through when the kernel owns the message queue.
  void (*pump_message)() = nullptr;
  // A channel description that replaces the one recorded in a mapped image,
  // for a tool that runs part of the chain on the image's data; null: none.
  const char* image_channel = nullptr;
};

// The holder of a master role: set and position, or -1.
struct SycRoleHolder {
  int set = -1;
  int position = -1;
};

struct SycMaster;

struct SycKernel {
  SycModule* modules = nullptr;
  int module_count = 0;
  SycOptions options;
  SycSetRecord sets[SYC_SETS];
  SycKernelHooks hooks;
  bool threaded = false;

  int pause = 0;           // global pause flag, pointed to by every task
  int pause_sequence = 0;  // sequence number of the last pause
  int round_robin = 0;     // set chosen last
  int tick_ms = 0;         // tick period, 0 when no tick
  int64_t last_tick_ms = 0;
  bool polling = false;         // the master asked for a periodic tick
  bool periodic_sets = false;   // some active set is periodic
  bool msgs_pending = false;
  bool periodic_due = false;
  bool timers_enabled = false;
  bool running = false;         // the execution loop runs
  bool saving_run = false;      // option /s: save the image instead of executing

  SycRoleHolder roles[4];
  SycMsgQueue* rx = nullptr;    // the kernel's receive queue, filled by the master
  SycMaster* master = nullptr;  // connected master, null when disconnected
  const SycTask* last_traced = nullptr;
};

// The kernel of this process.
SycKernel* SycKernelGet();
// Runs a set: its first task's go, then the handling of a non-zero result
// (trace, master told of the end, sets stopped). Returns the result.
int SykRunSet(SycKernel* k, int set);
// Runs every active periodic set whose time has come.
void SykRunPeriodic(SycKernel* k);
// Stops every active set.
void SykStopAllSets(SycKernel* k);
// The task at (set, position), or null.
SycTask* SykTaskAt(int set, int position);
// Milliseconds on a monotonic clock.
int64_t SykNowMs();

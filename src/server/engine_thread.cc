/*
 * Runs the engine kernel on a thread of its own and reports its life to the client thread through
 * MirdalPostThread. EngineMain installs the kernel's hooks, initialises the kernel from the image
 * line when one is given and from the command line when that fails or none is given, then posts
 * FAILED or READY. After READY it runs the execution and close phases and posts ENDED. The start
 * function copies the arguments into g_args, which the thread reads through a raw pointer, so they
 * stay until the next join. MirdalEngineThreadAlive reads only the engine's atomics and the thread
 * record.
 */
#include "server/engine_thread.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "kernel/kernel.h"
#include "kernel/main/kernel_main.h"
#include "kernel/static_data.h"
#include "kernel/trace.h"
#include "platform/thread.h"
#include "server/state/engine_notify.h"
#include "server/state/engine_work.h"

namespace {

PlatThread g_thread;
// Freed only by a join or a failed start, never while EngineMain may still read it.
std::unique_ptr<MirdalThreadArgs> g_args;  // owned while the thread runs

// The hook signature carries no engine, so the process-wide record is fetched on every call.
int TakeCommandHook(int32_t* value) { return MirdalTakeCommand(MirdalEngineGet(), value); }

void EngineMain(void* arg) {
  MirdalThreadArgs* a = static_cast<MirdalThreadArgs*>(arg);
  MirdalEngine* e = a->engine;
  SycKernel* k = SycKernelGet();
  k->hooks.take_command = TakeCommandHook;
  k->hooks.notify = MirdalNotifyHook;
  k->hooks.pump_message = nullptr;  // the main thread owns the window messages
  SycKernelSetModules(a->modules, a->module_count);

  // The client window number is widened to pointer size, the form the kernel entry takes.
  void* window = reinterpret_cast<void*>(static_cast<uintptr_t>(e->client_window));
  // Declared outside the lambda so that the arguments of the last successful init stay valid for
  // the execution phase further down; each pointer points into a string of the line held in
  // g_args.
  std::vector<char*> argv;
  auto init = [&](std::vector<std::string>& line) {
    argv.clear();
    for (std::string& s : line) argv.push_back(s.data());
    // The null entry ends the argument array and is not counted in argc.
    argv.push_back(nullptr);
    return SycKernelEntry(static_cast<int>(line.size()), argv.data(), window, SYK_PHASE_INIT, true) == 0;
  };
  bool started = false;
  std::string refusal;
  if (!a->image_line.empty()) {
    SycTraceKeepFirstProblem();
    started = init(a->image_line);
    if (!started) {
      // The refusal is kept and written to the trace only after the second start, whose trace is
      // not yet open here.
      refusal = "the engine image " + a->image_line[2] + " was refused, starting from the data files: " +
                SycImageStartRefusal();
      if (a->messages_to_stderr) std::fprintf(stderr, "mirsrv: %s", refusal.c_str());
    }
  }
  if (!started) {
    started = init(a->command_line);
    // The trace of the start from the data files is open now.
    if (!refusal.empty()) SycTrace(SYC_TRACE_ATTENTION, "%s", refusal.c_str());
  }
  // Whichever init ran last filled argv; one less than its size drops the terminating null.
  const int argc = static_cast<int>(argv.size()) - 1;
  if (!started) {
    // Set to -1 before the notice, so a client that checks MirdalEngineThreadAlive on FAILED
    // already sees false.
    e->thread_state.store(-1);
    MirdalPostThread(e, MIRDAL_MSG_REPLY, 0, MIRDAL_ENGINE_FAILED);
    return;
  }
  // The state and kernel_running are set before READY, so a command the client queues on READY is
  // not refused as MIRDAL_NOT_RUNNING.
  e->thread_state.store(1);
  e->kernel_running.store(true);
  MirdalPostThread(e, MIRDAL_MSG_REPLY, 0, MIRDAL_ENGINE_READY);
  SycKernelEntry(argc, argv.data(), window, SYK_PHASE_EXEC | SYK_PHASE_CLOSE, true);
  // Cleared first, so commands stop being queued before ENDED reaches the client.
  e->kernel_running.store(false);
  e->ended.store(true);
  MirdalPostThread(e, MIRDAL_MSG_REPLY, 1, MIRDAL_ENGINE_ENDED);
}

}  // namespace

bool MirdalEngineThreadAlive(const MirdalEngine* e) {
  if (!g_thread.running) return false;
  const int state = e->thread_state.load();
  // State 0 counts as alive because it covers initialisation; -1, or 1 with ended set, is dead.
  return state == 0 || (state == 1 && !e->ended.load());
}

bool MirdalEngineThreadStart(const MirdalThreadArgs& args) {
  // Joins a thread that has already ended so that g_thread and g_args can be reused.
  MirdalEngineThreadJoin();  // a thread that has ended
  g_args = std::make_unique<MirdalThreadArgs>(args);
  if (PlatThreadStart(&g_thread, EngineMain, g_args.get()) != 0) {
    // The copy is dropped at once, since no thread will read it.
    g_args.reset();
    return false;
  }
  return true;
}

void MirdalEngineThreadJoin() {
  PlatThreadJoin(&g_thread);
  g_args.reset();
}

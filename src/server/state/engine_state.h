// The engine's shared state: what the server's main thread (the client's
// operations) and the engine thread (the text input module and the master)
// hand each other. One record per process.
//
// Every field below the mutex is read and written only with the mutex held;
// each wait for it is bounded (kMirdalLockMs). The engine thread's state,
// its ended flag and the kernel-running flag are atomics that either thread
// may read without the mutex.
//
// The mutex and the event live as long as the process: the text input
// module's load entry "creates" them for a threaded kernel (it resets the
// state while holding the mutex, and clears the event), and its release
// entry retires them. Keeping the objects themselves alive means an
// operation racing with the kernel's close can never touch a destroyed
// mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/event.h"
#include "platform/mutex.h"

// Results of the operations.
enum : int32_t {
  MIRDAL_OK = 1,
  MIRDAL_QUEUE_FULL = 0,     // a command was refused: nine already wait
  MIRDAL_FAILED = -1,        // interrupt with no engine thread
  MIRDAL_NOT_RUNNING = -3,   // the kernel is not running
  MIRDAL_NO_MEMORY = -4,
  MIRDAL_TEXT_PENDING = -5,  // a text is still pending, or no text was given
  // The shared state could not be locked within kMirdalLockMs: nothing was
  // read or changed; the client may try again.
  MIRDAL_LOCKED = -6,
};

inline constexpr int64_t kMirdalLockMs = 1000;   // bound of every mutex wait
inline constexpr int64_t kMirdalWorkWaitMs = 5000;  // wait for work (threaded)
inline constexpr int kMirdalRingSlots = 10;       // holds at most 9 commands

// Window and thread messages the engine sends to its client.
enum : uint32_t {
  MIRDAL_MSG_REPLY = 1286,      // thread message: (0,3) failed, (0,2) ready, (1,1) ended
  MIRDAL_MSG_WAITING = 1154,    // window message (0,0): waiting for work
  MIRDAL_MSG_INTERRUPT = 1159,  // window message (1,1): interrupt done / thread gone
  MIRDAL_MSG_CHANGED = 1130,    // window message (1, pitch) or (2, rate)
};

// The engine thread's notices: MIRDAL_MSG_REPLY (0, MIRDAL_ENGINE_FAILED),
// (0, MIRDAL_ENGINE_READY), (1, MIRDAL_ENGINE_ENDED). A client keeps the
// second value as what it knows of the engine (0 before any notice).
enum : int32_t {
  MIRDAL_ENGINE_ENDED = 1,
  MIRDAL_ENGINE_READY = 2,
  MIRDAL_ENGINE_FAILED = 3,
};

// What a MIRDAL_MSG_CHANGED says has changed: its first value.
enum : int32_t {
  MIRDAL_CHANGED_PITCH = 1,
  MIRDAL_CHANGED_RATE = 2,
};

// Where the engine meets the server around it. The server fills these in;
// tests record what passes. Every hook may be null (nothing is sent).
struct MirdalClientHooks {
  void* ctx = nullptr;
  // Posts a window message to the client window.
  void (*post_window)(void* ctx, uint32_t window, uint32_t msg, int64_t wparam,
                      int64_t lparam) = nullptr;
  // Posts a thread message to the connected client thread.
  void (*post_thread)(void* ctx, uint32_t msg, int64_t wparam, int64_t lparam) = nullptr;
  // Registers a window message by name and returns its number.
  uint32_t (*register_message)(void* ctx, const char* name) = nullptr;
  // Waits for the next window message of the thread (kernel not threaded).
  void (*wait_message)(void* ctx) = nullptr;
};

struct MirdalCommand {
  char c = 0;
  int32_t value = 0;
};

struct MirdalEngine {
  // Without the mutex.
  std::atomic<int> thread_state{0};  // 0 not started or initialising, 1 running, -1 failed
  std::atomic<bool> ended{false};    // the kernel has ended
  std::atomic<bool> kernel_running{false};
  std::atomic<bool> sync_created{false};  // the text input module made the mutex and event

  PlatMutex mutex;
  PlatEvent event;  // auto-reset

  // Guarded by the mutex.
  std::string text;       // pending text (empty: none)
  size_t text_pos = 0;    // how far the text input module has taken it
  MirdalCommand ring[kMirdalRingSlots];
  int ring_head = 0;      // next command to take
  int ring_tail = 0;      // next free slot
  int idle_mark = 0;      // 2 when the master found the queue empty
  int busy = 0;           // bit 2 (4) while the text input module holds text
  bool stop = false;      // stop asked, not yet reported
  bool stop_seen = false; // the text input module reported a stop
  bool purge = false;     // an interrupt waits for the text to be discarded
  // Set when the text input module found no text: a kernel that owns the
  // window messages (not threaded) may let one through.
  bool let_messages = false;
  int32_t rate = 100, pitch = 100, gain = 100;
  int32_t pitch_offset = 0, duration_offset = 0;

  // Set by the start operation (main thread) before the engine thread runs;
  // read-only afterwards.
  uint32_t client_window = 0;
  uint32_t notif_message = 0;  // the registered MIRDAL_NOTIF number
  std::string settings_path;   // the settings file the modules read
  MirdalClientHooks hooks;
};

// The engine of this process.
MirdalEngine* MirdalEngineGet();

// Holds the engine's mutex for a scope, waiting at most kMirdalLockMs.
struct MirdalLock {
  PlatMutexHold hold;
  explicit MirdalLock(MirdalEngine* e) : hold(&e->mutex, kMirdalLockMs) {}
  bool held() const { return hold.held(); }
};

// Resets the guarded fields to their start values (rate, pitch and gain 100,
// offsets 0, no text, empty queue, no marks). The caller holds the mutex.
void MirdalResetLocked(MirdalEngine* e);

// Number of commands waiting (caller holds the mutex).
int MirdalQueuedLocked(const MirdalEngine* e);

// Sends through the hooks (nothing when the hook is missing).
void MirdalPostWindow(MirdalEngine* e, uint32_t msg, int64_t wparam, int64_t lparam);
void MirdalPostThread(MirdalEngine* e, uint32_t msg, int64_t wparam, int64_t lparam);

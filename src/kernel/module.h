// A module: one entry of the compiled-in module table. Plain entry points,
// the module's name-and-version text and its seven transfer-method slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "kernel/methods.h"
#include "kernel/stream.h"
#include "kernel/task.h"

constexpr int MAX_SYC_MODULE = 64;
constexpr int MAX_SYC_VOX = 36;  // voice marks are arrays of this many values

struct SycModule {
  // Slot 0: (voice marks, argument count, argument vector, 0); non-zero on success.
  int (*load)(const int* vox_marks, int argc, char** argv, void* reserved);
  // Slot 1: (task, the set's voice marks, argc, argv, 0); non-zero on success.
  int (*init)(SycTask* task, const int* vox_marks, int argc, char** argv, void* reserved);
  // Slot 2: processing entry; returns the task's status word.
  int (*go)(SycTask* task);
  void (*close)(SycTask* task);
  void (*release)(int module_index);
  // Slot 5: (task, code, data); non-zero when handled.
  int (*interrupt)(SycTask* task, int code, void* data);
  // Slot 6: "name version rest-of-text".
  const char* name;
  // Slots 7 to 13. Empty slots get the plain methods when the module is used.
  SycMethods methods;
};

// Interrupt codes.
enum {
  SYC_INT_PARAM = 4,
  SYC_INT_CLEAR = 6,
  SYC_INT_RESET = 7,
  SYC_INT_ANSWER = 8,
};

// ---------------------------------------------------------------------------
// A task's own state: one object of the module's State type, built in the
// task's own data by the init entry and destroyed by the close entry.
//
//   init:      State* st = SycOpenState<State>(task, roles);  // null: failed
//   any entry: State* st = SycState<State>(task);             // null: none
//   close:     (module's own clean-up, then) SycCloseState<State>(task);

template <class State>
State* SycOpenState(SycTask* task, int roles = 0) {
  static_assert(alignof(State) <= alignof(std::max_align_t), "own data is malloc-aligned");
  void* p = SycOpen(task, static_cast<int>(sizeof(State)), roles);
  return p ? new (p) State() : nullptr;
}

template <class State>
State* SycState(const SycTask* task) {
  return task ? static_cast<State*>(SycOwnData(task)) : nullptr;
}

// Destroys the state, if any, and frees the own data.
template <class State>
void SycCloseState(SycTask* task) {
  if (State* st = SycState<State>(task)) st->~State();
  if (task) SycClose(task);
}
// The same after the module's own clean-up, clean(*state), when there is a
// state.
template <class State, class Clean>
void SycCloseStateWith(SycTask* task, Clean&& clean) {
  if (State* st = SycState<State>(task)) clean(*st);
  SycCloseState<State>(task);
}

// A clear or a reset, as every module's interrupt entry reads it. Both
// empty what the task holds; a reset also makes a voice current again: the
// one it names, or the task's own standard voice when it names none. A task
// that keeps a voice of its own answers with the voice it took, written
// back into the request's data for the sender.
struct SycReset {
  bool reset = false;    // SYC_INT_RESET; false for SYC_INT_CLEAR
  int voice = -1;        // the voice a reset names (its 32-bit data), -1 for none
  void* data = nullptr;  // the request's data, may be null

  void Answer(int taken) const {
    if (!reset || !data) return;
    const int32_t v = taken;
    std::memcpy(data, &v, sizeof v);
  }
};

// The one reading of SYC_INT_CLEAR and SYC_INT_RESET: true for those, with
// what they ask in *r; false for any other code (*r then asks nothing).
inline bool SycClearOrReset(int code, void* data, SycReset* r) {
  *r = SycReset{};
  if (code != SYC_INT_CLEAR && code != SYC_INT_RESET) return false;
  r->reset = code == SYC_INT_RESET;
  r->data = data;
  if (r->reset && data) {
    int32_t v;
    std::memcpy(&v, data, sizeof v);
    r->voice = v < 0 ? -1 : v;
  }
  return true;
}

// The interrupt entry's clear and reset: handle(*state, request) when the
// code is one of them and the task has a state, then 1; else 0.
template <class State, class Handle>
int SycClearOrResetWith(SycTask* task, int code, void* data, Handle&& handle) {
  State* st = SycState<State>(task);
  SycReset r;
  if (!st || !SycClearOrReset(code, data, &r)) return 0;
  handle(*st, r);
  return 1;
}

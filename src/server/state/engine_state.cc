/*
 * Holds the one engine record of the process, with helpers to reset its guarded fields, count
 * queued commands and post through the client hooks.
 */
#include "server/state/engine_state.h"

MirdalEngine* MirdalEngineGet() {
  static MirdalEngine engine;
  return &engine;
}

void MirdalResetLocked(MirdalEngine* e) {
  e->text.clear();
  // Releases the text buffer's memory as well as its contents.
  e->text.shrink_to_fit();
  e->text_pos = 0;
  for (auto& c : e->ring) c = MirdalCommand{};
  e->ring_head = e->ring_tail = 0;
  e->idle_mark = 0;
  e->busy = 0;
  e->stop = false;
  e->stop_seen = false;
  e->purge = false;
  e->let_messages = false;
  e->rate = e->pitch = e->gain = 100;
  e->pitch_offset = e->duration_offset = 0;
}

int MirdalQueuedLocked(const MirdalEngine* e) {
  // Adding the slot count keeps the result positive after the ring wraps: head 8 and tail 2 give
  // (2 - 8 + 10) % 10 = 4.
  return (e->ring_tail - e->ring_head + kMirdalRingSlots) % kMirdalRingSlots;
}

void MirdalPostWindow(MirdalEngine* e, uint32_t msg, int64_t wparam, int64_t lparam) {
  // A missing hook sends nothing, which lets the engine run without a client.
  if (e->hooks.post_window) e->hooks.post_window(e->hooks.ctx, e->client_window, msg, wparam, lparam);
}

void MirdalPostThread(MirdalEngine* e, uint32_t msg, int64_t wparam, int64_t lparam) {
  if (e->hooks.post_thread) e->hooks.post_thread(e->hooks.ctx, msg, wparam, lparam);
}

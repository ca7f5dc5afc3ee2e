/*
 * Creates, reference-counts and frees the rotating buffer, and moves records through it. Push
 * moves write on, then stores into that slot; pop moves read on, copies that slot and clears it,
 * so no slot is read before it is written.
 */
#include "kernel/rotating_buffer.h"

#include <cstdlib>
#include <new>

SycRotatingBuffer* SycBufferNew() {
  auto* b = new (std::nothrow) SycRotatingBuffer;
  if (b) b->users = 1;
  return b;
}

void SycBufferRelease(SycRotatingBuffer* b) {
  // Only the release that brings users to zero drains the records, frees the payload of each one
  // with a non-zero length, and deletes the buffer.
  if (!b || --b->users > 0) return;
  SycItem it;
  bool low;
  while (SycBufferPop(b, &it, &low))
    if (it.length != 0) std::free(it.data);
  delete b;
}

bool SycBufferPush(SycRotatingBuffer* b, const SycItem& item, bool* high) {
  int next = b->write + 1 == SYC_BUFT_SLOTS ? 0 : b->write + 1;
  if (next == b->read) {
    *high = true;
    return false;
  }
  b->slot[next].item = item;
  b->write = next;
  *high = SycBufferLevel(*b) >= SYC_BUFT_HIGH;
  return true;
}

bool SycBufferPop(SycRotatingBuffer* b, SycItem* item, bool* low) {
  if (b->read == b->write) {
    *low = true;
    return false;
  }
  b->read = b->read + 1 == SYC_BUFT_SLOTS ? 0 : b->read + 1;
  *item = b->slot[b->read].item;
  b->slot[b->read].item = SycItem{};
  *low = SycBufferLevel(*b) < SYC_BUFT_LOW;
  return true;
}

// The rotating buffer between two tasks of the process (transfer method
// SYC_ITF_BUFT): 1800 slots of one item record each, a write position and a
// read position, both naming the last slot used. At most 1799 items are held
// (a put that would make the write position reach the read position fails).
// Payloads travel as separate kernel blocks (malloc) that the buffer owns
// until they are read; records hold their length negated.
#pragma once

#include "kernel/item.h"

constexpr int SYC_BUFT_SLOTS = 1800;
constexpr int SYC_BUFT_HIGH = 1500;  // a put reports high water from this level up
constexpr int SYC_BUFT_LOW = 300;    // a read reports low water below this level

// A slot is written before it is read: the slots are left uninitialised, so
// that a new buffer costs no more than the pages its items come to use.
union SycBufferSlot {
  SycBufferSlot() {}
  SycItem item;
};

struct SycRotatingBuffer {
  SycBufferSlot slot[SYC_BUFT_SLOTS];
  int write = 0;
  int read = 0;
  int users = 0;  // the ends attached: the consumer's input, the producer's output
};

// A new empty buffer with one user, or nullptr when memory is exhausted.
SycRotatingBuffer* SycBufferNew();
// Detaches one user; the last one frees the buffer and every payload in it.
void SycBufferRelease(SycRotatingBuffer* buffer);

inline int SycBufferLevel(const SycRotatingBuffer& b) {
  return (b.write - b.read + SYC_BUFT_SLOTS) % SYC_BUFT_SLOTS;
}
// Stores the record; false when the buffer is full. *high tells whether the
// level has reached high water.
bool SycBufferPush(SycRotatingBuffer* b, const SycItem& item, bool* high);
// Takes the oldest record; false when empty. *low tells whether the level
// is below low water after the read.
bool SycBufferPop(SycRotatingBuffer* b, SycItem* item, bool* low);

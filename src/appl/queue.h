// A first-in first-out queue in which a module parks items it must hold back
// (for example until the end of a word is known). The queue owns the
// payloads of the items it holds: they are kernel blocks (negative length).
#pragma once

#include "kernel/item.h"

struct SycTask;

struct SycWaitNode {
  SycItem item;
  SycWaitNode* next = nullptr;
};

struct SycWaitQueue {
  SycWaitNode* head = nullptr;
  SycWaitNode* tail = nullptr;
};

// Appends the item. A payload still in the input (length set, data null) is
// first kept with SycKeep; a caller's own payload (positive length) is
// copied; a kernel block (negative length) is taken over and the caller's
// record cleared. 1 on success, 0 after a report.
int SycQueuePush(SycWaitQueue* queue, SycTask* task, SycItem* item);
// Removes the oldest item into *item (its payload, if any, is then the
// caller's kernel block); false when the queue is empty.
bool SycQueuePop(SycWaitQueue* queue, SycItem* item);
// Removes every item, releasing its payload.
void SycQueueDrop(SycWaitQueue* queue, SycTask* task);
// Removes every item in order, putting each on the task's output.
void SycQueueFlush(SycWaitQueue* queue, SycTask* task);
// Puts the oldest item, if any, and removes it; the put's result, or 0 when
// the queue is empty.
int SycQueuePutOne(SycWaitQueue* queue, SycTask* task);
inline bool SycQueueEmpty(const SycWaitQueue& queue) { return queue.head == nullptr; }

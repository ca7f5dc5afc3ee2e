/*
 * Keeps a singly linked first-in first-out list of held-back items: push appends at the tail and
 * pop takes from the head. The drop, flush and put-one helpers are built on pop. Every stored
 * payload is a negative-length block the queue owns.
 */
#include "appl/queue.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "kernel/stream.h"
#include "kernel/trace.h"

namespace {

void ReportMemory(SycTask* task) {
  SYC_REPORT(SYC_TRACE_PERTE, task,
             "erreur malloc: un 'wait' entrant dans une file d'attente dans QUEUE.C\n");
}

}  // namespace

int SycQueuePush(SycWaitQueue* queue, SycTask* task, SycItem* item) {
  auto* node = new (std::nothrow) SycWaitNode;
  if (!node) {
    ReportMemory(task);
    return 0;
  }
  if (item->length != 0 && item->data == nullptr) {
    // Keeps the payload still in the input. The takeover step below then stores the record once
    // its length is no longer positive.
    if (SycKeep(task, item) <= 0) {
      delete node;
      return 0;
    }
  } else if (item->length > 0) {
    // The producer may reuse its buffer: the queue holds its own copy.
    void* copy = std::malloc(static_cast<size_t>(item->length));
    if (!copy) {
      ReportMemory(task);
      delete node;
      return 0;
    }
    std::memcpy(copy, item->data, static_cast<size_t>(item->length));
    node->item = *item;
    node->item.data = copy;
    // The negated length marks the copy as the queue's own block, so a 3-byte payload is stored
    // with length -3 while the caller keeps its buffer.
    node->item.length = static_cast<int16_t>(-item->length);
  }
  if (item->length <= 0) {
    node->item = *item;
    if (item->length < 0) {  // the block is the queue's now
      // Clearing the caller's record stops it from releasing the block the queue now holds.
      item->length = 0;
      item->data = nullptr;
    }
  }
  if (queue->tail)
    queue->tail->next = node;
  else
    queue->head = node;
  queue->tail = node;
  return 1;
}

bool SycQueuePop(SycWaitQueue* queue, SycItem* item) {
  SycWaitNode* node = queue->head;
  if (!node) return false;
  queue->head = node->next;
  // An emptied queue must clear its tail too, or the next push would link after a freed node.
  if (!queue->head) queue->tail = nullptr;
  *item = node->item;
  delete node;
  return true;
}

void SycQueueDrop(SycWaitQueue* queue, SycTask* task) {
  SycItem it;
  while (SycQueuePop(queue, &it))
    if (it.length < 0) SycDrop(task, &it);  // never touches the task's pending input
}

void SycQueueFlush(SycWaitQueue* queue, SycTask* task) {
  SycItem it;
  while (SycQueuePop(queue, &it)) SycPut(task, &it);
}

int SycQueuePutOne(SycWaitQueue* queue, SycTask* task) {
  SycItem it;
  if (!SycQueuePop(queue, &it)) return 0;
  return SycPut(task, &it);
}

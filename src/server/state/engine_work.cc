#include "server/state/engine_work.h"

#include <cstring>

#include "kernel/syk.h"
#include "kernel/trace.h"
#include "platform/clock.h"

void MirdalWake(MirdalEngine* e) { PlatEventSet(&e->event); }

int MirdalQueueCommand(MirdalEngine* e, char c, int32_t value) {
  {
    MirdalLock lock(e);
    if (!lock.held()) return MIRDAL_LOCKED;
    if (!e->kernel_running.load()) return MIRDAL_NOT_RUNNING;
    const int next = (e->ring_tail + 1) % kMirdalRingSlots;
    if (next == e->ring_head) return MIRDAL_QUEUE_FULL;
    e->ring[e->ring_tail] = MirdalCommand{c, value};
    e->ring_tail = next;
    e->idle_mark = 0;
    if (c == '<') {
      e->purge = true;
      e->text.clear();
      e->text_pos = 0;
    }
  }
  MirdalWake(e);
  return MIRDAL_OK;
}

int MirdalGetText(MirdalEngine* e, char* buf, int size, int* length) {
  *length = 0;
  if (size < 2) return MIRDAL_NO_MEMORY;
  buf[0] = '\0';
  MirdalLock lock(e);
  if (!lock.held()) return MIRDAL_LOCKED;
  if (e->text_pos < e->text.size()) {
    const char* rest = e->text.data() + e->text_pos;
    const size_t remaining = e->text.size() - e->text_pos;
    const size_t room = static_cast<size_t>(size);
    size_t cut = remaining;
    if (remaining >= room) {
      cut = room - 1;
      for (size_t i = room - 1; i >= 1; --i) {
        if (rest[i] == ' ' || rest[i] == '.') {
          cut = i;
          break;
        }
      }
    }
    std::memcpy(buf, rest, cut);
    buf[cut] = '\0';
    *length = static_cast<int>(cut);
    e->busy |= 4;
    if (cut < remaining) {
      e->text_pos += cut;
      return 2;
    }
    e->text.clear();
    e->text_pos = 0;
    return 1;
  }
  if (e->stop) {
    SycTrace(SYC_TRACE_PLAIN, "WININPUT : GetText() detects synEngFlg\n");
    e->stop_seen = true;
    e->stop = false;
    return -1;
  }
  e->let_messages = true;
  e->busy &= ~4;
  return 0;
}

bool MirdalDiscardText(MirdalEngine* e) {
  bool answer = false;
  {
    MirdalLock lock(e);
    if (!lock.held()) {
      SycTrace(SYC_TRACE_INTERVENTION,
               "WININPUT : the pending text could not be discarded (engine state locked)\n");
      return false;
    }
    e->text.clear();
    e->text_pos = 0;
    if (e->purge) {
      e->purge = false;
      answer = true;
    }
  }
  if (answer) MirdalPostWindow(e, MIRDAL_MSG_INTERRUPT, 1, 1);
  return true;
}

int MirdalTakeCommand(MirdalEngine* e, int32_t* value) {
  *value = 0;
  MirdalLock lock(e);
  if (!lock.held()) return 0;
  while (e->ring_head != e->ring_tail) {
    const MirdalCommand cmd = e->ring[e->ring_head];
    e->ring_head = (e->ring_head + 1) % kMirdalRingSlots;
    if (cmd.c == '<' && e->stop_seen) {
      e->stop_seen = false;
      continue;
    }
    *value = cmd.value;
    return static_cast<unsigned char>(cmd.c);
  }
  e->idle_mark = 2;
  return 0;
}

void MirdalWaitForWork(MirdalEngine* e) {
  // Without the engine thread (the standalone kernel runs wininput) no text
  // or command can ever come: wait a little rather than spin.
  if (!e->kernel_running.load()) {
    PlatSleepMs(50);
    return;
  }
  {
    MirdalLock lock(e);
    if (!lock.held()) return;
    if (e->idle_mark == 0) {
      // The master has not looked at the command queue since the last
      // command: have it look now, so that the next wait (or the command)
      // comes at once instead of at the next tick.
      SykServeMasterSoon();
      return;
    }
  }
  if (e->sync_created.load()) {
    MirdalPostWindow(e, MIRDAL_MSG_WAITING, 0, 0);
    PlatEventWait(&e->event, kMirdalWorkWaitMs);
  } else if (e->hooks.wait_message) {
    e->hooks.wait_message(e->hooks.ctx);
  } else {
    // No message queue to wait on: do not spin.
    PlatSleepMs(50);
  }
}

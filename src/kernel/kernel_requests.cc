/*
 * Carries out the requests the master queues for the kernel and routes answers back to the tasks
 * that asked for them. Requests that touch the whole chain work on a flat list of its tasks,
 * rebuilt each time from the three sets in input, synchronous, output order, so chain neighbours
 * may sit in different sets. Role requests go to the task recorded for a role, and the others
 * change the kernel's pause, set activity or trace levels. The result is written into the message,
 * which is marked handled, and a copy returns to the master as an acknowledgement when one is
 * wanted.
 */
#include "kernel/kernel_requests.h"

#include <algorithm>
#include <cstring>

#include "kernel/flow.h"
#include "kernel/item.h"
#include "kernel/master.h"
#include "kernel/module.h"
#include "kernel/stream.h"
#include "kernel/trace.h"

namespace {

// Every task of the chain in order: input set, synchronous set, output set.
struct Chain {
  SycTask* task[SYC_SETS * SYC_MAX_TASKS];
  int count = 0;
};

// Null slots are skipped and a task_count outside 0..SYC_MAX_TASKS is clamped, so a chain index is
// not a set position; a producer and its consumer are neighbours here even when they sit in
// different sets.
Chain ChainOf(const SycKernel* k) {
  Chain c;
  for (int s = 0; s < SYC_SETS; ++s) {
    const SycSetRecord& set = k->sets[s];
    const int n = std::clamp(set.task_count, 0, SYC_MAX_TASKS);
    for (int p = 0; p < n; ++p)
      if (set.tasks[p]) c.task[c.count++] = set.tasks[p];
  }
  return c;
}

int IndexIn(const Chain& c, const SycTask* t) {
  for (int i = 0; i < c.count; ++i)
    if (c.task[i] == t) return i;
  return -1;
}

// Null when the set or position is out of range or the slot is empty; a negative task_count makes
// every position out of range.
SycTask* TaskAt(const SycKernel* k, int set, int position) {
  if (set < 0 || set >= SYC_SETS || position < 0) return nullptr;
  const SycSetRecord& s = k->sets[set];
  if (position >= std::min(s.task_count, SYC_MAX_TASKS)) return nullptr;
  return s.tasks[position];
}

// A missing task, module or interrupt entry counts as not handled (0), which the callers turn into
// SYC_MSG_REFUSED.
int Interrupt(SycTask* t, int code, void* data) {
  if (!t || !t->module || !t->module->interrupt) return 0;
  return t->module->interrupt(t, code, data);
}

// Code 0 to 3 or 5 to the holder of a master role; -1 when nobody holds
// the role or the holder does not handle the request.
int ToRole(SycKernel* k, int role, int code, SycMsg* m) {
  const SycRoleHolder& r = k->roles[role];
  SycTask* t = TaskAt(k, r.set, r.position);
  return Interrupt(t, code, m->data) ? SYC_MSG_DONE : SYC_MSG_REFUSED;
}

// Only running sets are negated (1 becomes -1, 2 becomes -2), so a second call leaves stopped sets
// as they are, and Reprise can restore the same values.
void StopEverySet(SycKernel* k) {
  for (SycSetRecord& s : k->sets)
    if (s.active > 0) s.active = -s.active;
}

// A resume older than the last pause (16-bit sequence numbers wrap).
bool OlderThanPause(const SycKernel* k, int16_t sequence) {
  // The difference is taken modulo 2^16. With a pause at 10, a resume at 9 gives 65535, read as
  // -1, so it is older. With a pause at 32767, a resume at -32768 gives 1, so it is newer. An
  // equal number gives 0 and is accepted.
  return static_cast<int16_t>(static_cast<uint16_t>(sequence) -
                              static_cast<uint16_t>(k->pause_sequence)) < 0;
}

// Only tasks in mode 0 are put back to mode 1, and a task in another mode keeps it. Role 0 is told
// with code 3, and its answer does not change the result.
int Reprise(SycKernel* k, SycMsg* m) {
  if (OlderThanPause(k, m->sequence)) return SYC_MSG_REFUSED;
  k->pause = 0;
  for (SycSetRecord& s : k->sets)
    if (s.active < 0) s.active = -s.active;
  Chain c = ChainOf(k);
  for (int i = 0; i < c.count; ++i)
    if (c.task[i]->mode == 0) c.task[i]->mode = 1;
  ToRole(k, 0, 3, m);
  return SYC_MSG_DONE;
}

// Each task gets a full SYC_MSG_DATA_MAX-byte copy of the current block, and only a task that
// reports handling it has its changes written back. Later tasks therefore see the block as the
// last handling task left it, and the edits of a task that does not handle it are dropped. The
// request is refused only when no task handles it.
int Param(SycKernel* k, SycMsg* m) {
  bool handled = false;
  Chain c = ChainOf(k);
  for (int i = 0; i < c.count; ++i) {
    uint8_t block[SYC_MSG_DATA_MAX];
    std::memcpy(block, m->data, sizeof block);
    if (Interrupt(c.task[i], SYC_INT_PARAM, block)) {
      handled = true;
      std::memcpy(m->data, block, sizeof block);
    }
  }
  return handled ? SYC_MSG_DONE : SYC_MSG_REFUSED;
}

// Purges and clears tasks from the last of the list to the first; the last
// one puts SYC_PURGE so that whatever reads its output drops what it holds.
// An interrupt clears the tasks' mode-control state too. Result -1 when a
// task does not handle SYC_INT_CLEAR.
int ClearBackwards(SycTask* const* tasks, int count, int level, int32_t voice, bool interrupt) {
  int result = SYC_MSG_DONE;
  // Going from the last task to the first empties a task's input only after everything downstream
  // of it has been emptied.
  for (int i = count - 1; i >= 0; --i) {
    SycTask* t = tasks[i];
    SycPurge(t, level);
    // Each task gets a fresh copy of the voice, so a task that changes it cannot change what the
    // next one receives.
    int32_t v = voice;
    // A refusal is remembered but does not stop the loop, so every task is still purged and
    // cleared.
    if (!Interrupt(t, SYC_INT_CLEAR, &v)) result = SYC_MSG_REFUSED;
    if (interrupt) {
      t->mode = 0;
      t->mode_detail = 0;
      t->wake_on_read = 0;
      t->status &= ~1;
    }
    // The last task puts SYC_PURGE after its own input was purged, so the item stays on its output
    // for whatever reads it next.
    if (i == count - 1) SycPutData(t, SYC_PURGE, nullptr, 0);
  }
  return result;
}

int Purge(SycKernel* k, SycMsg* m) {
  // Fewer than four data bytes means no voice was given, and the tasks then receive -1.
  const int32_t voice = SycMsgDataSize(*m) >= 4 ? SycMsgValue(*m) : -1;
  Chain c = ChainOf(k);
  // Level 3 with interrupt set purges the inputs and also clears the tasks' mode-control state.
  return ClearBackwards(c.task, c.count, 3, voice, true);
}

int Mode(SycKernel* k, SycMsg* m) {
  int32_t count = SycMsgDataSize(*m) >= 4 ? SycMsgValue(*m) : 0;
  // The count is bounded by the entries the data really holds. With 20 bytes at most (20 - 4) / 8
  // = 2 entries are read, whatever the count says. With fewer than 4 bytes the bound truncates to
  // 0.
  count = std::clamp<int32_t>(count, 0, (SycMsgDataSize(*m) - 4) / 8);
  SycModeEntry list[SYC_MODE_LIST_MAX];
  std::memcpy(list, m->data + 4, sizeof(SycModeEntry) * static_cast<size_t>(count));
  // Entries apply in order, so a later entry overrides an earlier one's detail for the same task.
  // Set -1 matches every set and position -1 matches every position.
  for (int e = 0; e < count; ++e) {
    SycTask* reset[SYC_SETS * SYC_MAX_TASKS];
    int n = 0;
    for (int s = 0; s < SYC_SETS; ++s) {
      if (list[e].set >= 0 && list[e].set != s) continue;
      SycSetRecord& set = k->sets[s];
      bool any = false;
      for (int p = 0; p < std::clamp(set.task_count, 0, SYC_MAX_TASKS); ++p) {
        SycTask* t = set.tasks[p];
        if (!t || (list[e].position >= 0 && list[e].position != p)) continue;
        t->mode_detail = list[e].detail;
        // Reset tasks are gathered per entry in chain order across the sets, so the last of them
        // is the one that puts SYC_PURGE.
        if (list[e].reset) reset[n++] = t;
        any = true;
      }
      // A set that stopped at the end of its previous mode runs again in
      // the new one.
      if (any && set.active < 0) set.active = -set.active;
    }
    // Level 2 without interrupt purges the inputs and sends SYC_INT_CLEAR with voice -1, but
    // leaves mode, detail and wake state alone. Refusals do not change the MODE result.
    ClearBackwards(reset, n, 2, -1, false);
  }
  return SYC_MSG_DONE;
}

// Flow control: a producer asks to be held, or a consumer asks that its
// producer and the tasks upstream resume.
int Smod(SycKernel* k, SycMsg* m) {
  if (SycMsgDataSize(*m) < static_cast<int>(sizeof(SycSmodData))) return SYC_MSG_INVALID;
  SycSmodData d;
  std::memcpy(&d, m->data, sizeof d);
  if (d.set < 0 || d.channel < 0 || d.position < 0) return SYC_MSG_INVALID;
  if (d.channel != 0) return SYC_MSG_INVALID;  // one channel per set
  SycTask* sender = TaskAt(k, d.set, d.position);
  if (!sender) return SYC_MSG_INVALID;
  Chain c = ChainOf(k);
  const int at = IndexIn(c, sender);
  if (at < 0) return SYC_MSG_INVALID;
  // With upstream set, the sender is a consumer asking its producer, the previous chain task, to
  // change; otherwise the sender itself changes.
  const int target = d.upstream ? at - 1 : at;
  if (target < 0) return SYC_MSG_INVALID;  // no task before the first one
  const int mode = d.mode;
  // Propagation reaches every task before the target. A hold (mode 2 or 3) is copied to each of
  // them and marks each to wake on read. Any other mode skips tasks held in mode 2 and marks the
  // task right after a skipped one to wake on read. With modes {0, 2, 1, 2, 1}, a resume to 1 from
  // the fifth task yields {1, 2, 1, 1, 1} and marks the third task.
  if (d.propagate) {
    bool previous_held = false;
    for (int i = 0; i < target; ++i) {
      SycTask* t = c.task[i];
      if (mode == 2 || mode == 3) {
        t->mode = mode;
        t->wake_on_read = 1;
      } else if (t->mode == 2) {
        previous_held = true;
        continue;
      } else {
        t->mode = mode;
        if (previous_held) t->wake_on_read = 1;
      }
      previous_held = false;
    }
  }
  c.task[target]->mode = mode;
  // The target's consumer wakes on read only while the target is held. When the target is the
  // chain's last task, there is no consumer.
  const int consumer = d.upstream ? at : at + 1;
  if (consumer < c.count) c.task[consumer]->wake_on_read = (mode == 2 || mode == 3) ? 1 : 0;
  return SYC_MSG_DONE;
}

// Kinds not listed fall to the default and report SYC_MSG_DONE without acting.
int Request(SycKernel* k, SycMsg* m) {
  switch (m->kind) {
    case SYC_MSG_DBGIT:
      // DBGIT and DEBUG move a level by the message value rather than set it, so level 1 with
      // value 2 becomes 3.
      SycTraceSetDebugLevel(SycTraceDebugLevel() + SycMsgValue(*m));
      return SYC_MSG_DONE;
    case SYC_MSG_DEBUG:
      SycTraceSetLevel(SycTraceLevel() + SycMsgValue(*m));
      return SYC_MSG_DONE;
    case SYC_MSG_SYNCHRO:
      return ToRole(k, 0, 0, m);
    case SYC_MSG_MARK:
      return ToRole(k, 1, 1, m);
    case SYC_MSG_PAUSE:
      // The flag is shared by every task. The sequence is kept so that a resume sent before this
      // pause can be refused. The role-0 answer does not change the result.
      k->pause = 1;
      k->pause_sequence = m->sequence;
      ToRole(k, 0, 2, m);
      return SYC_MSG_DONE;
    case SYC_MSG_REPRISE:
      return Reprise(k, m);
    case SYC_MSG_PARAM:
      return Param(k, m);
    case SYC_MSG_MEMO:
      return ToRole(k, 2, 5, m);
    case SYC_MSG_MODE:
      return Mode(k, m);
    case SYC_MSG_SMOD:
      return Smod(k, m);
    case SYC_MSG_PURGE:
      return Purge(k, m);
    case SYC_MSG_FLUXM:
      // Only value 0 acts; any other FLUXM value is accepted and does nothing.
      if (SycMsgValue(*m) == 0) StopEverySet(k);
      return SYC_MSG_DONE;
    case SYC_MSG_STOP:
      // A stop for the kernel itself (group 1) ends the execution loop;
      // any other stop holds every task.
      if (m->group == 1) {
        k->running = false;
      } else {
        Chain c = ChainOf(k);
        for (int i = 0; i < c.count; ++i) c.task[i]->mode = 3;
      }
      return SYC_MSG_DONE;
    default:
      return SYC_MSG_DONE;
  }
}

}  // namespace

void SykHandleMessage(SycKernel* k, SycMsg* m) {
  // The trace comes before any check, so malformed messages also show above debug level 4.
  if (SycTraceDebugLevel() > 4)
    SycTrace(SYC_TRACE_PLAIN, "%s %s %s\n", SycElapsedText(), "Syc     ", SycMsgText(*m).c_str());
  if (m->cls == SYC_MSG_RAK) {
    // An answer with want_answer clear is dropped without a trace, and one naming no existing task
    // is traced as an error.
    if (m->want_answer) {
      SycTask* t = TaskAt(k, m->set, m->position);
      if (t) {
        Interrupt(t, SYC_INT_ANSWER, m);
      } else {
        SycTrace(SYC_TRACE_INTERVENTION, "SYCMASTER - requete/ack erronee :\n%s\n",
                 SycMsgText(*m).c_str());
      }
    }
    m->cls = SYC_MSG_NUL;
    return;
  }
  if (m->cls != SYC_MSG_RQT) {
    SycTrace(SYC_TRACE_INTERVENTION, "SYCMASTER - requete/ack erronee :\n%s\n", SycMsgText(*m).c_str());
    m->cls = SYC_MSG_NUL;
    return;
  }
  // The result is stored before the copy so the acknowledgement carries it, and the queue slot is
  // marked handled before the send.
  m->result = static_cast<int16_t>(Request(k, m));
  SycMsg answer = *m;
  m->cls = SYC_MSG_NUL;
  if (answer.want_answer) {
    answer.cls = SYC_MSG_ACK;
    SycMasterSend(k, &answer);
  }
}

void SycSetModeList(SycMsg* m, const SycModeEntry* entries, int count) {
  // The count is clamped to 0..SYC_MODE_LIST_MAX and written as a 32-bit value ahead of the
  // entries, the layout Mode reads; two entries give 4 + 16 = 20 bytes.
  count = std::clamp(count, 0, SYC_MODE_LIST_MAX);
  uint8_t data[4 + sizeof(SycModeEntry) * SYC_MODE_LIST_MAX];
  const int32_t n = count;
  std::memcpy(data, &n, 4);
  if (count) std::memcpy(data + 4, entries, sizeof(SycModeEntry) * static_cast<size_t>(count));
  SycMsgSetData(m, data, 4 + 8 * count);
}

// Only the value is clamped to the 16-bit range, so 40000 is sent as 32767.
void SycSetParam(SycMsg* m, int number, int value) {
  const int16_t block[2] = {static_cast<int16_t>(number),
                            static_cast<int16_t>(std::clamp(value, -32768, 32767))};
  SycMsgSetData(m, block, sizeof block);
}

// Both readers take 16-bit fields at offsets 0 and 2 and widen them with their sign.
int SycParamNumber(const SycMsg& m) {
  int16_t v;
  std::memcpy(&v, m.data, 2);
  return v;
}

int SycParamValue(const SycMsg& m) {
  int16_t v;
  std::memcpy(&v, m.data + 2, 2);
  return v;
}

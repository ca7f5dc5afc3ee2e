/*
 * Turns kernel notify messages into window messages for the client. MirdalNotificationOf reads up
 * to two 32-bit words from the message data. MirdalNotify updates the shared pitch or rate under a
 * bounded lock for kinds 10, 11 and 17, and posts the message whether or not the lock was
 * obtained.
 */
#include "server/state/engine_notify.h"

#include <algorithm>

#include "kernel/item.h"
#include "kernel/trace.h"

MirdalNotification MirdalNotificationOf(const SycMsg& msg) {
  MirdalNotification n;
  n.kind = msg.notif;
  const int size = SycMsgDataSize(msg);
  // Data too short leaves the word at 0, so a message without data gives first and second 0.
  if (size >= 4) n.first = SycGet32(msg.data, 0);
  if (size >= 8) n.second = SycGet32(msg.data, 4);
  return n;
}

int32_t MirdalRateOfRelative(int32_t v) { return v > 0 ? 10000 / v : 0; }
int32_t MirdalRateOfAbsolute(int32_t v) { return v > 0 ? 1000000 / v : 0; }
// For example, rate 150 gives 10000 / 150 - 100 = -34; rate 10 is first raised to 20, giving 400.
int32_t MirdalDurationOffset(int32_t rate) { return 10000 / std::clamp(rate, 20, 1000) - 100; }

void MirdalNotify(MirdalEngine* e, const MirdalNotification& n) {
  // Both speeds are divisors below, so a speed of 0 or less is dropped here, before any state or
  // message.
  if ((n.kind == 11 || n.kind == 17) && n.first <= 0) {
    SycTrace(SYC_TRACE_ATTENTION, "notification %d with speed %d ignored\n", n.kind, n.first);
    return;
  }
  uint32_t msg = e->notif_message;
  int64_t wparam = n.kind, lparam = n.first;
  // Kinds 0 to 4 carry their meaning in the second word; all other kinds send the first.
  if (n.kind >= 0 && n.kind <= 4) lparam = n.second;
  if (n.kind == 10 || n.kind == 11 || n.kind == 17) {
    MirdalLock lock(e);
    msg = MIRDAL_MSG_CHANGED;
    if (n.kind == 10) {
      if (lock.held()) {
        e->pitch = n.first;
        e->pitch_offset = n.first - 100;
      }
      wparam = MIRDAL_CHANGED_PITCH;
      lparam = n.first;
    } else {
      const int32_t rate = n.kind == 11 ? MirdalRateOfRelative(n.first) : MirdalRateOfAbsolute(n.first);
      if (lock.held()) {
        // Kind 11 with speed 50 keeps offset -50 and rate 200; kind 17 keeps the speed itself as
        // the offset.
        e->duration_offset = n.kind == 11 ? n.first - 100 : n.first;
        e->rate = rate;
      }
      wparam = MIRDAL_CHANGED_RATE;
      lparam = rate;
    }
    if (!lock.held())
      SycTrace(SYC_TRACE_INTERVENTION, "notification %d: engine state locked, value not kept\n", n.kind);
  }
  MirdalPostWindow(e, msg, wparam, lparam);
}

void MirdalNotifyHook(const SycMsg& msg) { MirdalNotify(MirdalEngineGet(), MirdalNotificationOf(msg)); }

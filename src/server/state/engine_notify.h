// Notifications from the master to the client, and the value conversions
// between the engine's speeds and the client's rates.
#pragma once

#include <cstdint>

#include "kernel/master_msg.h"
#include "server/state/engine_state.h"

// A notification record: the message's notification kind, and the first
// and second 32-bit words of its data (0 when the data is shorter).
struct MirdalNotification {
  int kind = 0;
  int32_t first = 0;
  int32_t second = 0;
};
MirdalNotification MirdalNotificationOf(const SycMsg& msg);

// Posts a notification to the client window: pitch (10) and rate (11, 17)
// changes update the state and go as message 1130; other kinds go as the
// registered MIRDAL_NOTIF message. A speed of 0 or less cannot be turned
// into a rate: it is reported in the trace and nothing is changed or sent.
void MirdalNotify(MirdalEngine* e, const MirdalNotification& n);
// The kernel's notify hook.
void MirdalNotifyHook(const SycMsg& msg);

// A relative speed v (percent of the normal duration) as a rate: 10000 / v.
int32_t MirdalRateOfRelative(int32_t v);
// An absolute speed v as a rate: 1000000 / v.
int32_t MirdalRateOfAbsolute(int32_t v);
// The duration offset of a rate, the rate first limited to 20..1000:
// 10000 / r - 100.
int32_t MirdalDurationOffset(int32_t rate);

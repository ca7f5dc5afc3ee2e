/*
 * Keeps the machine-wide audio clock described in pacing.h. WaveoutPacerOpen makes or joins the
 * named mutex and the 16-byte mapping of slot 0, and must succeed before WaveoutPace is called.
 * WaveoutPace reads the stored time under the mutex, advances it through WaveoutPaceAdvance,
 * writes it back, and sleeps only after unlocking, so other processes do not wait out this one's
 * sleep. WaveoutPacerClose releases both objects and does nothing on a pacer that is not open.
 */
#include "modules/waveout/pacing.h"

#include <cstring>
#include <string>

#include "kernel/trace.h"
#include "platform/clock.h"

namespace {

constexpr int kSlot = 0;
constexpr size_t kMapBytes = 16;

// Every process that uses the same slot builds the same names, so they all join the same mutex and
// mapping.
std::string SlotName(const char* base) { return std::string(base) + std::to_string(kSlot); }

}  // namespace

bool WaveoutPacerOpen(WaveoutPacer* p) {
  // Opening twice is a no-op that reports success.
  if (p->open) return true;
  int err = PlatNamedMutexOpen(&p->mutex, SlotName("dfsderbp"));
  if (err != 0) {
    SycTrace(SYC_TRACE_ATTENTION, "waveout: pacing mutex unavailable (%s)\n", std::strerror(err));
    return false;
  }
  err = PlatNamedMapOpen(&p->map, SlotName("ftghge"), kMapBytes);
  if (err != 0) {
    SycTrace(SYC_TRACE_ATTENTION, "waveout: pacing mapping unavailable (%s)\n", std::strerror(err));
    // The mutex is released when the mapping fails, so a false return leaves nothing open.
    PlatNamedMutexClose(&p->mutex);
    return false;
  }
  // Only the process that created the mapping stamps the current time into it. If the lock times
  // out, the stamp is skipped and the open still succeeds.
  if (p->map.created && PlatNamedMutexLock(&p->mutex, kWaveoutPaceLockMs) != kPlatTimedOut) {
    const int64_t now = PlatNowMs();
    std::memcpy(p->map.base, &now, sizeof now);
    PlatNamedMutexUnlock(&p->mutex);
  }
  p->open = true;
  return true;
}

void WaveoutPacerClose(WaveoutPacer* p) {
  if (!p->open) return;
  PlatNamedMapClose(&p->map);
  PlatNamedMutexClose(&p->mutex);
  p->open = false;
}

int64_t WaveoutPaceAdvance(int64_t* until, int64_t now_ms, int64_t duration_ms) {
  // A clock left in the past restarts from now, so idle time is not counted as audio sent ahead.
  if (*until < now_ms) *until = now_ms;
  *until += duration_ms;
  const int64_t ahead = *until - now_ms;
  // Example: until is 5000 and now is 1000. Adding 500 gives 5500, which is 4500 ahead, so the
  // sender sleeps 500 ms. Exactly 4000 ahead gives a sleep of 0.
  return ahead > kWaveoutAheadMs ? ahead - kWaveoutAheadMs : 0;
}

bool WaveoutPace(WaveoutPacer* p, size_t bytes, int rate) {
  if (!p->open || rate <= 0) return false;
  const PlatWait w = PlatNamedMutexLock(&p->mutex, kWaveoutPaceLockMs);
  // An abandoned mutex is used like an acquired one. A timeout returns false with the clock
  // untouched.
  if (w != kPlatAcquired && w != kPlatAbandoned) return false;
  int64_t until = 0;
  std::memcpy(&until, p->map.base, sizeof until);
  // For 16-bit samples the duration is bytes / 2 / rate seconds, which is bytes * 500 / rate ms;
  // 3200 bytes at 16000 Hz is 100 ms.
  const int64_t duration = static_cast<int64_t>(bytes) * 500 / rate;
  const int64_t sleep_ms = WaveoutPaceAdvance(&until, PlatNowMs(), duration);
  std::memcpy(p->map.base, &until, sizeof until);
  PlatNamedMutexUnlock(&p->mutex);
  PlatSleepMs(sleep_ms);
  return true;
}

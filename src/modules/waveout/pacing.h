// The audio clock shared by every server process of the machine: a named
// 16-byte mapping holding the time (monotonic milliseconds) until which
// audio has been sent, guarded by a named mutex. Both are made with the
// platform's named objects, which a process that dies while holding the
// mutex cannot block: the next holder is told the mutex was abandoned and
// goes on.
#pragma once

#include <cstdint>

#include "platform/named_map.h"
#include "platform/named_mutex.h"

// How far ahead of real time audio may be sent.
inline constexpr int64_t kWaveoutAheadMs = 4000;
// Bound of the wait for the pacing mutex.
inline constexpr int64_t kWaveoutPaceLockMs = 1000;

struct WaveoutPacer {
  PlatNamedMutex mutex;
  PlatNamedMap map;
  bool open = false;
};

// Opens (or creates) the shared clock of slot 0. False when the objects
// cannot be made; the reason is in the trace.
bool WaveoutPacerOpen(WaveoutPacer* p);
void WaveoutPacerClose(WaveoutPacer* p);

// The clock's arithmetic: *until is the time until which audio was sent;
// adds the duration of a record (taking now when *until lies in the past)
// and returns how long the sender must sleep (0 when it is at most
// kWaveoutAheadMs ahead of now).
int64_t WaveoutPaceAdvance(int64_t* until, int64_t now_ms, int64_t duration_ms);

// Accounts for `bytes` of audio at `rate` Hz (16-bit samples) on the shared
// clock and sleeps for the excess after releasing the mutex. False (nothing
// accounted, no sleep) when the mutex could not be taken.
bool WaveoutPace(WaveoutPacer* p, size_t bytes, int rate);

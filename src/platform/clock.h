// Time for the engine: a monotonic millisecond clock and a sleep.
#pragma once

#include <cstdint>

// Milliseconds on a clock that never goes back (not the time of day); only
// differences between two readings mean something.
int64_t PlatNowMs();

// Suspends the calling thread for at least `ms` milliseconds (0 or less
// returns at once), resuming after signal interruptions.
void PlatSleepMs(int64_t ms);

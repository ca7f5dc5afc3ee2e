#include "platform/wait.h"

const char* PlatWaitName(PlatWait w) {
  switch (w) {
    case kPlatAcquired: return "acquired";
    case kPlatAbandoned: return "abandoned";
    case kPlatTimedOut: return "timed out";
    case kPlatWaitFailed: return "failed";
  }
  return "unknown";
}

timespec PlatDeadline(int64_t ms) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  if (ms < 0) ms = 0;
  ts.tv_sec += static_cast<time_t>(ms / 1000);
  ts.tv_nsec += static_cast<long>((ms % 1000) * 1000000);
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

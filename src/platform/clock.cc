/*
 * Reads and sleeps on the monotonic clock, so changes to the time of day move neither.
 */
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

int64_t PlatNowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void PlatSleepMs(int64_t ms) {
  if (ms <= 0) return;
  timespec req;
  req.tv_sec = static_cast<time_t>(ms / 1000);
  req.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
  // After a signal, req holds the time still left, so the loop resumes with only that remainder.
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &req, &req) == EINTR) {
  }
}

// Rounding and arithmetic on millisecond time stamps.
#pragma once

// The nearest whole number, halves rounded away from zero.
long SycRound(double x);

// A time stamp: whole seconds and milliseconds (0 to 999).
struct SycTimeStamp {
  long seconds = 0;
  int millis = 0;
};

// a - b in milliseconds.
long SycTimeDiff(const SycTimeStamp& a, const SycTimeStamp& b);
// t + ms milliseconds (ms may be negative), carried into the seconds.
SycTimeStamp SycTimeAdd(const SycTimeStamp& t, long ms);

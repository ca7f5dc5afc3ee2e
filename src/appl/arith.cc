/*
 * Rounds doubles to whole numbers and adds or subtracts millisecond offsets on time stamps,
 * keeping millis within 0 to 999.
 */
#include "appl/arith.h"

#include <cmath>

long SycRound(double x) { return std::lround(x); }

long SycTimeDiff(const SycTimeStamp& a, const SycTimeStamp& b) {
  return (a.seconds - b.seconds) * 1000 + (a.millis - b.millis);
}

SycTimeStamp SycTimeAdd(const SycTimeStamp& t, long ms) {
  long total = t.millis + ms;
  // Floor division by 1000, so millis never goes negative: a total of -1 gives carry -1 and millis
  // 999, and -1000 gives carry -1 and millis 0.
  long carry = total >= 0 ? total / 1000 : -((-total + 999) / 1000);
  SycTimeStamp r;
  r.seconds = t.seconds + carry;
  r.millis = static_cast<int>(total - carry * 1000);
  return r;
}

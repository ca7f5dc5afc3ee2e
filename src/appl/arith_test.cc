/*
 * Checks that halves round away from zero and that time-stamp addition carries into the seconds
 * and borrows from them.
 */
#include "appl/arith.h"

#include <gtest/gtest.h>

namespace {

TEST(ArithTest, RoundHalvesAwayFromZero) {
  EXPECT_EQ(SycRound(2.5), 3);
  EXPECT_EQ(SycRound(-2.5), -3);
  EXPECT_EQ(SycRound(2.49), 2);
  EXPECT_EQ(SycRound(-0.4), 0);
}

TEST(ArithTest, TimeStamps) {
  SycTimeStamp t{10, 999};
  SycTimeStamp u = SycTimeAdd(t, 2);
  EXPECT_EQ(u.seconds, 11);
  EXPECT_EQ(u.millis, 1);
  EXPECT_EQ(SycTimeDiff(u, t), 2);
  // 3 ms minus 4 ms is a total of -1, so one second is borrowed: 4 s and 999 ms.
  SycTimeStamp v = SycTimeAdd(SycTimeStamp{5, 3}, -4);
  EXPECT_EQ(v.seconds, 4);
  EXPECT_EQ(v.millis, 999);
  SycTimeStamp w = SycTimeAdd(SycTimeStamp{0, 0}, 2500);
  EXPECT_EQ(w.seconds, 2);
  EXPECT_EQ(w.millis, 500);
  EXPECT_EQ(SycTimeDiff(SycTimeStamp{3, 0}, SycTimeStamp{4, 500}), -1500);
}

}  // namespace

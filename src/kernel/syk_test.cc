#include "kernel/syk.h"

#include <gtest/gtest.h>

#include "kernel/kernel.h"
#include "kernel/master.h"

namespace {

// A task that is not linked anywhere: SykGo's decisions only.
struct Bare {
  SycTask t;
  int pause = 0;
  Bare(int quota, int mode) {
    t.step_quota = quota;
    t.pass_quota = quota;
    t.mode = mode;
    t.pause_flag = &pause;
  }
  // Steps through SykGo n times, making each step look as described.
  int Steps(int n, bool flush, bool put) {
    int d = -1;
    for (int i = 0; i < n; ++i) {
      d = SykGo(&t);
      if (flush) t.flushes = 1;
      if (put) t.items_put = 1;
    }
    return d;
  }
};

TEST(SykGo, QuotaOfTenEndsThePassOnlyAfterAFlush) {
  Bare flushed(10, 0);
  EXPECT_EQ(flushed.Steps(10, true, false), SYK_PASS);  // first ten: flush seen, so pass
  Bare idle(10, 0);
  EXPECT_EQ(idle.Steps(10, false, false), SYK_STANDARD);
  EXPECT_EQ(SykGo(&idle.t), SYK_PAUSE);  // the eleventh: quota reached, nothing done
}

TEST(SykGo, DecisionsByMode) {
  Bare free_run(-1, 1);
  EXPECT_EQ(SykGo(&free_run.t), SYK_STANDARD);
  EXPECT_EQ(free_run.t.free_run, 1);
  Bare held(-1, 2);
  EXPECT_EQ(SykGo(&held.t), SYK_PASS);  // before the first pass
  SykPass(&held.t);
  EXPECT_EQ(SykGo(&held.t), SYK_PAUSE);  // after it
  Bare paused(-1, 1);
  paused.pause = 1;
  EXPECT_EQ(SykGo(&paused.t), SYK_PAUSE);
  Bare detail(-1, 1);
  detail.t.mode_detail = SYK_PAUSE;  // mode 1 with detail 3: pass and mode 0
  EXPECT_EQ(SykGo(&detail.t), SYK_PASS);
  EXPECT_EQ(detail.t.mode, 0);
  Bare starve(-1, 0);
  starve.t.mode_detail = SYK_PASS;  // detail 2: starved, pass
  EXPECT_EQ(SykGo(&starve.t), SYK_PASS);
  EXPECT_EQ(starve.t.starved, 1);
  Bare other(-1, 7);
  EXPECT_EQ(SykGo(&other.t), SYK_PAUSE);
  EXPECT_STREQ(SykDecisionLabel(9), "MODE INCONNU");
}

TEST(SykGo, FirstCallClearsTheCountersOfTheLastGo) {
  Bare b(-1, 1);
  b.t.status = 2;
  b.t.ends = 1;
  b.t.starved = 1;
  EXPECT_EQ(SykGo(&b.t), SYK_STANDARD);
  EXPECT_EQ(b.t.status, 0);
  EXPECT_EQ(b.t.ends, 0);
}

TEST(SykRunSet, LastActiveSetEndingWithOneStopsOnlyItself) {
  SycKernel* k = SycKernelGet();
  static int calls = 0;
  static SycModule mod{};
  mod.go = [](SycTask*) { ++calls; return 1; };
  SycTask a, b;
  a.module = &mod;
  b.module = &mod;
  k->sets[0].task_count = 1;
  k->sets[0].tasks[0] = &a;
  k->sets[0].active = 1;
  k->sets[1].task_count = 1;
  k->sets[1].tasks[0] = &b;
  k->sets[1].active = 2;  // the last active set
  k->roles[1] = {};
  EXPECT_EQ(SykRunSet(k, 1), 1);
  EXPECT_EQ(k->sets[1].active, -2);  // stopped
  EXPECT_EQ(k->sets[0].active, 1);   // the other set runs on
  for (auto& s : k->sets) s = SycSetRecord{};
}

}  // namespace

/*
 * Tests of the scheduling operations. Bare tasks, linked to nothing, show SykGo's decisions under
 * quotas, modes and details. A test drives SykRunSet over the kernel's global sets and restores
 * them afterwards. The module skeleton tests open a task state, link a producer to a task through
 * a buffer, and read through SykLoop and SykNextKept until the input is starved. The remaining
 * tests cover how unknown decisions end the stream and how clear and reset interrupts are decoded.
 */
#include "kernel/syk.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/kernel.h"
#include "kernel/master.h"
#include "kernel/module.h"
#include "kernel/stream.h"
#include "kernel/trace_capture_test_util.h"

namespace {

// A task that is not linked anywhere: SykGo's decisions only.
struct Bare {
  SycTask t;
  // Each Bare points its task's pause_flag here, so setting pause to 1 pauses this task alone and
  // leaves the kernel's own flag untouched.
  int pause = 0;
  Bare(int quota, int mode) {
    t.step_quota = quota;
    t.pass_quota = quota;
    t.mode = mode;
    t.pause_flag = &pause;
  }
  // Steps through SykGo n times, making each step look as described.
  int Steps(int n, bool flush, bool put) {
    // Starts at -1 so that Steps(0, ...) returns a value that no decision has.
    int d = -1;
    for (int i = 0; i < n; ++i) {
      d = SykGo(&t);
      // The counters are set after each SykGo, so the next call sees the step just simulated as
      // having flushed or put an item.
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
  // Without a flush or a put, ten calls under a quota of ten stay standard and the call after them
  // pauses instead of passing.
  EXPECT_EQ(idle.Steps(10, false, false), SYK_STANDARD);
  EXPECT_EQ(SykGo(&idle.t), SYK_PAUSE);  // the eleventh: quota reached, nothing done
}

TEST(SykGo, DecisionsByMode) {
  Bare free_run(-1, 1);
  EXPECT_EQ(SykGo(&free_run.t), SYK_STANDARD);
  // Mode 1 with both quotas at -1 sets free_run, so the quota rules are skipped.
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
  // An unknown mode such as 7 gives a pause rather than a standard step.
  EXPECT_EQ(SykGo(&other.t), SYK_PAUSE);
  EXPECT_STREQ(SykDecisionLabel(9), "MODE INCONNU");
}

TEST(SykGo, FirstCallClearsTheCountersOfTheLastGo) {
  Bare b(-1, 1);
  b.t.status = 2;
  b.t.ends = 1;
  b.t.starved = 1;
  EXPECT_EQ(SykGo(&b.t), SYK_STANDARD);
  // A fresh task has steps at 0, so this SykGo is the first of a go call and clears status and
  // ends left over from the last one.
  EXPECT_EQ(b.t.status, 0);
  EXPECT_EQ(b.t.ends, 0);
}

TEST(SykRunSet, LastActiveSetEndingWithOneStopsOnlyItself) {
  SycKernel* k = SycKernelGet();
  static int calls = 0;
  static SycModule mod{};
  // The go entry returns 1, the end value that stops the last active set.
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
  // The set records are global kernel state that now point at the stack tasks a and b, so every
  // record is reset before they go out of scope.
  for (auto& s : k->sets) s = SycSetRecord{};
}

// The module skeleton: state in the own data, the go loop, the reads.
TEST(ModuleSkeleton, StateLoopAndReads) {
  // Counts live State objects, showing that SycOpenState builds exactly one and SycCloseState
  // destroys it.
  static int alive = 0;
  struct State {
    std::string held = "built";
    State() { ++alive; }
    ~State() { --alive; }
  };
  SycTask producer, task;
  // Links the producer's output to the task's input, so what the producer puts here is what the
  // task reads below.
  SykLinkBuffer(&producer, &task);
  State* st = SycOpenState<State>(&task, 3);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(SycState<State>(&task), st);
  EXPECT_EQ(st->held, "built");
  EXPECT_EQ(task.roles, 3);
  EXPECT_EQ(alive, 1);

  const char text[] = "abc";
  SycPutData(&producer, SYC_TXT, text, 3);
  SycItem flush = SycImmediate(SYC_FLUSH, 0);
  SycPut(&producer, &flush);
  std::string seen;
  // Quotas of -1 in mode 1 let the loop run freely until the input runs dry and the task pauses;
  // steps at 0 makes the first SykGo start a go call.
  task.step_quota = task.pass_quota = -1;
  task.mode = 1;
  task.steps = 0;
  const int status = SykLoop(&task, [&] {
    SycItem it;
    if (!SykNextKept(&task, &it)) {
      seen += "|starved";
      return;
    }
    seen += SycCodeName(it.code);
    if (it.length != 0) {
      // A nonzero length must be negative, which marks a payload kept in a kernel block; after its
      // bytes are copied, SycDrop gives the block back.
      EXPECT_LT(it.length, 0) << "a kernel block";
      seen += "(" + std::string(static_cast<char*>(it.data), SycPayloadSize(it)) + ")";
      SycDrop(&task, &it);
    }
    // Following the go-loop protocol, SykFlushed is called once a SYC_FLUSH has been seen.
    if (it.code == SYC_FLUSH) SykFlushed(&task);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen, "SYC_TXT(abc)SYC_FLUSH|starved") << "read until the input ran dry";
  EXPECT_EQ(task.starved, 1);

  SycCloseState<State>(&task);
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(SycState<State>(&task), nullptr);
  SycCloseState<State>(&task);  // nothing left: harmless
  // Both ends of the linked buffer are closed so that no link outlives the stack tasks.
  SykCloseOut(&producer);
  SykCloseIn(&task);
}

TEST(ModuleSkeleton, UnknownDecisionEndsTheStream) {
  TraceCapture trace;
  Bare b(-1, 1);
  // With detail 9 in mode 1, the decision is 9, which SykOtherDecision reports before ending the
  // stream with 48, so step never runs.
  b.t.mode_detail = 9;  // SykGo hands the detail back as the decision
  // A null output that is open gives the SYC_FIN of 48 somewhere to go.
  b.t.output_method = SYC_ITF_NULL;
  b.t.output_open = 0;
  int steps = 0;
  SykLoop(&b.t, [&] { ++steps; });
  EXPECT_EQ(steps, 0);
  EXPECT_NE(trace.Text().find("Unknown SykGo return value \n"), std::string::npos);
  EXPECT_EQ(b.t.status, 48);
  EXPECT_STREQ(SykInterruptLabel(SYC_INT_CLEAR), "SYC_INT_CLEAR");
  EXPECT_STREQ(SykInterruptLabel(SYC_INT_RESET), "SYC_INT_RESET");
  EXPECT_STREQ(SykInterruptLabel(SYC_INT_PARAM), "non traitee");
}

TEST(ModuleSkeleton, ClearOrReset) {
  const struct {
    int code;
    bool with_data;
    int32_t data;
    bool handled;
    bool reset;
    int voice;
    int32_t answered;  // the data after Answer(7)
  } cases[] = {
      {SYC_INT_CLEAR, true, 2, true, false, -1, 2},  // a clear carries no voice and is not answered
      {SYC_INT_RESET, true, 2, true, true, 2, 7},
      {SYC_INT_RESET, true, -5, true, true, -1, 7},
      {SYC_INT_RESET, false, 0, true, true, -1, 0},  // nowhere to answer
      {SYC_INT_PARAM, true, 2, false, false, -1, 2},
      {SYC_INT_ANSWER, true, 2, false, false, -1, 2},
  };
  for (const auto& c : cases) {
    int32_t data = c.data;
    SycReset r;
    // Voice starts at 99 so that each case, the unhandled codes included, proves SycClearOrReset
    // writes the voice itself.
    r.voice = 99;
    EXPECT_EQ(SycClearOrReset(c.code, c.with_data ? &data : nullptr, &r), c.handled) << c.code;
    EXPECT_EQ(r.reset, c.reset) << c.code;
    EXPECT_EQ(r.voice, c.voice) << c.code;
    // Answer writes 7 only for a reset that came with data; a clear, an unhandled code, or a reset
    // without data leaves the data as it was.
    r.Answer(7);
    EXPECT_EQ(data, c.answered) << c.code;
  }
}

}  // namespace

/*
 * Tests the kernel's request handling by passing messages to SykHandleMessage on small test
 * kernels built from given set sizes. Afterwards it checks task modes, wake flags, set activity,
 * trace levels, interrupt logs and interrupt order, with expectations listed in chain order. The
 * flow-control cases are table-driven, each on a fresh kernel. The last test sends the streams'
 * own flow requests through a connected master and the kernel's tick.
 */
#include "kernel/kernel_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/flow.h"
#include "kernel/kernel_test_util.h"
#include "kernel/trace.h"
#include "kernel/trace_capture_test_util.h"

namespace {

// Every request starts as class RQT with empty data, and a test adds data afterwards with
// SycMsgSetData or the mode and parameter helpers.
SycMsg Request(int kind, int16_t sequence = 0) {
  SycMsg m;
  m.origin = 0;
  m.cls = SYC_MSG_RQT;
  m.kind = static_cast<int16_t>(kind);
  m.sequence = sequence;
  SycMsgSetData(&m, nullptr, 0);
  return m;
}

// These snapshots follow chain order, so expectations list the input set's tasks first, then the
// synchronous set, then the output set.
std::vector<int> Modes(const TestKernel& tk) {
  std::vector<int> v;
  for (const SycTask* t : tk.Chain()) v.push_back(t->mode);
  return v;
}
std::vector<int> Wakes(const TestKernel& tk) {
  std::vector<int> v;
  for (const SycTask* t : tk.Chain()) v.push_back(t->wake_on_read);
  return v;
}

TEST(KernelRequests, PauseHoldsEveryTaskAndAnOlderResumeIsIgnored) {
  // Four tasks, with role 0 at the output task. The stopped synchronous set and the task in mode 0
  // show what a resume restores.
  TestKernel tk(1, 2, 1);
  tk.SetRole(0, 2, 0);
  tk.k.sets[1].active = -1;  // a set that stopped
  tk.Task(1, 1)->mode = 0;
  SycMsg pause = Request(SYC_MSG_PAUSE, 10);
  SykHandleMessage(&tk.k, &pause);
  EXPECT_EQ(pause.cls, SYC_MSG_NUL);
  EXPECT_EQ(tk.k.pause, 1);
  EXPECT_EQ(tk.k.pause_sequence, 10);
  for (SycTask* t : tk.Chain()) EXPECT_EQ(*t->pause_flag, 1);  // every SykGo decides 3
  EXPECT_EQ(tk.Log(2, 0).Codes(), std::vector<int>{2});

  // Sequence 9 is older than the pause at 10, so the resume is refused and nothing changes: the
  // set stays stopped and role 0 never sees code 3.
  SycMsg old = Request(SYC_MSG_REPRISE, 9);
  SykHandleMessage(&tk.k, &old);
  EXPECT_EQ(old.result, SYC_MSG_REFUSED);
  EXPECT_EQ(tk.k.pause, 1);
  EXPECT_EQ(tk.k.sets[1].active, -1);
  EXPECT_EQ(tk.Log(2, 0).Count(3), 0);

  // An equal sequence is accepted: the pause is lifted, the set runs again as 1, the task in mode
  // 0 moves to 1, and role 0 receives code 3 after code 2.
  SycMsg resume = Request(SYC_MSG_REPRISE, 10);
  SykHandleMessage(&tk.k, &resume);
  EXPECT_EQ(resume.result, SYC_MSG_DONE);
  EXPECT_EQ(tk.k.pause, 0);
  EXPECT_EQ(tk.k.sets[1].active, 1);
  EXPECT_EQ(Modes(tk), (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(tk.Log(2, 0).Codes(), (std::vector<int>{2, 3}));

  // Sequence numbers wrap: 32767 is older than -32768.
  SycMsg late_pause = Request(SYC_MSG_PAUSE, 32767);
  SykHandleMessage(&tk.k, &late_pause);
  SycMsg wrapped = Request(SYC_MSG_REPRISE, -32768);
  SykHandleMessage(&tk.k, &wrapped);
  // Taken modulo 2^16, -32768 minus 32767 is 1, so the resume counts as newer and clears the
  // pause.
  EXPECT_EQ(tk.k.pause, 0);
}

TEST(KernelRequests, PurgeClearsFromTheEndBackwardsAndTheLastTaskPutsPurge) {
  TraceCapture cap;
  TestKernel tk(1, 2, 1);
  // Every task gets two input items and non-zero mode state, so the test can see that all of it is
  // cleared.
  for (size_t i = 0; i < tk.Chain().size(); ++i) {
    tk.Feed(i, SYC_SIL, 5);
    tk.Feed(i, SYC_SIL, 6);
    SycTask* t = tk.Chain()[i];
    t->mode = 2;
    t->mode_detail = 4;
    t->wake_on_read = 1;
    t->status = 1;
  }
  // Only the second chain task refuses the clear. The request as a whole is refused, yet the
  // checks below show every task was still purged and cleared.
  tk.Log(1, 0).handled = ~(1u << SYC_INT_CLEAR);  // this one does not handle the clear
  SycMsg purge = Request(SYC_MSG_PURGE);
  const int32_t voice = 3;
  SycMsgSetData(&purge, &voice, 4);
  SykHandleMessage(&tk.k, &purge);
  EXPECT_EQ(purge.result, SYC_MSG_REFUSED);

  std::vector<const SycTask*> order;
  for (auto& [task, code] : g_test_order) {
    EXPECT_EQ(code, SYC_INT_CLEAR);
    order.push_back(task);
  }
  // Clears run from the output task back to the input task.
  EXPECT_EQ(order, (std::vector<const SycTask*>{tk.Task(2, 0), tk.Task(1, 1), tk.Task(1, 0),
                                                tk.Task(0, 0)}));
  for (SycTask* t : tk.Chain()) {
    EXPECT_EQ(SycNext(t).code, SYC_NULL) << t->set << t->position;  // input emptied
    EXPECT_EQ(t->mode, 0);
    EXPECT_EQ(t->mode_detail, 0);
    EXPECT_EQ(t->wake_on_read, 0);
    EXPECT_EQ(t->status, 0);
    EXPECT_EQ(static_cast<TestTaskLog*>(t->own_data)->Last(SYC_INT_CLEAR)->Int32(), 3);
  }
  // The sink holds only the SYC_PURGE put by the last task.
  EXPECT_EQ(tk.SinkCodes(), std::vector<int>{SYC_PURGE});

  // Without a voice in the data, the tasks get -1.
  SycMsg bare = Request(SYC_MSG_PURGE);
  SykHandleMessage(&tk.k, &bare);
  EXPECT_EQ(tk.Log(0, 0).Last(SYC_INT_CLEAR)->Int32(), -1);
}

TEST(KernelRequests, ParamReachesEveryTaskAndTheReturnedBlockReplacesIt) {
  TestKernel tk(1, 2, 1);
  tk.Log(0, 0).handled = 0;  // handles nothing
  tk.Log(1, 0).act = [](int code, void* data) {
    if (code == SYC_INT_PARAM) static_cast<int16_t*>(data)[1] = 123;
  };
  tk.Log(1, 1).act = [](int code, void* data) {  // changes the block, but does not handle it
    if (code == SYC_INT_PARAM) static_cast<int16_t*>(data)[1] = 999;
  };
  tk.Log(1, 1).handled = 0;
  SycMsg m = Request(SYC_MSG_PARAM);
  SycSetParam(&m, SYC_PARAM_ABS_SPEED, 250);
  SykHandleMessage(&tk.k, &m);
  EXPECT_EQ(m.result, SYC_MSG_DONE);
  EXPECT_EQ(SycParamNumber(m), SYC_PARAM_ABS_SPEED);
  EXPECT_EQ(SycParamValue(m), 123);
  // The first task handles nothing and receives the original 250. The second handles the parameter
  // and rewrites it to 123, which the message keeps. The third edits it to 999 without handling
  // it, so the edit is dropped and the fourth still receives 123.
  const int expected_value[] = {250, 250, 123, 123};  // what each task received
  for (size_t i = 0; i < tk.Chain().size(); ++i) {
    const auto* call = static_cast<TestTaskLog*>(tk.Chain()[i]->own_data)->Last(SYC_INT_PARAM);
    ASSERT_NE(call, nullptr);
    // Each task receives the whole 272-byte block, though the parameter fills only four bytes.
    EXPECT_EQ(call->data.size(), 272u);
    EXPECT_EQ(call->Int16(0), SYC_PARAM_ABS_SPEED);
    EXPECT_EQ(call->Int16(2), expected_value[i]) << i;
  }

  // With no task handling it, the request is refused.
  for (SycTask* t : tk.Chain()) static_cast<TestTaskLog*>(t->own_data)->handled = 0;
  SycMsg none = Request(SYC_MSG_PARAM);
  SycSetParam(&none, SYC_PARAM_GAIN, 50);
  SykHandleMessage(&tk.k, &none);
  EXPECT_EQ(none.result, SYC_MSG_REFUSED);
}

TEST(KernelRequests, RoleRequestsAndSimpleKinds) {
  // Three tasks, with role 0 at the output task and role 1 at the synchronous set's second task,
  // which refuses marks; nobody holds role 2.
  TestKernel tk(0, 2, 1);
  tk.SetRole(0, 2, 0);
  tk.SetRole(1, 1, 1);
  tk.Log(1, 1).handled = 0;  // refuses marks
  struct Case {
    int kind;
    const SycTask* receiver;
    int code;
    int result;
  } cases[] = {
      {SYC_MSG_SYNCHRO, tk.Task(2, 0), 0, SYC_MSG_DONE},
      {SYC_MSG_MARK, tk.Task(1, 1), 1, SYC_MSG_REFUSED},
      {SYC_MSG_MEMO, nullptr, -1, SYC_MSG_REFUSED},  // no role-2 task
      {SYC_MSG_CFLUX, nullptr, -1, SYC_MSG_DONE},
      {SYC_MSG_SWITCH1, nullptr, -1, SYC_MSG_DONE},
  };
  // The order log is cleared for each case so that it holds only that case's interrupts; kinds
  // without a receiver must reach no task.
  for (const Case& c : cases) {
    g_test_order.clear();
    SycMsg m = Request(c.kind);
    SykHandleMessage(&tk.k, &m);
    EXPECT_EQ(m.result, c.result) << c.kind;
    if (c.receiver) {
      ASSERT_EQ(g_test_order.size(), 1u) << c.kind;
      EXPECT_EQ(g_test_order[0].first, c.receiver);
      EXPECT_EQ(g_test_order[0].second, c.code);
    } else {
      EXPECT_TRUE(g_test_order.empty()) << c.kind;
    }
  }

  SycTraceSetLevel(1);
  SycTraceSetDebugLevel(0);
  // Both levels move by 2 from the values set just before: debug from 0 to 2, trace from 1 to 3.
  SycMsg dbg = Request(SYC_MSG_DBGIT);
  const int32_t two = 2;
  SycMsgSetData(&dbg, &two, 4);
  SykHandleMessage(&tk.k, &dbg);
  dbg.kind = SYC_MSG_DEBUG;
  // The handled message was marked NUL, so its class must be set back to RQT before it is handled
  // again.
  dbg.cls = SYC_MSG_RQT;
  SykHandleMessage(&tk.k, &dbg);
  EXPECT_EQ(SycTraceDebugLevel(), 2);
  EXPECT_EQ(SycTraceLevel(), 3);
  // Both levels are reset so that later tests start from 0.
  SycTraceSetLevel(0);
  SycTraceSetDebugLevel(0);

  // FLUXM 0 stops every set; a STOP for the kernel (group 1) ends its loop,
  // any other STOP holds every task.
  tk.k.running = true;
  SycMsg fluxm = Request(SYC_MSG_FLUXM);
  const int32_t zero = 0;
  SycMsgSetData(&fluxm, &zero, 4);
  SykHandleMessage(&tk.k, &fluxm);
  // The synchronous set started at 1 and the output set, the last active one, at 2, and both are
  // negated.
  EXPECT_EQ(tk.k.sets[1].active, -1);
  EXPECT_EQ(tk.k.sets[2].active, -2);
  SycMsg stop = Request(SYC_MSG_STOP);
  // A stop with the default group leaves the loop running and puts every task in mode 3.
  SykHandleMessage(&tk.k, &stop);
  EXPECT_TRUE(tk.k.running);
  EXPECT_EQ(Modes(tk), (std::vector<int>{3, 3, 3}));
  stop = Request(SYC_MSG_STOP);
  stop.group = 1;
  SykHandleMessage(&tk.k, &stop);
  EXPECT_FALSE(tk.k.running);
}

TEST(KernelRequests, ModeListSetsDetailsAndResetsTheAddressedTasks) {
  TestKernel tk(1, 2, 1);
  // The synchronous set starts stopped and every task holds one SIL item, so the reset and the
  // reactivation both show.
  tk.k.sets[1].active = -1;
  for (size_t i = 0; i < tk.Chain().size(); ++i) tk.Feed(i, SYC_SIL, 1);
  SycModeEntry list[2];
  list[0].set = 1;  // every task of the synchronous set, reset
  list[0].detail = 4;
  list[0].reset = 1;
  list[1].set = 2;
  list[1].position = 0;
  list[1].detail = 5;
  SycMsg m = Request(SYC_MSG_MODE);
  // Entry 0 picks every task of set 1 with detail 4 and a reset. Entry 1 picks only the output
  // task with detail 5 and no reset. The input task is not addressed and keeps detail 0.
  SycSetModeList(&m, list, 2);
  SykHandleMessage(&tk.k, &m);
  EXPECT_EQ(m.result, SYC_MSG_DONE);
  std::vector<int> details;
  for (SycTask* t : tk.Chain()) details.push_back(t->mode_detail);
  EXPECT_EQ(details, (std::vector<int>{0, 4, 4, 5}));
  EXPECT_EQ(tk.k.sets[1].active, 1);
  // The reset tasks lost their input, were cleared, last one first, and the
  // last of them put SYC_PURGE for the task after it.
  EXPECT_EQ(SycNext(tk.Task(1, 0)).code, SYC_NULL);
  EXPECT_EQ(SycNext(tk.Task(1, 1)).code, SYC_NULL);
  // Tasks that were not reset keep their SIL, and in the output task's input it comes ahead of the
  // SYC_PURGE.
  EXPECT_EQ(SycNext(tk.Task(0, 0)).code, SYC_SIL);
  EXPECT_EQ(SycNext(tk.Task(2, 0)).code, SYC_SIL);
  EXPECT_EQ(SycNext(tk.Task(2, 0)).code, SYC_PURGE);
  // Only the two reset tasks were cleared, the second before the first.
  ASSERT_EQ(g_test_order.size(), 2u);
  EXPECT_EQ(g_test_order[0].first, tk.Task(1, 1));
  EXPECT_EQ(g_test_order[1].first, tk.Task(1, 0));
}

// Flow control.
struct SmodCase {
  const char* name;
  int in, syn, out;             // set sizes
  std::vector<int> modes;       // before, in chain order
  std::vector<int> wakes;
  // The flow request to send. The result is what SykHandleMessage stores, and the after-vectors
  // are compared in chain order.
  SycSmodData d;
  int result;
  std::vector<int> modes_after;
  std::vector<int> wakes_after;
};

// The arguments follow the order mode, propagate, upstream, set, position, with channel 0 unless
// it is given.
SycSmodData Smod(int mode, int propagate, int upstream, int set, int position, int channel = 0) {
  SycSmodData d;
  d.mode = mode;
  d.propagate = static_cast<int16_t>(propagate);
  d.upstream = static_cast<int16_t>(upstream);
  d.set = static_cast<int16_t>(set);
  d.position = static_cast<int16_t>(position);
  d.channel = static_cast<int16_t>(channel);
  return d;
}

TEST(KernelRequests, FlowControl) {
  // Senders are named by set and position, while the vectors count chain indices. In the first
  // case the sender (1, 1) is chain task 2: it takes mode 2 and marks chain task 3 to wake on
  // read. The failing cases leave the state unchanged: an upstream request from the chain's first
  // task has no producer, and position 5 names no task.
  const SmodCase cases[] = {
      {"producer held, consumer marked", 1, 3, 1, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0},
       Smod(2, 0, 0, 1, 1), 0, {1, 1, 2, 1, 1}, {0, 0, 0, 1, 0}},
      {"last of its set: the consumer is in the next set", 1, 2, 1, {1, 1, 1, 1}, {0, 0, 0, 0},
       Smod(2, 0, 0, 1, 1), 0, {1, 1, 2, 1}, {0, 0, 0, 1}},
      {"resume upstream around a held task", 1, 3, 1, {0, 2, 1, 2, 1}, {0, 0, 0, 1, 1},
       Smod(1, 1, 1, 2, 0), 0, {1, 2, 1, 1, 1}, {0, 0, 1, 1, 0}},
      {"first of its set: the producer is the last of the previous set", 2, 1, 0, {1, 2, 1},
       {0, 0, 1}, Smod(1, 1, 1, 1, 0), 0, {1, 1, 1}, {0, 0, 0}},
      {"hold propagated upstream", 1, 2, 0, {1, 1, 1}, {0, 0, 0}, Smod(3, 1, 0, 1, 1), 0,
       {3, 3, 3}, {1, 1, 0}},
      {"no previous set", 0, 2, 1, {2, 1, 1}, {0, 1, 0}, Smod(1, 1, 1, 1, 0), SYC_MSG_INVALID,
       {2, 1, 1}, {0, 1, 0}},
      {"negative position", 1, 1, 0, {2, 1}, {0, 1}, Smod(1, 1, 1, 1, -1), SYC_MSG_INVALID,
       {2, 1}, {0, 1}},
      {"negative channel", 1, 1, 0, {2, 1}, {0, 1}, Smod(1, 1, 1, 1, 0, -1), SYC_MSG_INVALID,
       {2, 1}, {0, 1}},
      {"no such task", 1, 1, 0, {2, 1}, {0, 1}, Smod(1, 0, 0, 1, 5), SYC_MSG_INVALID, {2, 1},
       {0, 1}},
  };
  for (const SmodCase& c : cases) {
    // A fresh kernel for each case keeps one case's changes out of the next.
    TestKernel tk(c.in, c.syn, c.out);
    for (size_t i = 0; i < tk.Chain().size(); ++i) {
      tk.Chain()[i]->mode = c.modes[i];
      tk.Chain()[i]->wake_on_read = c.wakes[i];
    }
    SycMsg m = Request(SYC_MSG_SMOD);
    SycMsgSetData(&m, &c.d, sizeof c.d);
    SykHandleMessage(&tk.k, &m);
    EXPECT_EQ(m.result, c.result) << c.name;
    EXPECT_EQ(Modes(tk), c.modes_after) << c.name;
    EXPECT_EQ(Wakes(tk), c.wakes_after) << c.name;
  }
}

// The streams' own requests, carried by the master: a producer at high water
// is held and its consumer marked; the consumer, at low water, resumes it.
TEST(KernelRequests, HighAndLowWaterGoThroughTheMaster) {
  TestKernel tk(0, 2, 0);
  ASSERT_TRUE(SycMasterConnect(&tk.k));
  SycTask* producer = tk.Task(1, 0);
  SycTask* consumer = tk.Task(1, 1);
  // The test expects 1500 items on the producer's output to hold it at once and queue a request.
  // The consumer is marked only when the kernel's tick hands that request to SykHandleMessage.
  for (int i = 0; i < 1500; ++i) tk.Feed(1, SYC_SIL, static_cast<uint32_t>(i));
  EXPECT_EQ(producer->mode, 2);
  EXPECT_TRUE(tk.k.msgs_pending);
  EXPECT_EQ(consumer->wake_on_read, 0);  // not before the kernel's tick
  tk.Tick();
  EXPECT_FALSE(tk.k.msgs_pending);
  EXPECT_EQ(producer->mode, 2);
  EXPECT_EQ(consumer->wake_on_read, 1);
  // The answer reached the producer's interrupt entry.
  const auto* answer = tk.Log(1, 0).Last(SYC_INT_ANSWER);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->msg.kind, SYC_MSG_SMOD);
  EXPECT_EQ(answer->msg.result, SYC_MSG_DONE);
  EXPECT_EQ(answer->msg.cls, SYC_MSG_RAK);

  for (int i = 0; i < 1201; ++i) ASSERT_EQ(SycNext(consumer).code, SYC_SIL);  // 299 left
  // After 1201 reads the consumer is expected to ask for a resume, which the next tick carries
  // out: the producer returns to mode 1 and the consumer stops waking on read.
  EXPECT_EQ(consumer->flow_request, SYK_FLOW_RESUME);
  tk.Tick();
  EXPECT_EQ(producer->mode, 1);
  EXPECT_EQ(consumer->wake_on_read, 0);
  EXPECT_EQ(tk.Log(1, 1).Last(SYC_INT_ANSWER)->msg.result, SYC_MSG_DONE);
}

}  // namespace

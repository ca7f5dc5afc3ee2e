/*
 * Tests the shared engine state without a running kernel. Each test uses a fresh MirdalEngine
 * whose hooks record messages through a Recorder, and calls the text, command, wait and notify
 * operations directly, in the order the engine thread and the client would. MutexHolder holds the
 * mutex from another thread to drive every operation through its locked path.
 */
#include "server/state/engine_work.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "kernel/master.h"
#include "kernel/trace_capture_test_util.h"
#include "server/state/engine_notify.h"
#include "server/state/recorder_test_util.h"

namespace {

class EngineWorkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e_.hooks = rec_.Hooks();
    e_.notif_message = 0xC123;
    // MirdalQueueCommand refuses every command while this is false.
    e_.kernel_running = true;
  }
  void SetText(const std::string& s) {
    MirdalLock lock(&e_);
    e_.text = s;
    e_.text_pos = 0;
  }
  // Takes every piece of the pending text; results and pieces in order.
  std::vector<std::string> Pieces(std::vector<int>* results) {
    // Collects the pieces until MirdalGetText returns less than 1, which covers no text, a stop
    // and every error result.
    std::vector<std::string> out;
    for (;;) {
      char buf[512];
      // A value the call must overwrite; a length left unset would show in the checks.
      int n = -7;
      const int r = MirdalGetText(&e_, buf, sizeof buf, &n);
      if (r < 1) break;
      results->push_back(r);
      EXPECT_EQ(buf[n], '\0');
      EXPECT_LE(n, 511);
      out.emplace_back(buf, static_cast<size_t>(n));
    }
    return out;
  }
  MirdalEngine e_;
  Recorder rec_;
};

// Builds a text of n 'x' characters with the given characters placed at their indexes.
std::string Filled(size_t n, std::vector<std::pair<size_t, char>> marks) {
  std::string s(n, 'x');
  for (auto [at, c] : marks) s[at] = c;
  return s;
}

// With 512-byte buffers a piece holds at most 511 bytes, and the cut is searched from index 511
// down to 1 of what remains. For 1500: a blank at 400 gives 400; then the period at 900 is index
// 500 of the rest, giving 500; the blank at 1300 is index 400 of what follows, giving 400; 200
// remain.
TEST_F(EngineWorkTest, TextIsCutBeforeTheLastBlankOrPeriod) {
  const struct {
    const char* name;
    std::string text;
    std::vector<size_t> lengths;
  } cases[] = {
      {"700, period last before 511", Filled(700, {{100, ' '}, {300, ' '}, {505, '.'}, {600, ' '}}), {505, 195}},
      {"blank at 511 itself", Filled(700, {{200, ' '}, {511, ' '}}), {511, 189}},
      {"no blank", Filled(700, {}), {511, 189}},
      {"blank at 0 only", Filled(700, {{0, ' '}}), {511, 189}},
      {"511 fits", Filled(511, {{10, ' '}}), {511}},
      {"512 without blank", Filled(512, {}), {511, 1}},
      {"1500", Filled(1500, {{400, ' '}, {900, '.'}, {1300, ' '}}), {400, 500, 400, 200}},
  };
  for (const auto& c : cases) {
    SetText(c.text);
    std::vector<int> results;
    std::vector<std::string> pieces = Pieces(&results);
    std::vector<size_t> lengths;
    std::string joined;
    for (const auto& p : pieces) {
      lengths.push_back(p.size());
      joined += p;
    }
    EXPECT_EQ(lengths, c.lengths) << c.name;
    EXPECT_EQ(joined, c.text) << c.name;
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back(), 1) << c.name;
    for (size_t i = 0; i + 1 < results.size(); ++i) EXPECT_EQ(results[i], 2) << c.name;
  }
}

// Bit 2 is set while a piece was taken, and cleared by the call that finds no text, which also
// sets let_messages.
TEST_F(EngineWorkTest, BusyMarkFollowsTheText) {
  SetText("hello");
  char buf[512];
  int n;
  EXPECT_EQ(MirdalGetText(&e_, buf, sizeof buf, &n), 1);
  EXPECT_EQ(e_.busy, 4);
  EXPECT_EQ(MirdalGetText(&e_, buf, sizeof buf, &n), 0);
  EXPECT_EQ(e_.busy, 0);
  EXPECT_TRUE(e_.let_messages);
  EXPECT_EQ(n, 0);
}

// The stop sets stop_seen; TakeCommand then drops the first '<' and clears the mark, so the second
// '<' is returned and the queue is then empty.
TEST_F(EngineWorkTest, StopIsReportedOnceAndDropsALaterInterrupt) {
  TraceCapture cap;
  e_.stop = true;
  char buf[512];
  int n;
  EXPECT_EQ(MirdalGetText(&e_, buf, sizeof buf, &n), -1);
  EXPECT_NE(cap.Text().find("WININPUT : GetText() detects synEngFlg\n"), std::string::npos);
  EXPECT_EQ(MirdalGetText(&e_, buf, sizeof buf, &n), 0);
  ASSERT_EQ(MirdalQueueCommand(&e_, '<', 0), 1);
  ASSERT_EQ(MirdalQueueCommand(&e_, '<', 0), 1);
  int32_t v;
  // The first interrupt after the stop goes, the second is delivered.
  EXPECT_EQ(MirdalTakeCommand(&e_, &v), '<');
  EXPECT_EQ(MirdalTakeCommand(&e_, &v), 0);
}

// Ten slots hold nine commands: the tenth would make tail equal head, which reads as an empty
// ring. After nine takes head and tail are both 9, so 'A' goes into slot 9 and tail wraps to 0.
TEST_F(EngineWorkTest, CommandRingHoldsNine) {
  for (int i = 0; i < 9; ++i) ASSERT_EQ(MirdalQueueCommand(&e_, 'w', 100 + i), 1) << i;
  EXPECT_EQ(MirdalQueueCommand(&e_, 'p', 1), 0);
  for (int i = 0; i < 9; ++i) {
    int32_t v;
    EXPECT_EQ(MirdalTakeCommand(&e_, &v), 'w');
    EXPECT_EQ(v, 100 + i);
  }
  int32_t v = 5;
  EXPECT_EQ(MirdalTakeCommand(&e_, &v), 0);
  EXPECT_EQ(e_.idle_mark, 2);
  // The ring wraps around; a -1 gain comes back as -1.
  EXPECT_EQ(MirdalQueueCommand(&e_, 'A', -1), 1);
  EXPECT_EQ(e_.idle_mark, 0);
  EXPECT_EQ(MirdalTakeCommand(&e_, &v), 'A');
  EXPECT_EQ(v, -1);
  // A refused command leaves the ring empty, so the take returns 0.
  e_.kernel_running = false;
  EXPECT_EQ(MirdalQueueCommand(&e_, '>', 0), MIRDAL_NOT_RUNNING);
  EXPECT_EQ(MirdalTakeCommand(&e_, &v), 0);
}

// The interrupt empties the text at once; only the first discard answers it, since it clears
// purge.
TEST_F(EngineWorkTest, InterruptEmptiesTheTextAndDiscardAnswersOnce) {
  SetText("some text");
  ASSERT_EQ(MirdalQueueCommand(&e_, '<', 0), 1);
  EXPECT_TRUE(e_.text.empty());
  EXPECT_TRUE(e_.purge);
  EXPECT_TRUE(MirdalDiscardText(&e_));
  EXPECT_FALSE(e_.purge);
  EXPECT_TRUE(MirdalDiscardText(&e_));
  EXPECT_EQ(rec_.Take(), (std::vector<RecordedMsg>{{true, MIRDAL_MSG_INTERRUPT, 1, 1}}));
}

// idle_mark starts at 0, so the first wait returns without telling the client. The empty take sets
// the mark to 2, and the event set just before lets the second wait return at once.
TEST_F(EngineWorkTest, WaitForWorkTellsTheClientOnlyWhenIdle) {
  e_.sync_created = true;
  MirdalWaitForWork(&e_);  // not idle: returns at once
  EXPECT_TRUE(rec_.Take().empty());
  int32_t v;
  EXPECT_EQ(MirdalTakeCommand(&e_, &v), 0);
  MirdalWake(&e_);  // the wait takes this signal
  MirdalWaitForWork(&e_);
  EXPECT_EQ(rec_.Take(), (std::vector<RecordedMsg>{{true, MIRDAL_MSG_WAITING, 0, 0}}));
}

// An engine with nothing to do whose master has not looked at the command
// queue yet has it look at the next step: it does not spin until the tick,
// and a command queued meanwhile is taken at once.
TEST_F(EngineWorkTest, WaitForWorkBeforeTheQueueWasSeenAsksTheMasterAtOnce) {
  // The test checks that SykServeMasterSoon sets msgs_pending on a connected master, and that a
  // wait after the empty take does not set it.
  SycKernel* k = SycKernelGet();
  ASSERT_TRUE(SycMasterConnect(k));
  k->msgs_pending = false;
  e_.sync_created = true;
  MirdalWaitForWork(&e_);
  EXPECT_TRUE(k->msgs_pending);
  EXPECT_TRUE(rec_.Take().empty());  // no wait
  k->msgs_pending = false;
  int32_t v;
  EXPECT_EQ(MirdalTakeCommand(&e_, &v), 0);  // the queue seen empty
  MirdalWake(&e_);
  MirdalWaitForWork(&e_);
  EXPECT_FALSE(k->msgs_pending);
  SycMasterDisconnect(k);
}

// With the mutex held elsewhere each call waits out its kMirdalLockMs bound and must leave text,
// ring and purge as they were.
TEST_F(EngineWorkTest, LockedStateChangesNothing) {
  SetText("pending");
  {
    MirdalLock lock(&e_);
    e_.ring[0] = {'>', 0};
    e_.ring_tail = 1;
    e_.purge = true;
  }
  TraceCapture cap;
  {
    MutexHolder holder(&e_);
    char buf[512];
    int n;
    int32_t v;
    EXPECT_EQ(MirdalGetText(&e_, buf, sizeof buf, &n), MIRDAL_LOCKED);
    EXPECT_EQ(MirdalQueueCommand(&e_, 'w', 50), MIRDAL_LOCKED);
    EXPECT_EQ(MirdalTakeCommand(&e_, &v), 0);
    EXPECT_FALSE(MirdalDiscardText(&e_));
    // The pitch message is still posted with the new value; only the stored pitch stays 100.
    MirdalNotify(&e_, {10, 130, 0});  // still sent, not kept
  }
  EXPECT_EQ(e_.text, "pending");
  EXPECT_EQ(e_.ring_tail, 1);
  EXPECT_EQ(e_.ring_head, 0);
  EXPECT_TRUE(e_.purge);
  EXPECT_EQ(e_.pitch, 100);
  EXPECT_EQ(rec_.Take(), (std::vector<RecordedMsg>{{true, MIRDAL_MSG_CHANGED, 1, 130}}));
  EXPECT_NE(cap.Text().find("could not be discarded"), std::string::npos);
}

// Kind 17 with 5000 gives rate 1000000 / 5000 = 200 and keeps 5000 as the offset. Kind 3 lies in 0
// to 4 and sends its second word 9; kind 20 sends its first word 7, both under the registered
// number.
TEST_F(EngineWorkTest, NotificationsUpdateTheStateAndReachTheClient) {
  const struct {
    MirdalNotification n;
    RecordedMsg sent;
    int32_t rate, pitch, duration_offset, pitch_offset;
  } cases[] = {
      {{10, 120, 0}, {true, 1130, 1, 120}, 100, 120, 0, 20},
      {{11, 50, 0}, {true, 1130, 2, 200}, 200, 100, -50, 0},
      {{17, 5000, 0}, {true, 1130, 2, 200}, 200, 100, 5000, 0},
      {{3, 7, 9}, {true, 0xC123, 3, 9}, 100, 100, 0, 0},
      {{20, 7, 9}, {true, 0xC123, 20, 7}, 100, 100, 0, 0},
  };
  for (const auto& c : cases) {
    {
      MirdalLock lock(&e_);
      MirdalResetLocked(&e_);
    }
    MirdalNotify(&e_, c.n);
    EXPECT_EQ(rec_.Take(), std::vector<RecordedMsg>{c.sent}) << c.n.kind;
    EXPECT_EQ(e_.rate, c.rate) << c.n.kind;
    EXPECT_EQ(e_.pitch, c.pitch) << c.n.kind;
    EXPECT_EQ(e_.duration_offset, c.duration_offset) << c.n.kind;
    EXPECT_EQ(e_.pitch_offset, c.pitch_offset) << c.n.kind;
  }
  TraceCapture cap;
  // Speed 0 is dropped: nothing posted, the rate unchanged.
  MirdalNotify(&e_, {11, 0, 0});
  EXPECT_TRUE(rec_.Take().empty());
  EXPECT_EQ(e_.rate, 100);

  // Two words of data fill both fields of the record.
  SycMsg m;
  m.notif = 4;
  const int32_t words[2] = {11, 22};
  SycMsgSetData(&m, words, sizeof words);
  const MirdalNotification n = MirdalNotificationOf(m);
  EXPECT_EQ(n.kind, 4);
  EXPECT_EQ(n.first, 11);
  EXPECT_EQ(n.second, 22);
}

TEST(EngineConversions, RatesAndOffsets) {
  // 10000 / 50 = 200 and 1000000 / 8000 = 125; rate 5000 is limited to 1000, so 10000 / 1000 - 100
  // = -90.
  EXPECT_EQ(MirdalRateOfRelative(50), 200);
  EXPECT_EQ(MirdalRateOfAbsolute(8000), 125);
  const std::pair<int32_t, int32_t> offsets[] = {{100, 0}, {200, -50}, {150, -34}, {10, 400}, {5000, -90}};
  for (auto [rate, offset] : offsets) EXPECT_EQ(MirdalDurationOffset(rate), offset) << rate;
}

}  // namespace

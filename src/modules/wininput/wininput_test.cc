/*
 * Drives the wininput module through a real stream. The fixture loads the module, links the task's
 * output to a reader task and records the engine's messages through the hooks. Each test calls
 * init, go or interrupt and compares the items read back, rendered as "code value" strings.
 */
#include "modules/wininput/wininput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/stream.h"
#include "kernel/task.h"
#include "kernel/trace.h"
#include "server/state/engine_work.h"
#include "server/state/recorder_test_util.h"

namespace {

// A wininput task whose output feeds a reader task through a rotating
// buffer; the engine's state is the process one, with a kernel that runs
// (not threaded, so nothing waits).
class WininputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SycTraceToStream(nullptr);
    e_ = MirdalEngineGet();
    e_->hooks = rec_.Hooks();
    module_ = WininputModuleEntry();
    ASSERT_NE(module_.load(nullptr, 0, nullptr, nullptr), 0);
    // The engine state belongs to the process and outlives each test, so kernel_running and the
    // hooks are cleared again in TearDown.
    e_->kernel_running = true;
    task_.module = &module_;
    task_.set = SYC_SET_IN;
    ASSERT_EQ(SykLinkBuffer(&task_, &reader_), 0);
  }
  void TearDown() override {
    // The module is closed before its streams and released last, the reverse of SetUp.
    module_.close(&task_);
    SykCloseOut(&task_);
    SykCloseIn(&reader_);
    module_.release(0);
    e_->kernel_running = false;
    e_->hooks = {};
  }
  bool Init(const int* vox) {
    char name[] = "wininput";
    char* argv[] = {name, nullptr};
    return module_.init(&task_, vox, 1, argv, nullptr) != 0;
  }
  // Every item the task put since the last call, as "code value" or "TXT n".
  std::vector<std::string> Items() {
    std::vector<std::string> out;
    for (;;) {
      SycItem it = SycNext(&reader_);
      if (it.code == SYC_NULL) break;
      if (it.code == SYC_TXT) {
        // A text payload is read out whole and reported only by its size; other payloads are
        // dropped before the next item is taken.
        std::string text(static_cast<size_t>(SycPayloadSize(it)), '\0');
        SycRead(&reader_, text.data(), static_cast<int>(text.size()));
        out.push_back("TXT " + std::to_string(text.size()));
        continue;
      }
      if (SycPayloadSize(it) > 0) SycDrop(&reader_, &it);
      out.push_back(std::to_string(it.code) + " " + std::to_string(static_cast<int32_t>(it.value)));
    }
    return out;
  }
  int Go() {
    task_.steps = 0;
    return module_.go(&task_);
  }
  WininputData* Data() { return static_cast<WininputData*>(SycOwnData(&task_)); }
  std::string Sgm(int kind, int number) {
    return std::to_string(SYC_SGM) + " " + std::to_string(static_cast<int32_t>(SycMakeValue(number, kind)));
  }

  MirdalEngine* e_ = nullptr;
  Recorder rec_;
  SycModule module_{};
  SycTask task_, reader_;
};

TEST_F(WininputTest, AnnouncesThenDeliversATextInPieces) {
  int vox[MAX_SYC_VOX] = {};
  // Only voice 2 is flagged, so the first item announces voice 2.
  vox[2] = 1;
  ASSERT_TRUE(Init(vox));
  EXPECT_EQ(task_.input_method, SYC_ITF_NULL);
  // The text arrives in the engine's set (Windows-1252, announced as 11).
  EXPECT_EQ(Items(), (std::vector<std::string>{"10 2", "4 11", Sgm(SYC_SGM_DEB, 1)}));

  std::string text;
  while (text.size() < 1000) text += "word ";
  text.resize(1000);
  {
    MirdalLock lock(e_);
    e_->text = text;
    e_->text_pos = 0;
  }
  EXPECT_EQ(Go(), 0);
  // Blanks at 4, 9, ... 509, 514: cut before the one at 509.
  EXPECT_EQ(Items(), (std::vector<std::string>{Sgm(SYC_SGM_LOG, 1), "TXT 509", "TXT 491", "125 0"}));
  // last_result is 1 once the final piece has gone.
  EXPECT_EQ(Data()->last_result, 1);
}

TEST_F(WininputTest, ResetsRestartTheNumbering) {
  ASSERT_TRUE(Init(nullptr));
  Items();
  // Starting from 3, the reset, the clear and the reset below make -4, -5 and -6, so the step
  // afterwards puts LOG mark 6.
  Data()->log_counter = 3;
  int32_t voice = -1;
  // With purge set, the reset records exactly one interrupt message through the hooks.
  e_->purge = true;
  EXPECT_EQ(module_.interrupt(&task_, SYC_INT_RESET, &voice), 1);
  EXPECT_EQ(rec_.Take(), (std::vector<RecordedMsg>{{true, MIRDAL_MSG_INTERRUPT, 1, 1}}));
  // Voice -1 takes the task's own voice, here 0, because Init got no vox.
  EXPECT_EQ(Items(), (std::vector<std::string>{"10 0", Sgm(SYC_SGM_TXT, 1)}));
  EXPECT_EQ(module_.interrupt(&task_, SYC_INT_CLEAR, nullptr), 1);
  EXPECT_EQ(Items(), (std::vector<std::string>{Sgm(SYC_SGM_TXT, 1)}));
  EXPECT_EQ(Data()->log_counter, -5);
  voice = 1;
  EXPECT_EQ(module_.interrupt(&task_, SYC_INT_RESET, &voice), 1);
  EXPECT_EQ(Items(), (std::vector<std::string>{"10 1", Sgm(SYC_SGM_TXT, 1)}));
  // A code other than clear or reset is refused with 0.
  EXPECT_EQ(module_.interrupt(&task_, SYC_INT_PARAM, nullptr), 0);
  // The first step after the resets puts the next LOG mark.
  EXPECT_EQ(Go(), 0);
  EXPECT_EQ(Items(), (std::vector<std::string>{Sgm(SYC_SGM_LOG, 6)}));
}

TEST_F(WininputTest, StopEndsTheStreamAndEveryLaterReset) {
  ASSERT_TRUE(Init(nullptr));
  Items();
  {
    MirdalLock lock(e_);
    // A stop makes the first step put LOG mark 1 and then end the stream with 2.
    e_->stop = true;
  }
  Go();
  EXPECT_EQ(Items(), (std::vector<std::string>{Sgm(SYC_SGM_LOG, 1), "127 2"}));
  EXPECT_EQ(Data()->stop_seen, 1);
  // Every later clear still puts TXT mark 1 and ends the stream again.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(module_.interrupt(&task_, SYC_INT_CLEAR, nullptr), 1);
    EXPECT_EQ(Items(), (std::vector<std::string>{Sgm(SYC_SGM_TXT, 1), "127 2"})) << i;
  }
}

TEST_F(WininputTest, InitRefusesATaskOutsideTheInputSet) {
  // A task outside the input set fails Init; its stderr output is captured and discarded.
  task_.set = SYC_SET_SYN;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Init(nullptr));
  testing::internal::GetCapturedStderr();
}

}  // namespace

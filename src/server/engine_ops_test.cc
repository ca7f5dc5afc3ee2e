#include "server/engine_ops.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/main/modules_test_util.h"
#include "modules/predoc/predoc.h"
#include "modules/waveout/audio_out.h"
#include "modules/wininput/wininput.h"
#include "platform/clock.h"
#include "server/state/engine_work.h"
#include "server/state/recorder_test_util.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The engine with a test chain: wininput and a copier in the input set, a
// copier in the synchronous set and a copier writing the items as text to
// out.txt. The master takes the client's commands at its ticks.
class EngineOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A directory of its own: CTest runs the tests of this file side by side.
    std::string tmpl = ::testing::TempDir() + "engine_ops_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl + "/";
    Write(dir_ + "voix.dsc", "kal en.USA.iso - m 100 100 100 100 100 0 - kal.rgl kal.dsc\n");
    Write(dir_ + "canaux.dsc", "IN_SET standard\nmdl wininput copier\ni/o null\nSYN_SET passed\nmdl copier\n"
                               "OUT_SET passed\nmdl copier\ni/o plain " + dir_ + "out.txt\n");
    Write(dir_ + "talivo.reg", "[MirdalPath]\nDataCommon = " + dir_ + "\nError = " + dir_ + "trace.txt\n");
    test_modules::counters.Reset();
    modules_[0] = WininputModuleEntry();
    test_modules::Table(&modules_[1]);  // copier first
    modules_[2] = modules_[5];          // then null
    MirdalSetupInfo info;
    info.settings_path = dir_ + "talivo.reg";
    info.modules = modules_;
    info.module_count = 3;
    MirdalSetup(info);
    e_ = MirdalEngineGet();
    e_->hooks = rec_.Hooks();
  }
  void TearDown() override {
    if (e_->kernel_running) MirdalStop(e_);
    MirdalJoinEngine();
    std::system(("rm -rf " + dir_).c_str());
  }
  int32_t Speak(const std::string& text) {
    return MirdalSpeak(e_, reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0);
  }
  // Waits (bounded) for a condition that the engine thread brings about.
  template <class F>
  bool WaitFor(F done) {
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      PlatSleepMs(10);
    }
    return false;
  }
  // Waits (bounded) for the engine to report idle.
  bool WaitIdle() {
    for (int i = 0; i < 2000; ++i) {
      if (MirdalState(e_) == 2) return true;
      PlatSleepMs(10);
    }
    return false;
  }

  std::string dir_;
  SycModule modules_[8];
  MirdalEngine* e_ = nullptr;
  Recorder rec_;
};

TEST_F(EngineOpsTest, LifeOfTheEngine) {
  EXPECT_EQ(MirdalState(e_), 0);
  EXPECT_EQ(Speak("too early"), MIRDAL_NOT_RUNNING);
  EXPECT_EQ(MirdalStop(e_), MIRDAL_NOT_RUNNING);

  MirdalArgs start;
  start.client_window = 77;
  ASSERT_EQ(MirdalCall(MIRDAL_START, start), 1);
  ASSERT_TRUE(rec_.WaitFor({false, MIRDAL_MSG_REPLY, 0, 2}));
  EXPECT_EQ(MirdalCall(MIRDAL_START, start), MIRDAL_FAILED);  // already running
  EXPECT_EQ(MirdalLastCommandLine()[2], dir_ + "/canaux.dsc");
  EXPECT_EQ(MirdalGetRate(e_), 100);
  EXPECT_EQ(MirdalGetPitch(e_), 100);
  EXPECT_EQ(MirdalGetGain(e_), 100);
  ASSERT_TRUE(WaitIdle());  // the master found the command queue empty

  // A text of 700 characters; the second speak finds it still pending (the
  // test holds the mutex so that the engine thread cannot take it between).
  std::string text;
  while (text.size() < 700) text += "Word" + std::to_string(text.size()) + (text.size() % 7 ? " " : ".");
  text.resize(700);
  {
    MirdalLock lock(e_);
    ASSERT_TRUE(lock.held());
    EXPECT_EQ(Speak(text), 1);
    EXPECT_EQ(Speak("second"), MIRDAL_TEXT_PENDING);
    EXPECT_EQ(MirdalState(e_), 4);
  }
  ASSERT_TRUE(WaitIdle());

  // Rate, pitch and gain are kept at once and reach every task as PARAM
  // requests through the master (the test holds the mutex so that the
  // master, which an idle engine serves at once, cannot take them before
  // they are read back).
  {
    MirdalLock lock(e_);
    EXPECT_EQ(MirdalCall(MIRDAL_SET_RATE, {0, 0, 150, nullptr, 0}), 1);
    EXPECT_EQ(MirdalCall(MIRDAL_SET_PITCH, {0, 0, 120, nullptr, 0}), 1);
    EXPECT_EQ(MirdalCall(MIRDAL_SET_GAIN, {0, 0, 80, nullptr, 0}), 1);
    EXPECT_EQ(MirdalCall(MIRDAL_GET_RATE, {}), 150);
    EXPECT_EQ(MirdalCall(MIRDAL_GET_PITCH, {}), 120);
    EXPECT_EQ(MirdalCall(MIRDAL_GET_GAIN, {}), 80);
    EXPECT_EQ(e_->duration_offset, -34);
    EXPECT_EQ(e_->pitch_offset, 20);
  }
  // Three copier tasks, three parameters each.
  ASSERT_TRUE(WaitFor([] { return test_modules::counters.interrupts[SYC_INT_PARAM] >= 9; }));
  EXPECT_EQ(MirdalCall(MIRDAL_PAUSE, {}), 1);
  EXPECT_EQ(MirdalCall(MIRDAL_RESUME, {}), 1);
  ASSERT_TRUE(WaitIdle());

  // Nine commands wait; the tenth is refused (the test holds the mutex so
  // that the master cannot take any meanwhile).
  {
    MirdalLock lock(e_);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(MirdalSetGain(e_, 80), 1);
    EXPECT_EQ(MirdalSetGain(e_, 80), 0);
  }
  ASSERT_TRUE(WaitIdle());

  // A gain out of range is kept clamped (the command's 16-bit parameter
  // block would have wrapped 70000 into 4464).
  for (const auto& [gain, kept] : {std::pair{70000, kWaveoutMaxVolume}, {1000, kWaveoutMaxVolume}, {-50, 0}}) {
    {
      MirdalLock lock(e_);
      EXPECT_EQ(MirdalSetGain(e_, gain), 1);
      EXPECT_EQ(MirdalGetGain(e_), kept) << gain;
    }
    ASSERT_TRUE(WaitIdle());
  }

  // An interrupt empties a text not yet taken, and purges the chain: the
  // last task puts SYC_PURGE.
  {
    MirdalLock lock(e_);
    EXPECT_EQ(Speak("interrupted text"), 1);
    EXPECT_EQ(MirdalCall(MIRDAL_INTERRUPT, {}), 1);
    EXPECT_TRUE(e_->text.empty());
    EXPECT_TRUE(e_->purge);
  }
  ASSERT_TRUE(WaitFor([&] { return Slurp(dir_ + "out.txt").find("SYC_PURGE") != std::string::npos; }));
  EXPECT_EQ(MirdalCall(MIRDAL_WAKE, {}), 1);

  // Stop: the text input ends its stream, the kernel ends.
  rec_.Take();
  EXPECT_EQ(MirdalCall(MIRDAL_STOP, {}), 0);
  ASSERT_TRUE(rec_.WaitFor({false, MIRDAL_MSG_REPLY, 1, 1}));
  MirdalJoinEngine();
  EXPECT_EQ(MirdalState(e_), 1);
  EXPECT_EQ(MirdalStop(e_), MIRDAL_NOT_RUNNING);
  EXPECT_EQ(MirdalInterrupt(e_), MIRDAL_FAILED);
  std::vector<RecordedMsg> after = rec_.Take();
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.back(), (RecordedMsg{true, MIRDAL_MSG_INTERRUPT, 1, 1}));

  // What the chain wrote: the announcements, the text in two pieces cut
  // before the last blank or period at or before index 511, the flush, the end.
  const std::string out = Slurp(dir_ + "out.txt");
  size_t cut = 511;
  while (text[cut] != ' ' && text[cut] != '.') --cut;
  const std::string expect = "SYC_TXT          {" + text.substr(0, cut) + "}\nSYC_TXT          {" + text.substr(cut) +
                             "}\nSYC_FLUSH        ";
  EXPECT_NE(out.find(expect), std::string::npos) << out;
  EXPECT_EQ(out.find("interrupted"), std::string::npos);
  EXPECT_EQ(out.find("SYC_VOX          kal\nSYC_ALPHA        iso Code ISO 8859/Latin 1\nSYC_SGM          DEB # 1\n"
                     "SYC_SGM          LOG # 1\nSYC_TXT"), 0u) << out;
  // After the purge, wininput marks its next text and log, then the stop
  // ends the stream.
  EXPECT_NE(out.find("SYC_FLUSH        0\nSYC_PURGE        0\nSYC_SGM          TXT # 1\nSYC_SGM          LOG # 2\n"
                     "SYC_FIN          STREAM \n"),
            std::string::npos)
      << out;
  EXPECT_NE(Slurp(dir_ + "trace.txt").find("WININPUT : GetText() detects synEngFlg\n"), std::string::npos);
}

// The head of the engine's own chain: wininput in the input set, predoc in
// the synchronous set. A text of 1000 characters spoken through the API
// arrives as text lines, in order, with one flush.
TEST_F(EngineOpsTest, WininputAndPredocCarryASpokenText) {
  Write(dir_ + "canaux.dsc", "IN_SET standard\nmdl wininput\ni/o null\nSYN_SET passed\nmdl predoc\n"
                             "OUT_SET passed\nmdl copier\ni/o plain " + dir_ + "out.txt\n");
  modules_[0] = WininputModuleEntry();
  modules_[1] = PredocModuleEntry();
  test_modules::Table(&modules_[2]);  // copier
  modules_[3] = modules_[6];          // null
  MirdalSetupInfo info;
  info.settings_path = dir_ + "talivo.reg";
  info.modules = modules_;
  info.module_count = 4;
  MirdalSetup(info);
  ASSERT_EQ(MirdalCall(MIRDAL_START, {}), 1);
  ASSERT_TRUE(rec_.WaitFor({false, MIRDAL_MSG_REPLY, 0, 2}));
  std::string text;
  for (int i = 0; text.size() < 1000; ++i) text += "This is sentence number " + std::to_string(i) + ". ";
  text.resize(1000);
  ASSERT_EQ(Speak(text), 1);
  ASSERT_TRUE(WaitFor([&] { return Slurp(dir_ + "out.txt").find("SYC_FLUSH") != std::string::npos; }));
  EXPECT_EQ(MirdalCall(MIRDAL_STOP, {}), 0);
  MirdalJoinEngine();
  const std::string out = Slurp(dir_ + "out.txt");
  // Every character of the text, in order, in the SYC_TXT lines.
  std::string spoken;
  size_t at = 0;
  while ((at = out.find("SYC_TXT          {", at)) != std::string::npos) {
    at += 18;
    const size_t end = out.find("}\n", at);
    spoken += out.substr(at, end - at);
  }
  std::string squeezed_in, squeezed_out;
  for (char c : text) if (c != ' ') squeezed_in += c;
  for (char c : spoken) if (c != ' ') squeezed_out += c;
  EXPECT_EQ(squeezed_out, squeezed_in) << out;
  size_t flushes = 0;
  for (at = 0; (at = out.find("SYC_FLUSH", at)) != std::string::npos; ++at) ++flushes;
  EXPECT_EQ(flushes, 1u) << out;
}

TEST_F(EngineOpsTest, FailedStartIsNotified) {
  Write(dir_ + "talivo.reg", "[MirdalPath]\nDataCommon = " + dir_ + "missing\n");
  ASSERT_EQ(MirdalCall(MIRDAL_START, {}), 1);
  ASSERT_TRUE(rec_.WaitFor({false, MIRDAL_MSG_REPLY, 0, 3}));
  MirdalJoinEngine();
  EXPECT_EQ(e_->thread_state.load(), -1);
  EXPECT_EQ(MirdalState(e_), 1);
  EXPECT_EQ(Speak("hello"), MIRDAL_NOT_RUNNING);
}

// Every operation that needs the shared state gives up after its bounded
// wait when another thread holds the mutex, and changes nothing.
TEST(EngineOpsLocked, OperationsReturnTheirFailureCode) {
  MirdalEngine e;
  e.thread_state = 1;
  e.kernel_running = true;
  const std::string text = "hello";
  MutexHolder holder(&e);
  EXPECT_EQ(MirdalSpeak(&e, reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0), MIRDAL_LOCKED);
  EXPECT_EQ(MirdalSetRate(&e, 150), MIRDAL_LOCKED);
  EXPECT_EQ(MirdalGetRate(&e), MIRDAL_LOCKED);
  EXPECT_EQ(MirdalPause(&e), MIRDAL_LOCKED);
  EXPECT_EQ(MirdalInterrupt(&e), MIRDAL_LOCKED);
  EXPECT_EQ(MirdalState(&e), MIRDAL_LOCKED);
  EXPECT_EQ(MirdalStop(&e), MIRDAL_LOCKED);
  EXPECT_EQ(e.rate, 100);
  EXPECT_TRUE(e.text.empty());
  EXPECT_FALSE(e.stop);
}

TEST(EngineOpsSpeak, BadTextsAreRefused) {
  MirdalEngine e;
  e.kernel_running = true;
  const uint8_t text[] = {'a', 'b', 0, 'c'};
  EXPECT_EQ(MirdalSpeak(&e, nullptr, 0, 0), MIRDAL_TEXT_PENDING);
  EXPECT_EQ(MirdalSpeak(&e, text, sizeof text, 5), MIRDAL_TEXT_PENDING);   // longer than the data
  EXPECT_EQ(MirdalSpeak(&e, text, sizeof text, -1), MIRDAL_TEXT_PENDING);
  EXPECT_EQ(MirdalSpeak(&e, text + 2, 2, 0), MIRDAL_TEXT_PENDING);         // empty up to its NUL
  EXPECT_EQ(MirdalSpeak(&e, text, sizeof text, 0), 1);
  EXPECT_EQ(e.text, "ab");
  e.text.clear();
  EXPECT_EQ(MirdalSpeak(&e, text, sizeof text, 4), 1);
  EXPECT_EQ(e.text, std::string("ab\0c", 4));
  EXPECT_EQ(MirdalCall(3, {}), 0);
  EXPECT_EQ(MirdalCall(15, {}), 0);
}

}  // namespace

#include "server/engine_ops.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/main/test_modules.h"
#include "modules/wininput/wininput.h"
#include "platform/clock.h"
#include "server/state/engine_work.h"
#include "server/state/test_recorder.h"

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
// out.txt. The master is not part
// of these tests: the test takes the client's commands itself, as the
// master's command step does.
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
  // Takes the queued commands as the master would.
  std::vector<std::pair<char, int32_t>> Commands() {
    std::vector<std::pair<char, int32_t>> out;
    int32_t v;
    while (int c = MirdalTakeCommand(e_, &v)) out.emplace_back(static_cast<char>(c), v);
    return out;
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
  SycModule modules_[6];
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
  EXPECT_EQ(MirdalState(e_), 4);  // no command step yet
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(MirdalState(e_), 2);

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

  // Rate, pitch and gain are kept at once and queued for the master.
  EXPECT_EQ(MirdalCall(MIRDAL_SET_RATE, {0, 0, 150, nullptr, 0}), 1);
  EXPECT_EQ(MirdalCall(MIRDAL_SET_PITCH, {0, 0, 120, nullptr, 0}), 1);
  EXPECT_EQ(MirdalCall(MIRDAL_SET_GAIN, {0, 0, 80, nullptr, 0}), 1);
  EXPECT_EQ(MirdalCall(MIRDAL_PAUSE, {}), 1);
  EXPECT_EQ(MirdalCall(MIRDAL_RESUME, {}), 1);
  EXPECT_EQ(MirdalCall(MIRDAL_GET_RATE, {}), 150);
  EXPECT_EQ(MirdalCall(MIRDAL_GET_PITCH, {}), 120);
  EXPECT_EQ(MirdalCall(MIRDAL_GET_GAIN, {}), 80);
  EXPECT_EQ(MirdalState(e_), 4);  // commands wait
  EXPECT_EQ(Commands(), (std::vector<std::pair<char, int32_t>>{{'w', 150}, {'p', 120}, {'A', 80}, {'>', 0}, {'?', 0}}));
  {
    MirdalLock lock(e_);
    EXPECT_EQ(e_->duration_offset, -34);
    EXPECT_EQ(e_->pitch_offset, 20);
  }

  // Nine commands wait; the tenth is refused.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(MirdalPause(e_), 1);
  EXPECT_EQ(MirdalResume(e_), 0);
  EXPECT_EQ(Commands().size(), 9u);

  // An interrupt empties a text not yet taken.
  {
    MirdalLock lock(e_);
    EXPECT_EQ(Speak("interrupted text"), 1);
    EXPECT_EQ(MirdalCall(MIRDAL_INTERRUPT, {}), 1);
    EXPECT_TRUE(e_->text.empty());
    EXPECT_TRUE(e_->purge);
  }
  EXPECT_EQ(Commands(), (std::vector<std::pair<char, int32_t>>{{'<', 0}}));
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
  EXPECT_EQ(out.find("SYC_VOX          kal\nSYC_ALPHA        dos Code PC/DOS\nSYC_SGM          DEB # 1\n"
                     "SYC_SGM          LOG # 1\nSYC_TXT"), 0u) << out;
  EXPECT_NE(out.find("SYC_FLUSH        0\nSYC_FIN          STREAM \n"), std::string::npos) << out;
  EXPECT_NE(Slurp(dir_ + "trace.txt").find("WININPUT : GetText() detects synEngFlg\n"), std::string::npos);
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

// Rate, pitch and gain reaching the tasks as PARAM requests needs the
// master; enable when it is merged.
TEST(EngineOpsMaster, ParamsReachTheTasks) {
  GTEST_SKIP() << "needs the master (SykServeMaster taking commands through hooks.take_command)";
}

}  // namespace

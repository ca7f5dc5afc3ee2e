#include "appl/voice_slots.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kernel/options.h"
#include "kernel/trace_capture_test_util.h"
#include "kernel/voice_names.h"

namespace {

// The options shared by the back-end modules: S takes its directory, so that
// a directory such as "/data" is not read as the options d, a, t, a; the
// module's own letters come back to it.
TEST(VoiceSlots, OptionsTakeTheDirectoryAndLeaveTheModuleItsLetters) {
  struct Case {
    std::vector<std::string> args;
    bool no_voice;
    std::string dir, others;
  } cases[] = {
      {{"rgl", "/S", "/data", "/H"}, true, "/data/", ""},
      {{"rgl", "/s", "voices/", "/Q"}, false, "voices/", "Q"},
      {{"rgl", "/CS", "4", "dir"}, false, "4/", "C"},  // a group: S takes the argument after it
      {{"rgl", "/h"}, false, "", "h"},                 // H only in upper case
      {{"rgl", "/S"}, false, "", ""},                  // no value: no directory
  };
  for (auto& c : cases) {
    std::vector<char*> argv;
    for (auto& a : c.args) argv.push_back(a.data());
    SycVoiceSlots slots("rgl");
    std::string others;
    slots.TakeOptions(static_cast<int>(argv.size()), argv.data(),
                      [&](int letter, int*) { others += static_cast<char>(letter); });
    EXPECT_EQ(slots.no_voice(), c.no_voice) << c.args[1];
    EXPECT_EQ(slots.data_dir(), c.dir) << c.args[1];
    EXPECT_EQ(others, c.others) << c.args[1];
  }
}

// Voices 0 (the process's base voice) to 4; the task uses voices 0 to 3, its
// standard voice is 2; attaching fails for the voices in broken_.
class VoiceSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    SycVoiceNamesSet({"base", "one", "two", "three", "unused"});
    for (int v = 0; v < 4; ++v) task_.marks[v] = 2;
    task_.standard = 2;
  }
  void TearDown() override { SycVoiceNamesSet({}); }
  SycVoiceSwitch Switch(int v) {
    return slots_.Switch(task_, nullptr, v, [&] { ++released_; },
                         [&](int w) {
                           tried_.push_back(w);
                           return broken_.count(w) == 0;
                         });
  }
  SycVoiceSlots slots_{"rgl"};
  SycVoiceMarks task_;
  std::set<int> broken_;
  std::vector<int> tried_;
  int released_ = 0;
};

TEST_F(VoiceSwitch, TakesUsedVoicesAndIdlesOnOthers) {
  TraceCapture trace;
  EXPECT_EQ(Switch(1), SYC_VOICE_TAKEN);
  EXPECT_EQ(Switch(1), SYC_VOICE_SAME);
  EXPECT_EQ(released_, 1);  // the same voice again releases nothing
  EXPECT_EQ(Switch(3), SYC_VOICE_TAKEN);
  EXPECT_EQ(task_.current, 3);
  for (int v : {4, -1, MAX_SYC_VOX}) {
    EXPECT_EQ(Switch(v), SYC_VOICE_IDLE) << v;
    EXPECT_EQ(task_.current, v);
  }
  EXPECT_EQ(tried_, (std::vector<int>{1, 3}));
  EXPECT_EQ(trace.Text(), "");
}

// Each step of the fallback chain, with what it reports: the voice asked for
// is voice 3, the current one voice 1, the standard one voice 2, the base one
// voice 0.
TEST_F(VoiceSwitch, FallsBackToTheCurrentThenTheStandardThenTheBaseVoice) {
  struct Case {
    std::set<int> broken;
    SycVoiceSwitch result;
    int current;
    std::vector<std::string> said;  // in order
  } cases[] = {
      {{3}, SYC_VOICE_FALLBACK, 1,
       {"impossible d'utiliser la voix #4 (three)", "on conserve la voix courante, voix #2 (one)"}},
      {{3, 1}, SYC_VOICE_FALLBACK, 2,
       {"impossible d'utiliser la voix #4 (three)", "impossible de retrouver la voix courante, voix #2 (one)",
        "retour a la voix standard du canal, voix #3 (two)"}},
      {{3, 1, 2}, SYC_VOICE_FALLBACK, 0,
       {"impossible de retrouver la voix courante, voix #2 (one)",
        "impossible de retrouver la voix standard du canal, voix #3 (two)",
        "retour a la voix de base du processus, voix #1 (base)"}},
      {{3, 1, 2, 0}, SYC_VOICE_LOST, -1,
       {"impossible de retrouver la voix standard du canal, voix #3 (two)",
        "\tPERTE DE CANAL \timpossible de retrouver la voix de base du processus, voix #1 (base)"}},
  };
  for (const Case& c : cases) {
    broken_.clear();
    task_.current = -1;
    ASSERT_EQ(Switch(1), SYC_VOICE_TAKEN);
    broken_ = c.broken;
    tried_.clear();
    TraceCapture trace;
    EXPECT_EQ(Switch(3), c.result) << c.broken.size();
    EXPECT_EQ(task_.current, c.current) << c.broken.size();
    const std::string text = trace.Text();
    size_t at = 0;
    for (const std::string& s : c.said) {
      const size_t found = text.find(s, at);
      EXPECT_NE(found, std::string::npos) << s << "\nin:\n" << text;
      if (found != std::string::npos) at = found + s.size();
    }
    // Only the last failure loses the channel.
    EXPECT_EQ(text.find("PERTE") != std::string::npos, c.result == SYC_VOICE_LOST) << text;
    EXPECT_EQ(tried_.size(), c.broken.size() + (c.result == SYC_VOICE_LOST ? 0 : 1));
  }
}

// A module started without a voice (H) that prepared none stays idle on a
// voice its task uses, rather than losing the channel.
TEST_F(VoiceSwitch, WithoutVoicesAModuleStaysIdle) {
  std::vector<std::string> args = {"tds", "/H"};
  std::vector<char*> argv = {args[0].data(), args[1].data()};
  slots_.TakeOptions(2, argv.data());
  ASSERT_TRUE(slots_.no_voice());
  broken_ = {0, 1, 2, 3};
  EXPECT_EQ(Switch(1), SYC_VOICE_IDLE);
  EXPECT_TRUE(tried_.empty());
}

}  // namespace

#include "kernel/main/kernel_main.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/main/modules_test_util.h"
#include "kernel/trace_capture_test_util.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh folder for each test of each run: CTest runs the tests of this
    // file as parallel processes, and other trees on the machine run them
    // too; none may overwrite another's files.
    std::string tmpl = ::testing::TempDir() + "kernel_main_test_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr) << tmpl;
    dir_ = tmpl + "/";
    Write(dir_ + "voix.dsc", "kal en.USA.iso - m 100 100 100 100 100 0 - kal.rgl kal.dsc\n");
    test_modules::counters.Reset();
    test_modules::Table(modules_);
    SycKernelSetModules(modules_, test_modules::kCount);
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  // Runs the kernel in one go with the channel text; returns the entry's
  // result of the initialisation.
  int Run(const std::string& channel, std::vector<std::string> extra = {}) {
    Write(dir_ + "canaux.dsc", channel);
    std::vector<std::string> args = {"ktest", "/c", dir_ + "canaux.dsc", "/v", dir_ + "voix.dsc"};
    for (auto& e : extra) args.push_back(e);
    return RunArgs(args);
  }
  int RunArgs(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
    int r = SycKernelEntry(argc, argv.data(), nullptr, SYK_PHASE_INIT, false);
    if (r != 0) return r;
    SycKernelEntry(argc, argv.data(), nullptr, SYK_PHASE_EXEC | SYK_PHASE_CLOSE, false);
    return 0;
  }
  std::string Items(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "SYC_PHO a " + std::to_string(100 + i % 50) + " 0 50 120 0\nline " + std::to_string(i) + "\n";
    return s;
  }

  std::string dir_;
  SycModule modules_[test_modules::kCount];
};

TEST_F(KernelTest, CopiesPlainInputToPlainOutputInOrder) {
  const std::string in = dir_ + "in.txt", out = dir_ + "out.txt";
  Write(in, Items(500));
  ASSERT_EQ(Run("IN_SET standard\nmdl copier\ni/o plain " + in +
                "\nSYN_SET passed\nmdl copier copier\nOUT_SET passed\nmdl copier\ni/o plain " + out + "\n"),
            0);
  std::string got = Slurp(out);
  EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 1001);  // 1000 items and the end
  EXPECT_EQ(got.substr(0, 66), "SYC_PHO          a  [100,0]  50 [120,0]\nSYC_TXT          {line 0}\n");
  EXPECT_NE(got.find("SYC_TXT          {line 499}\nSYC_FIN          STREAM \n"), std::string::npos);
  EXPECT_EQ(test_modules::counters.inits, 4);
  EXPECT_EQ(test_modules::counters.closes, 4);
  EXPECT_FALSE(SycKernelLostStream());
}

TEST_F(KernelTest, FlowControlHoldsAndWakesProducersThroughALongRun) {
  const std::string in = dir_ + "in.txt", out = dir_ + "out.txt";
  const int n = 2000;  // 4000 items in; the flood makes 22000 items out
  Write(in, Items(n));
  ASSERT_EQ(Run("IN_SET standard\nmdl copier\ni/o plain " + in +
                "\nSYN_SET passed\nmdl flood copier\nOUT_SET passed\nmdl copier\ni/o plain " + out + "\n"),
            0);
  const std::string got = Slurp(out);
  EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), n * 11 + 1);
  // In order: every line's ten copies come before the next phoneme.
  size_t at = 0;
  for (int i = 0; i < n; i += 97) {
    const std::string line = "SYC_TXT          {line " + std::to_string(i) + "}\n";
    size_t first = got.find(line, at);
    ASSERT_NE(first, std::string::npos) << i;
    size_t tenth = first;
    for (int c = 1; c < 10; ++c) tenth = got.find(line, tenth + 1);
    EXPECT_EQ(tenth, first + 9 * line.size()) << i;
    at = tenth;
  }
  EXPECT_GT(test_modules::counters.high_water, 5);
  EXPECT_FALSE(SycKernelLostStream());
}

TEST_F(KernelTest, FailedStepsReportAndReturnOne) {
  const struct {
    std::string channel;
    std::vector<std::string> extra;
    std::string report;
  } cases[] = {
      {"mdl copier\n", {"/z"}, "Unrecognized process option: \"-z\"\n"},
      {"mdl copier\n", {"/g"}, "Incorrect process options, ktest aborted.\n"},
      {"mdl nosuch\n", {}, "Incorrect channel description, ktest aborted.\n"},
      {"mdl copier badinit\n", {}, "ktest aborted.\n"},
      {"IN_SET\nmdl null copier\nSYN_SET\nmdl copier\n", {}, "Module \"null\" accompagne de module effectifs"},
      {"IN_SET\nmdl null\ni/o plain /nonexistent/in.txt\nSYN_SET\nmdl copier\n", {},
       "SykOpenIn() de /nonexistent/in.txt impossible, ktest aborte.\n"},
      {"IN_SET\nmdl copier\n", {}, "Module \"null\" dans un canal du SYN_SET, ktest aborte.\n"},
      {"mdl copier\n", {"/v", "/nonexistent/voix.dsc"}, "Incorrect voice description, ktest aborted.\n"},
  };
  for (const auto& c : cases) {
    TraceCapture cap;
    test_modules::counters.Reset();
    EXPECT_EQ(Run(c.channel, c.extra), 1) << c.channel;
    EXPECT_NE(cap.Text().find(c.report), std::string::npos) << c.channel << cap.Text();
    // Every task initialised before the failure was closed again.
    EXPECT_EQ(test_modules::counters.closes.load(), test_modules::counters.inits.load()) << c.channel;
  }
  // Static data: an image that does not exist.
  {
    TraceCapture cap;
    EXPECT_EQ(RunArgs({"ktest", "/d", dir_ + "missing.dat"}), 1);
    EXPECT_NE(cap.Text().find("ktest aborted, impossible acces to static datas.\n"), std::string::npos) << cap.Text();
  }
  // A module of the table that this build does not have (a name and no
  // entries) named by the channel description.
  {
    TraceCapture cap;
    modules_[2] = SycModule{};
    modules_[2].name = "fail";
    EXPECT_EQ(Run("mdl copier fail\n"), 1);
    EXPECT_NE(cap.Text().find("absent de ce noyau, ktest aborte.\n"), std::string::npos) << cap.Text();
    test_modules::Table(modules_);
  }
  // A module whose load entry fails; the modules loaded before it are
  // released, and so is the one that failed (it may hold what it took).
  {
    TraceCapture cap;
    modules_[1].load = [](const int*, int, char**, void*) { return 0; };
    EXPECT_EQ(Run("mdl copier flood\n"), 1);
    EXPECT_NE(cap.Text().find("ktest aborted.\n"), std::string::npos) << cap.Text();
    EXPECT_EQ(test_modules::counters.releases, test_modules::counters.loads + 1);
  }
}

TEST_F(KernelTest, SavedImageStartsTheNextRunWithoutTheDescriptions) {
  const std::string in = dir_ + "in.txt", out = dir_ + "out.txt", image = dir_ + "ktest.dat";
  Write(in, Items(20));
  std::remove(image.c_str());
  const std::string channel = "IN_SET\nmdl null\ni/o plain " + in + "\nSYN_SET\nmdl copier\nOUT_SET\nmdl null\ni/o plain " + out + "\n";
  ASSERT_EQ(Run(channel, {"/s", image}), 0);
  EXPECT_FALSE(std::ifstream(out).good() && !Slurp(out).empty());  // a saving run does not execute
  ASSERT_TRUE(std::ifstream(image).good());
  // The descriptions are gone: the image alone describes the channel.
  std::remove((dir_ + "canaux.dsc").c_str());
  std::remove((dir_ + "voix.dsc").c_str());
  ASSERT_EQ(RunArgs({"ktest", "/d", image}), 0);
  const std::string got = Slurp(out);
  EXPECT_NE(got.find("SYC_TXT          {line 19}"), std::string::npos) << got;
  std::remove(image.c_str());
}

}  // namespace

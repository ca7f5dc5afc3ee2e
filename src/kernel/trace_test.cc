/*
 * Tests the trace byte for byte through TraceCapture: the prefix of each level, silence when there
 * is no target, the cut at 511 characters, the layout of the position line, writing to a file, the
 * fallback to stderr, and the shape of the elapsed-time text.
 */
#include "kernel/trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "kernel/task.h"
#include "kernel/trace_capture_test_util.h"

namespace {

TEST(Trace, LevelPrefixes) {
  TraceCapture cap;
  const struct {
    int level;
    const char* prefix;
  } cases[] = {
      {0, "\nFONCTION\t"},         {1, ""},
      {2, "\tATTENTION      \t"},  {3, "\tINTERVENTION   \t"},
      {4, "\tPERTE DE CANAL \t"},  {5, "\tERREUR FATALE  \t"},
      {6, "\tERREUR         \t"},  {7, "SYC\t"},
      {8, "SYC\t"},                {9, "MESSAGE\t"},
      {10, "SYC\t"},               {42, "SYC\t"},
  };
  for (const auto& c : cases) {
    SycTrace(c.level, "x=%d\n", 7);
    // Take returns only what this report added, so each level is checked on its own.
    EXPECT_EQ(cap.Take(), std::string(c.prefix) + "x=7\n") << c.level;
  }
}

TEST(Trace, NothingWithoutATraceFile) {
  SycTraceOpen("null");
  EXPECT_FALSE(SycTraceIsOpen());
  SycTraceOpen("");
  EXPECT_FALSE(SycTraceIsOpen());
  // With no target, a report and a position line must both return quietly.
  SycTrace(5, "lost\n");  // must not crash or write anywhere
  SycTraceWhere(nullptr, "x.cc", 1);
}

TEST(Trace, TextIsCutAt511Characters) {
  TraceCapture cap;
  std::string big(2000, 'a');
  // The text goes through "%s" so that its characters are never read as a format.
  SycTrace(1, "%s", big.c_str());
  EXPECT_EQ(cap.Text(), std::string(511, 'a'));
}

TEST(Trace, WhereWithAndWithoutTask) {
  TraceCapture cap;
  SycTraceSetName("wsyc");
  SycTraceWhere(nullptr, nullptr, 0);
  // Without a task or a file, the line is the name padded to 8, then 28 blanks, with no newline.
  EXPECT_EQ(cap.Take(), "wsyc    " + std::string(28, ' '));
  SycTask task;
  task.module_name = "predoc";
  task.set = SYC_SET_SYN;
  task.position = 1;
  SycTraceWhere(&task, "/src/front/predoc.cc", 42);
  // The module name is right-justified in 10 columns, then "set[channel][position]" and the base
  // name of the file.
  EXPECT_EQ(cap.Take(), "wsyc        predoc:syn[0][1] <predoc.cc, line 42>\n");
  // The trace name is global and would carry over into later tests.
  SycTraceSetName("");
}

TEST(Trace, FileTargetAndUnopenableFallsBackToStderr) {
  std::string path = ::testing::TempDir() + "trace_test.txt";
  SycTraceOpen(path.c_str());
  SycTrace(5, "boom %s\n", "here");
  SycTraceClose();
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "\tERREUR FATALE  \tboom here\n");
  std::remove(path.c_str());

  ::testing::internal::CaptureStderr();
  // A directory that does not exist makes the open fail, so the notice and the level-1 "after"
  // line, which has no prefix, both reach stderr.
  SycTraceOpen("/nonexistent-dir/trace.txt");
  SycTrace(1, "after\n");
  SycTraceClose();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "sortie d'erreur sur stderr, impossible d'ouvrir /nonexistent-dir/trace.txt\nafter\n");
}

TEST(Trace, ElapsedText) {
  SycElapsedStart();
  // Only the shape is checked, because the elapsed time varies from run to run.
  EXPECT_TRUE(std::regex_match(SycElapsedText(), std::regex("[0-9]{3}\\.[0-9]{3}")));
}

}  // namespace

/*
 * Checks the option walk letter by letter and the parser's results and refusals. Args keeps its
 * strings alive and hands out the char* array; Scan passes each position back unchanged, so it
 * takes no values and reports only arguments that hold options.
 */
#include "kernel/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Args {
  explicit Args(std::vector<std::string> words) : words_(std::move(words)) {
    // The pointers point into words_, which is not resized after construction.
    for (auto& w : words_) ptrs_.push_back(w.data());
  }
  int argc() const { return static_cast<int>(ptrs_.size()); }
  char* const* argv() const { return ptrs_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> ptrs_;
};

// Letters and positions returned when the caller passes back what it got.
std::string Scan(const Args& a) {
  std::string out;
  int pos = -1;
  while (int c = SycNextOption(a.argc(), a.argv(), &pos)) out += std::string(1, static_cast<char>(c)) + std::to_string(pos);
  // The walk ends with *pos at argc.
  EXPECT_EQ(pos, a.argc());
  return out;
}

TEST(NextOption, GroupsBlanksAndSkippedWords) {
  // "/ge" gives g and e at 1, "3" and "x" are skipped, "/" alone gives a blank at 4 and "/w" gives
  // w at 5.
  EXPECT_EQ(Scan(Args({"k", "/ge", "3", "x", "/", "/w"})), "g1e1 4w5");
  EXPECT_EQ(Scan(Args({"k", "plain", "words"})), "");
}

TEST(NextOption, PathsAreNeverOptions) {
  // A module that does not know /r does not take its value: the path must
  // not be read as the letters w, o, r, k ...
  EXPECT_EQ(Scan(Args({"k", "/n", "16", "/r", "/work/data", "/a", ""})), "n1r3a5");
}

TEST(NextOption, AValueThatLooksLikeAnOptionIsSkippedWhenTaken) {
  Args a({"k", "/e", "/tmp/trace.txt", "/g", "2"});
  int pos = -1;
  EXPECT_EQ(SycNextOption(a.argc(), a.argv(), &pos), 'e');
  pos += 1;  // took the value
  // At pos 2 the group at 1 has no letter left, so the scan resumes at 3 without looking at the
  // path.
  EXPECT_EQ(SycNextOption(a.argc(), a.argv(), &pos), 'g');
  EXPECT_EQ(pos, 3);
}

TEST(ParseOptions, EdgeCases) {
  SycOptions o;
  std::vector<std::string> errors;
  Args a({"wsyc", "/g", "3", "/e", "-", "/m", "x", "y"});
  ASSERT_TRUE(SycParseOptions(a.argc(), a.argv(), &o, &errors));
  EXPECT_EQ(o.trace_level, 3);
  EXPECT_TRUE(o.has_trace);
  EXPECT_EQ(o.trace_file, "-");
  EXPECT_EQ(o.module_args, (std::vector<std::string>{"/m", "x", "y"}));
  // With no /p or /P, argv[0] names the trace.
  EXPECT_EQ(o.trace_name, "wsyc");

  Args path({"/usr/bin/wsyc", "/g", "2"});  // the first argument is never options
  ASSERT_TRUE(SycParseOptions(path.argc(), path.argv(), &o, &errors));
  EXPECT_EQ(o.trace_level, 2);
  EXPECT_EQ(o.trace_name, "/usr/bin/wsyc");

  Args b({"wsyc", "/ge", "3"});
  ASSERT_TRUE(SycParseOptions(b.argc(), b.argv(), &o, &errors));
  EXPECT_EQ(o.trace_level, 3);
  // After g takes "3", e comes back with pos reset to 1, so its value is "3" again.
  EXPECT_EQ(o.trace_file, "3");

  Args c({"wsyc", "/p", "proc", "/C", "/tmp/canaux.dsc", "/s", "img.dat", "100", "200", "/i", "in.txt"});
  ASSERT_TRUE(SycParseOptions(c.argc(), c.argv(), &o, &errors));
  EXPECT_EQ(o.process_name, "proc");
  EXPECT_EQ(o.trace_name, "proc");
  // "/C" reads as c, and the absolute path is its value.
  EXPECT_EQ(o.channel_file, "/tmp/canaux.dsc");
  EXPECT_TRUE(o.save_image);
  EXPECT_EQ(o.save_name, "img.dat");
  EXPECT_EQ(o.save_sizes[0], 100u);
  EXPECT_EQ(o.save_sizes[1], 200u);
  EXPECT_EQ(o.input_name, "in.txt");

  Args d({"wsyc", "/P", "tr", "/d", "-x"});
  ASSERT_TRUE(SycParseOptions(d.argc(), d.argv(), &o, &errors));  // "-x": the default image
  EXPECT_TRUE(o.load_image);
  EXPECT_EQ(o.load_name, "");
  // /P also names the process, since no /p came.
  EXPECT_EQ(o.trace_name, "tr");
  Args e({"wsyc", "/d", "/e", "-"});
  ASSERT_TRUE(SycParseOptions(e.argc(), e.argv(), &o, &errors));
  EXPECT_TRUE(o.load_image);
  EXPECT_EQ(o.load_name, "");  // "/e" is the next option, not the image
  EXPECT_EQ(o.trace_file, "-");
  Args f({"wsyc", "/d", "/var/lib/talivo/engine.dat"});
  ASSERT_TRUE(SycParseOptions(f.argc(), f.argv(), &o, &errors));
  EXPECT_EQ(o.load_name, "/var/lib/talivo/engine.dat");
}

TEST(ParseOptions, Refusals) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> errors;
  } cases[] = {
      {{"k", "/g"}, {"Missing argument after option \"-g\"\n"}},
      {{"k", "/z"}, {"Unrecognized process option: \"-z\"\n"}},
      {{"k", "/d", "/c", "x.dsc"}, {"-p, -v or -c process options are uncompatible with -d\n"}},
      {{"k", "/d", "shm", "1"}, {"Missing shared memory segment identifiers arguments after \"-d shm\"\n"}},
      {{"k", "/d", "shm", "1", "x"}, {"Incorrect Arguments - shared memory segment identifiers: 1 x\n"}},
  };
  for (const auto& c : cases) {
    Args a(c.args);
    SycOptions o;
    std::vector<std::string> errors;
    // Each case fails with exactly the one report listed.
    EXPECT_FALSE(SycParseOptions(a.argc(), a.argv(), &o, &errors)) << c.args[1];
    EXPECT_EQ(errors, c.errors) << c.args[1];
  }
}

}  // namespace

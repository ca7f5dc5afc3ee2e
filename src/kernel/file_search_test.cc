#include <unistd.h>

#include <filesystem>
#include <string>

#include "kernel/static_data.h"
#include "kernel/static_test_util.h"

namespace {

// Files: <tmp>/cwd/here.txt, <tmp>/one/both.txt, <tmp>/two/both.txt,
// <tmp>/two/only2.txt, <tmp>/cwd/sub (a directory). The current directory is
// <tmp>/cwd during each case.
class FileSearch : public StaticFixture {
 protected:
  void SetUp() override {
    StaticFixture::SetUp();
    Write("cwd/here.txt", "");
    Write("one/both.txt", "");
    Write("two/both.txt", "");
    Write("two/only2.txt", "");
    std::filesystem::create_directories(dir_ + "/cwd/sub");
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_ + "/cwd");
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    StaticFixture::TearDown();
  }
  std::filesystem::path old_;
};

TEST_F(FileSearch, Candidates) {
  std::string one = dir_ + "/one", two = dir_ + "/two";
  std::string win_two = "C:" + two;
  for (char& c : win_two)
    if (c == '/') c = '\\';
  struct Case {
    std::string name;
    std::string want;  // relative to the scratch directory, "" for none
  } cases[] = {
      {"both.txt", "/one/both.txt"},            // first directory wins
      {"only2.txt", "/two/only2.txt"},
      {"here.txt", "/cwd/here.txt"},            // the empty directory is the current one
      {"./here.txt", "/cwd/here.txt"},
      {"./both.txt", ""},                       // "./": the current directory only
      {"../one/both.txt", "/one/both.txt"},
      {dir_ + "/two/./x/../both.txt", "/two/both.txt"},  // absolute, resolved
      {win_two + "\\only2.txt", "/two/only2.txt"},       // drive and backslashes
      {".\\here.txt", "/cwd/here.txt"},
      {"sub", ""},                              // a directory is no file
      {"nothing.txt", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string dir;
    std::string got = SycFindFile(c.name.c_str(), {one.c_str(), two.c_str(), ""}, &dir);
    EXPECT_EQ(got, c.want.empty() ? "" : dir_ + c.want) << c.name;
    if (!c.want.empty()) EXPECT_EQ(dir, got.substr(0, got.rfind('/') + 1)) << c.name;
  }
}

TEST_F(FileSearch, CandidatesLongerThan258AreSkipped) {
  std::string deep = dir_ + "/" + std::string(250 - dir_.size(), 'd');
  Write(deep.substr(dir_.size() + 1) + "/f.txt", "");    // 257 characters
  Write(deep.substr(dir_.size() + 1) + "/ff.txt", "");   // 258
  Write(deep.substr(dir_.size() + 1) + "/fff.txt", "");  // 259
  EXPECT_EQ(SycFindFile("f.txt", {deep.c_str()}), deep + "/f.txt");
  EXPECT_EQ(SycFindFile("ff.txt", {deep.c_str()}), deep + "/ff.txt");
  EXPECT_EQ(SycFindFile("fff.txt", {deep.c_str()}), "");
}

}  // namespace

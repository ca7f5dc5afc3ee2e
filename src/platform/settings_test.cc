/*
 * Checks the settings module from end to end: it parses text into sections and values, reads
 * strings and 32-bit numbers with defaults, reports skipped lines, loads files chosen by path or
 * by the environment, and expands the %SETTINGS_DIR% marker. Table-driven cases go through
 * PlatSettingsParse and PlatSettingsFind. The file tests share a fixture that gives each process
 * its own scratch directory and hides the environment override, so only the tests that set it see
 * it. Throughout, lookups show that section and value names match in any case.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One parse case holds the text given to PlatSettingsParse, the section and name looked up, and
// the string the lookup must return; what names the case in failure messages and in the generated
// test name.
struct ParseCase {
  const char* what;
  const char* text;
  const char* section;
  const char* name;
  const char* expected;  // nullptr: the value is missing
};

// Lets googletest print a failing case by its description instead of its raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.what; }

class SettingsParse : public testing::TestWithParam<ParseCase> {};

TEST_P(SettingsParse, FindsValue) {
  const ParseCase& c = GetParam();
  PlatSettings s = PlatSettingsParse(c.text, "t");
  const std::string* v = PlatSettingsFind(s, c.section, c.name);
  // A null expectation means the parser must have dropped the value; the failure message shows
  // what it kept instead.
  if (c.expected == nullptr) {
    EXPECT_EQ(v, nullptr) << c.what << ": got \"" << (v ? *v : "") << "\"";
  } else {
    // ASSERT stops the case before the dereference below when nothing was found.
    ASSERT_NE(v, nullptr) << c.what;
    EXPECT_EQ(*v, c.expected) << c.what;
  }
}

// The cases pin down these rules: blanks around headers, names and values are trimmed, a CR before
// the newline is dropped, a line starting with ';' or '#' is a comment but those signs inside a
// value stay, the first '=' splits name from value, quotes are removed but keep inner blanks, a
// later duplicate replaces an earlier one, a reopened section adds to the first, and a leading
// UTF-8 byte order mark is skipped.
const ParseCase kParseCases[] = {
    {"plain", "[Mirdal]\nDefVoice=Kal\n", "Mirdal", "DefVoice", "Kal"},
    {"blanks around", "  [ MirdalPath ]  \n  DataCommon  =  /usr/share/talivo  \n", "MirdalPath",
     "DataCommon", "/usr/share/talivo"},
    {"section case", "[waveout]\nDBufSize=4\n", "WAVEOUT", "DBufSize", "4"},
    {"name case", "[WAVEOUT]\ndbufsize=4\n", "WAVEOUT", "DBUFSIZE", "4"},
    {"section with blank", "[Server Configuration]\nBookmarkExt=0\n", "server configuration",
     "BookmarkExt", "0"},
    {"CRLF lines", "[SpeechParam]\r\nDicoFreq=16\r\n", "SpeechParam", "DicoFreq", "16"},
    {"comments", "; top\n# hash\n[Mirdal]\n; DefVoice=No\nDefVoice=Yes\n", "Mirdal", "DefVoice",
     "Yes"},
    {"semicolon inside a value stays", "[Kal]\nCustomCmdLine=/c a;b #c\n", "Kal", "CustomCmdLine",
     "/c a;b #c"},
    {"equals inside a value", "[Kal]\nCustomCmdLine=/x=1\n", "Kal", "CustomCmdLine", "/x=1"},
    {"quotes keep blanks", "[Kal]\nData=\"  d  \"\n", "Kal", "Data", "  d  "},
    {"empty value", "[Kal]\nCustomCmdLine=\n", "Kal", "CustomCmdLine", ""},
    {"later line wins", "[Mirdal]\nDefVoice=A\ndefvoice=B\n", "Mirdal", "DefVoice", "B"},
    {"section reopened", "[A]\nx=1\n[B]\ny=2\n[a]\nz=3\n", "A", "z", "3"},
    {"same name other section", "[A]\nx=1\n[B]\nx=2\n", "A", "x", "1"},
    {"value before any section", "x=1\n[A]\n", "A", "x", nullptr},
    {"value of a broken header", "[A\nx=1\n", "A", "x", nullptr},
    {"line without equals", "[A]\nx\n", "A", "x", nullptr},
    {"no final newline", "[A]\nx=1", "A", "x", "1"},
    {"byte order mark", "\xEF\xBB\xBF[A]\nx=1\n", "A", "x", "1"},
    {"missing section", "[A]\nx=1\n", "B", "x", nullptr},
};

// Test names must be identifiers, so each character of what that is not a letter or digit becomes
// '_', and "CRLF lines" gives "CRLF_lines".
INSTANTIATE_TEST_SUITE_P(Cases, SettingsParse, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& param) {
                           std::string name = param.param.what;
                           for (char& c : name) {
                             // The cast keeps bytes above 127 from reaching isalnum as negative
                             // values, which it does not accept.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST(Settings, ReportsSkippedLinesWithTheirNumber) {
  PlatSettings s = PlatSettingsParse("x=1\n[A]\ngarbage\n= 2\n[B\ny=3\n[C]\nz=4\n", "reg");
  ASSERT_EQ(s.problems.size(), 4u);
  EXPECT_EQ(s.problems[0], "reg:1: value outside any section, line ignored");
  EXPECT_EQ(s.problems[1], "reg:3: line without '=', line ignored");
  EXPECT_EQ(s.problems[2], "reg:4: value without a name, line ignored");
  // The lines of a refused section fall under its one problem line.
  EXPECT_EQ(s.problems[3], "reg:5: section header without closing ']', section ignored");
  // Parsing resumes after the refused section, so [C] and its value are kept.
  EXPECT_EQ(PlatSettingsString(s, "C", "z", ""), "4");
}

struct DwordCase {
  const char* text;
  bool ok;
  uint32_t value;
};

TEST(Settings, ParsesDwords) {
  // Hex takes 0x in any case. A leading minus wraps to 32-bit two's complement, so "-1" gives
  // 0xFFFFFFFF and "-2147483648" gives 0x80000000, while one past either end (2^32, -2^31-1)
  // fails. Blanks around the number are allowed but not inside it.
  const DwordCase cases[] = {
      {"16", true, 16},           {" 32768 ", true, 32768},      {"0x10", true, 16},
      {"0XfF", true, 255},        {"-1", true, 0xFFFFFFFFu},     {"4294967295", true, 0xFFFFFFFFu},
      {"-2147483648", true, 0x80000000u},
      {"4294967296", false, 0},   {"-2147483649", false, 0},     {"0x100000000", false, 0},
      {"", false, 0},             {"0x", false, 0},              {"12a", false, 0},
      {"abc", false, 0},          {"1 2", false, 0},             {"-", false, 0},
  };
  for (const DwordCase& c : cases) {
    // Preset to a value that no successful case expects, so a success that does not store its
    // result is caught.
    uint32_t v = 7;
    EXPECT_EQ(PlatParseDword(c.text, &v), c.ok) << "\"" << c.text << "\"";
    if (c.ok) {
      EXPECT_EQ(v, c.value) << "\"" << c.text << "\"";
    }
  }
}

TEST(Settings, GivesDefaultsForMissingOrBadValues) {
  // FifoSize holds text that is not a number, so its lookup must return the caller's default just
  // as a missing value does.
  PlatSettings s = PlatSettingsParse("[WAVEOUT]\nDBufSize=0x8000\nFifoSize=lots\n", "t");
  EXPECT_EQ(PlatSettingsDword(s, "WAVEOUT", "DBufSize", 1), 32768u);
  EXPECT_EQ(PlatSettingsDword(s, "WAVEOUT", "FifoSize", 0xFFFFFFFFu), 0xFFFFFFFFu);
  EXPECT_EQ(PlatSettingsDword(s, "WAVEOUT", "CyclFifo", 1), 1u);
  EXPECT_EQ(PlatSettingsDword(s, "Server Configuration", "BookmarkExt", 1), 1u);
  EXPECT_EQ(PlatSettingsString(s, "Mirdal", "DefVoice", "NO_VOICE_SECTION"), "NO_VOICE_SECTION");
}

class SettingsFile : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent runs of the suite from sharing a directory.
    dir_ = testing::TempDir() + "settings_" + std::to_string(getpid());
    ASSERT_EQ(system(("mkdir -p " + dir_).c_str()), 0);
    // The override is saved and removed so that a value from the environment running the tests
    // cannot redirect loads; TearDown puts back a non-empty one.
    saved_env_ = getenv(kPlatSettingsEnv) ? getenv(kPlatSettingsEnv) : "";
    unsetenv(kPlatSettingsEnv);
  }
  void TearDown() override {
    if (!saved_env_.empty()) setenv(kPlatSettingsEnv, saved_env_.c_str(), 1);
    EXPECT_EQ(system(("rm -rf " + dir_).c_str()), 0);
  }
  void Write(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  std::string dir_;
  std::string saved_env_;
};

TEST_F(SettingsFile, DefaultPathIsInTheDataDirectory) {
  // A trailing slash on the data directory adds no second slash, and an empty directory means the
  // current one.
  EXPECT_EQ(PlatSettingsPath("/usr/share/talivo"), "/usr/share/talivo/talivo.reg");
  EXPECT_EQ(PlatSettingsPath("/usr/share/talivo/"), "/usr/share/talivo/talivo.reg");
  EXPECT_EQ(PlatSettingsPath(""), "./talivo.reg");
}

TEST_F(SettingsFile, EnvironmentOverridesThePath) {
  std::string other = dir_ + "/other.reg";
  Write(other, "[Mirdal]\nDefVoice=FromEnv\n");
  Write(dir_ + "/talivo.reg", "[Mirdal]\nDefVoice=FromData\n");
  setenv(kPlatSettingsEnv, other.c_str(), 1);
  // Both files exist, so only the override can explain reading FromEnv.
  PlatSettings s = PlatSettingsLoad(PlatSettingsPath(dir_));
  EXPECT_EQ(PlatSettingsString(s, "Mirdal", "DefVoice", "none"), "FromEnv");
  // An empty override counts as unset, and loading falls back to the data directory's file.
  setenv(kPlatSettingsEnv, "", 1);  // empty: not set
  s = PlatSettingsLoad(PlatSettingsPath(dir_));
  EXPECT_EQ(PlatSettingsString(s, "Mirdal", "DefVoice", "none"), "FromData");
}

TEST_F(SettingsFile, MissingFileGivesDefaultsWithoutProblem) {
  PlatSettings s = PlatSettingsLoad(dir_ + "/absent.reg");
  // A missing file is not a fault: found stays false and lookups give their defaults.
  EXPECT_FALSE(s.found);
  EXPECT_TRUE(s.problems.empty());
  EXPECT_EQ(PlatSettingsDword(s, "SpeechParam", "DicoFreq", 0), 0u);
  EXPECT_EQ(PlatSettingsString(s, "MirdalPath", "Error", "null"), "null");
}

TEST_F(SettingsFile, UnreadableOrHugeFileGivesDefaultsWithAProblem) {
  // A directory where the file should be cannot be read as settings.
  PlatSettings s = PlatSettingsLoad(dir_);
  EXPECT_FALSE(s.found);
  EXPECT_EQ(s.problems.size(), 1u);

  std::string big = dir_ + "/big.reg";
  // The file is the limit plus the eight header bytes, so it is over the limit. The whole file is
  // refused, so even x in [A], within the first bytes, is not found.
  Write(big, "[A]\nx=1\n" + std::string(kPlatSettingsMaxBytes, ';'));
  s = PlatSettingsLoad(big);
  EXPECT_FALSE(s.found);
  ASSERT_EQ(s.problems.size(), 1u);
  EXPECT_NE(s.problems[0].find("larger than 1 MiB"), std::string::npos);
  EXPECT_EQ(PlatSettingsFind(s, "A", "x"), nullptr);
}

TEST_F(SettingsFile, LoadsAFile) {
  std::string path = dir_ + "/talivo.reg";
  Write(path, "[SpeechParam]\nDicoFreq = 16\n[Kal16]\nData = /opt/kal16\n");
  PlatSettings s = PlatSettingsLoad(path);
  EXPECT_TRUE(s.found);
  EXPECT_TRUE(s.problems.empty());
  EXPECT_EQ(PlatSettingsDword(s, "SpeechParam", "DicoFreq", 0), 16u);
  EXPECT_EQ(PlatSettingsString(s, "kal16", "data", "null"), "/opt/kal16");
}

TEST_F(SettingsFile, DirectoryMarkerNamesTheFilesOwnDirectoryWhereverItIs) {
  // The same file read from two places (a moved install) names the place it
  // is read from, through a relative path and a symbolic link alike.
  const std::string text =
      "[Kal16]\nData = %SETTINGS_DIR%\nCustomCmdLine = /c \"%SETTINGS_DIR%/c.dsc\" /r \"%SETTINGS_DIR%\"\n";
  // Two copies of the same text at different depths show that the marker follows the file that was
  // read.
  for (const std::string sub : {"a", "b/c"}) {
    ASSERT_EQ(system(("mkdir -p " + dir_ + "/" + sub).c_str()), 0);
    Write(dir_ + "/" + sub + "/talivo.reg", text);
  }
  // dir_ may itself pass through symbolic links, so expected paths use its resolved form.
  char* real = realpath(dir_.c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  const std::string root = real;
  free(real);
  PlatSettings s = PlatSettingsLoad(dir_ + "/a/talivo.reg");
  EXPECT_TRUE(s.problems.empty());
  EXPECT_EQ(PlatSettingsString(s, "Kal16", "Data", ""), root + "/a");
  EXPECT_EQ(PlatSettingsString(s, "Kal16", "CustomCmdLine", ""),
            "/c \"" + root + "/a/c.dsc\" /r \"" + root + "/a\"");
  s = PlatSettingsLoad(dir_ + "/b/c/talivo.reg");
  EXPECT_EQ(PlatSettingsString(s, "Kal16", "Data", ""), root + "/b/c");

  ASSERT_EQ(symlink((dir_ + "/b").c_str(), (dir_ + "/link").c_str()), 0);
  char* cwd = getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  // The relative path below is read against dir_; the old working directory is restored right
  // after the load.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  s = PlatSettingsLoad("link/c/talivo.reg");  // relative, through the link
  EXPECT_EQ(chdir(cwd), 0);
  free(cwd);
  // The link is resolved away, so the marker names b/c, not link/c.
  EXPECT_EQ(PlatSettingsString(s, "Kal16", "Data", ""), root + "/b/c");
}

TEST_F(SettingsFile, DirectoryMarkerLeftAsItIsWithAProblemWhenTheDirectoryIsGone) {
  // Text expanded for a file whose directory does not resolve keeps the
  // marker (a path no one can mistake for a real one) and says why.
  std::vector<std::string> problems;
  const std::string text = "[M]\nData = %SETTINGS_DIR%/x\n";
  // The marker stays literal in the returned text, and the reason goes to problems.
  EXPECT_EQ(PlatSettingsExpand(text, dir_ + "/no/such/dir/talivo.reg", &problems), text);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("cannot be resolved"), std::string::npos);
  // Text without the marker is not touched, whatever the path.
  problems.clear();
  EXPECT_EQ(PlatSettingsExpand("[M]\nData = /opt\n", "/no/such/dir/x.reg", &problems), "[M]\nData = /opt\n");
  EXPECT_TRUE(problems.empty());
  // The root directory gives "/x", not "//x".
  EXPECT_EQ(PlatSettingsExpand("%SETTINGS_DIR%/x", "/talivo.reg", &problems), "/x");
}

}  // namespace

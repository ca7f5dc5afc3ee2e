/*
 * Tests the CMU dictionary reader against the project's phone mapping, which the fixture loads
 * before each test. Single lines are parsed into word, part of speech and pronunciation, and
 * malformed ones must be refused with a message naming the reason. Mapping lines must match by
 * stress, first line first. The installed Debian dictionary is read whole when present. Hand
 * corrections must replace every entry of a word they list.
 */
#include "cmudict/cmudict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

// TALIVO_SOURCE_DIR must be defined at compile time, so the tests find the data files in the
// source tree wherever they run.
const std::string kMapFile = std::string(TALIVO_SOURCE_DIR) + "/data/cmu_phones.txt";

class CmuDict : public ::testing::Test {
 protected:
  // An ASSERT in SetUp ends the test when the mapping is unreadable or malformed, so every test
  // body can rely on map_ being filled.
  void SetUp() override { ASSERT_TRUE(CmuReadPhoneMap(kMapFile, &map_, &error_)) << error_; }
  CmuPhoneMap map_;
  std::string error_;
};

// The same word "record" appears twice with different parts of speech, so each line is parsed on
// its own. Unstressed "er" maps to "@ r" while stressed "er" gives "@@" (murmur).
TEST_F(CmuDict, EntriesGiveWordPartOfSpeechAndStressedSyllables) {
  struct Case {
    const char* line;
    const char* word;
    const char* pos;
    const char* pronunciation;
  } cases[] = {
      {"(\"record\" n (((r eh) 1) ((k er d) 0)))", "record", "n", "r * e . k @ r d"},
      {"(\"record\" v (((r ax) 0) ((k ao r d) 1)))", "record", "v", "r @ . k * oo r d"},
      {"(\"a\" dt (((ax) 0)))", "a", "dt", "@"},
      // stressed and unstressed ah and er, hh written h
      {"(\"hubbub\" nil (((hh ah) 1) ((b ah b) 0)))", "hubbub", "nil", "h * uh . b @ b"},
      {"(\"murmur\" nil (((m er) 1) ((m er) 0)))", "murmur", "nil", "m * @@ . m @ r"},
      // secondary stress, spacing and capitals kept
      {"  ( \"AWOL\"  n ( ((ey) 2)  ((w ao l) 0) ) )  ", "AWOL", "n", "~ ei . w oo l"},
      {"(\"lead\" v_p (((l eh d) 1)))", "lead", "v_p", "l * e d"},
  };
  for (const Case& c : cases) {
    CmuEntry e;
    ASSERT_TRUE(CmuParseEntry(c.line, map_, &e, &error_)) << c.line << ": " << error_;
    EXPECT_EQ(e.word, c.word);
    EXPECT_EQ(e.pos, c.pos);
    EXPECT_EQ(CmuPronunciation(e), c.pronunciation) << c.line;
  }
}

TEST_F(CmuDict, MalformedEntriesAreRefusedWithTheirReason) {
  struct Case {
    const char* line;
    const char* reason;
  } cases[] = {
      {"\"a\" dt (((ax) 0))", "begins with"},
      {"(a dt (((ax) 0)))", "quoted word"},
      {"(\"\" dt (((ax) 0)))", "quoted word"},
      {"(\"a\" (((ax) 0)))", "part of speech"},
      {"(\"a\" dt ())", "malformed syllable list"},
      {"(\"a\" dt ((() 0)))", "malformed phone list"},
      {"(\"a\" dt (((ax) 3)))", "stress is 0, 1 or 2"},
      {"(\"a\" dt (((ax))))", "stress is 0, 1 or 2"},
      {"(\"a\" dt (((ax) 0 1)))", "ends after its stress"},
      {"(\"a\" dt (((qq) 0)))", "\"qq\" with stress 0 is not in the phone mapping"},
      {"(\"a\" dt (((ax) 0))", "ends with"},
      {"(\"a\" dt (((ax) 0))) x", "text after"},
      {"(\"a dt (((ax) 0)))", "quoted word"},
  };
  for (const Case& c : cases) {
    CmuEntry e;
    // Messages are matched by substring, so a message may carry more text than the reason each
    // case names.
    EXPECT_FALSE(CmuParseEntry(c.line, map_, &e, &error_)) << c.line;
    EXPECT_NE(error_.find(c.reason), std::string::npos) << c.line << ": " << error_;
  }
}

TEST_F(CmuDict, PhoneMapLinesMatchByStressInFileOrder) {
  CmuPhoneMap m;
  // Only three rules count: the comment line, the trailing "//" comment and the blank line add
  // none.
  ASSERT_TRUE(CmuParsePhoneMap("// c\nah 1 uh // stressed\nah * @\n\ner 0 @ r\n", "m", &m, &error_));
  ASSERT_EQ(m.rules.size(), 3u);
  // Stress 1 matches "ah 1" first; stress 2 skips it and falls through to "ah *". "er" has only a
  // stress-0 line, so stress 1 gives null.
  EXPECT_EQ(*CmuMapPhone(m, "ah", 1), std::vector<std::string>{"uh"});
  EXPECT_EQ(*CmuMapPhone(m, "ah", 2), std::vector<std::string>{"@"});
  EXPECT_EQ(*CmuMapPhone(m, "er", 0), (std::vector<std::string>{"@", "r"}));
  EXPECT_EQ(CmuMapPhone(m, "er", 1), nullptr);
  for (const char* bad : {"ah 1\n", "ah 3 uh\n", "ah x uh\n"}) {
    EXPECT_FALSE(CmuParsePhoneMap(std::string("aa * aa\n") + bad, "m", &m, &error_)) << bad;
    EXPECT_EQ(error_.rfind("m:2: ", 0), 0u) << error_;
  }
  EXPECT_FALSE(CmuReadPhoneMap("/nonexistent/map", &m, &error_));
}

// The whole Debian dictionary reads (its first line "MNCL" is no entry).
// Every stressed syllable has exactly one vowel for its stress mark to stand
// before; 115 unstressed ones have none ("b l . w * ii n", blouin).
TEST_F(CmuDict, TheInstalledDictionaryReadsWhole) {
  // The dictionary comes from a separate package, so its absence skips the test rather than
  // failing it.
  if (!std::filesystem::exists(kCmuDictFile)) GTEST_SKIP() << "festlex-cmu is not installed";
  std::vector<CmuEntry> dict;
  ASSERT_TRUE(CmuReadDict(kCmuDictFile, map_, &dict, &error_)) << error_;
  // The count excludes the "MNCL" first line.
  EXPECT_EQ(dict.size(), 105901u);
  size_t vowelless = 0;
  for (const CmuEntry& e : dict)
    for (const CmuSyllable& s : e.syllables) {
      auto vowels = std::count_if(s.phones.begin(), s.phones.end(),
                                  [](const std::string& p) { return CmuIsVowel(p); });
      // An unstressed syllable may lack a vowel. A stressed one without a vowel, or any syllable
      // with two, has no single place for its stress mark and is reported.
      vowelless += vowels == 0;
      if (vowels > 1 || (vowels == 0 && s.stress > 0))
        ADD_FAILURE() << e.word << ": " << CmuPronunciation(e);
    }
  EXPECT_EQ(vowelless, 115u);
  EXPECT_EQ(dict.front().word, "a");
  EXPECT_EQ(CmuPronunciation(dict.back()), "z * ii z");
}

// The project's corrections read (comments skipped) and replace every entry
// of a word they list, whatever its case, leaving the other words alone.
TEST_F(CmuDict, CorrectionsReplaceAllOfAWordsEntries) {
  std::vector<CmuEntry> corrections;
  ASSERT_TRUE(CmuReadCorrections(std::string(TALIVO_SOURCE_DIR) + "/data/lexicon_entries.txt", map_,
                                 &corrections, &error_))
      << error_;
  ASSERT_FALSE(corrections.empty());
  // "READ" in capitals and "read" must both give way to the corrections' entries for read, while
  // "reader", a different word, stays exactly once.
  std::vector<CmuEntry> dict(3);
  ASSERT_TRUE(CmuParseEntry("(\"READ\" nil (((r eh d) 1)))", map_, &dict[0], &error_)) << error_;
  ASSERT_TRUE(CmuParseEntry("(\"reader\" n (((r iy) 1) ((d er) 0)))", map_, &dict[1], &error_)) << error_;
  ASSERT_TRUE(CmuParseEntry("(\"read\" n (((r eh d) 1)))", map_, &dict[2], &error_)) << error_;
  CmuApplyCorrections(&dict, corrections);
  std::vector<std::string> read;
  for (const CmuEntry& e : dict)
    if (e.word == "read" || e.word == "READ") read.push_back(e.pos + " " + CmuPronunciation(e));
  EXPECT_EQ(read, (std::vector<std::string>{"v r * ii d", "v_p r * e d"}));
  EXPECT_EQ(std::count_if(dict.begin(), dict.end(), [](const CmuEntry& e) { return e.word == "reader"; }), 1);

  const auto bad = std::filesystem::temp_directory_path() / "cmu_corrections_bad.txt";
  std::ofstream(bad) << "// fine\n(\"read\" v (((r iy d) 7)))\n";
  EXPECT_FALSE(CmuReadCorrections(bad.string(), map_, &corrections, &error_));
  EXPECT_NE(error_.find(":2: "), std::string::npos) << error_;
  std::filesystem::remove(bad);
}

}  // namespace

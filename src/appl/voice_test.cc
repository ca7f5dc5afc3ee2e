/*
 * Tests the parsing of voice definition lines and the loading of a voice file into a table through
 * the ApplTest fixture, which supplies a scratch directory (Write, dir_) and captured trace output
 * (Trace, trace_). SycParseVoiceLine is checked field by field, for each keyword form and for each
 * refusal and its message. SycLoadVoices is then checked for its table, its name and index
 * lookups, its record reused on a second load, a path taken from resources, and the whole files it
 * refuses.
 */
#include "appl/voice.h"

#include <cstring>

#include "appl/appl_test_util.h"
#include "kernel/item.h"

namespace {

using VoiceTest = ApplTest;

// A full 14-field line: name, language.country.charset, user dictionary, sex, three pitch values,
// two speed values, energy, prosody, rules file, dictionary file and coding.
constexpr const char* kKal = "kal en.USA.iso - m 100 120 80 100 100 0 dia kal.rgl kal.dsc lin.16000";

TEST_F(VoiceTest, FieldsOfALine) {
  SycVoice v;
  std::string name;
  // A "-" in the user dictionary field comes back as an empty string, and "lin.16000" gives the
  // linear coding with first value 16000, second -1 and flag 1.
  ASSERT_TRUE(SycParseVoiceLine(kKal, &v, &name));
  EXPECT_EQ(name, "kal");
  EXPECT_EQ(v.language, SYC_LANG_ENGLISH);
  EXPECT_EQ(v.country, 850);
  EXPECT_EQ(v.charset, SYC_ALPHA_ISO);
  EXPECT_STREQ(v.user_dict, "");
  EXPECT_EQ(v.sex, 1);
  EXPECT_EQ(v.pitch[0], 100);
  EXPECT_EQ(v.pitch[2], 80);
  EXPECT_EQ(v.speed[1], 100);
  EXPECT_EQ(v.energy, 0);
  EXPECT_EQ(v.prosody, 2);
  EXPECT_STREQ(v.rules, "kal.rgl");
  EXPECT_STREQ(v.dico, "kal.dsc");
  EXPECT_EQ(v.coding, SYC_CODING_LINEAR);
  EXPECT_EQ(v.coding_first, 16000);
  EXPECT_EQ(v.coding_second, -1);
  EXPECT_EQ(v.coding_flag, 1);
  // The reserved bytes must all be zero, so the parser clears the whole record and not only the
  // fields it sets.
  for (char c : v.reserved) ASSERT_EQ(c, 0);
}

TEST_F(VoiceTest, Words) {
  struct Case {
    const char* lang;
    const char* sex;
    const char* prosody;
    // With an empty coding the line stops after the dictionary field; the expected coding values
    // for it are all 0, the same as for "-".
    const char* coding;  // "" for a 13-field line
    int language, country, charset, male, style, code, first, second, flag;
  } cases[] = {
      {"en.USA.iso", "m", "dia", "", 4, 850, 11, 1, 2, 0, 0, 0, 0},
      {"en", "F", "-", "-", 4, 0, 127, 0, 2, 0, 0, 0, 0},
      {"english.GBR", "w", "lu", "mu", 4, 826, 127, 0, 0, 1, 0, -1, 1},
      {"fr.FRA.dos", "H", "PUB", "A.8000.2.x", 1, 250, 0, 1, 1, 2, 8000, 2, 0},
      {"ru.RUS.cp1251", "h", "hibride", "G722.-.-.I", 9, 810, 13, 1, 3, 102, 0, -1, 1},
      {"de.xx.CH", "f", "CONC", "fl", 2, 0, 127, 0, 6, 100, 0, -1, 1},
      {"bresil.BRA", "m", "regr", "P48", 10, 76, 127, 1, 5, 48, 0, -1, 1},
      {"inconnu", "m", "rede", "HDU", 0, 0, 127, 1, 4, 31, 0, -1, 1},
      {"pl.cp866", "m", "dia", "Lin.8000.0", 11, 0, 12, 1, 2, 3, 8000, 0, 1},
  };
  for (const Case& c : cases) {
    // Only the language, sex, prosody and coding words vary; the six numbers 1 to 6 stay inside
    // the accepted ranges, so any refusal comes from the word under test.
    std::string line = std::string("v ") + c.lang + " - " + c.sex + " 1 2 3 4 5 6 " + c.prosody +
                       " r.rgl d.dsc " + c.coding;
    SycVoice v;
    std::string name;
    ASSERT_TRUE(SycParseVoiceLine(line.c_str(), &v, &name)) << line;
    EXPECT_EQ(v.language, c.language) << line;
    EXPECT_EQ(v.country, c.country) << line;
    EXPECT_EQ(v.charset, c.charset) << line;
    EXPECT_EQ(v.sex, c.male) << line;
    EXPECT_EQ(v.prosody, c.style) << line;
    EXPECT_EQ(v.coding, c.code) << line;
    EXPECT_EQ(v.coding_first, c.first) << line;
    EXPECT_EQ(v.coding_second, c.second) << line;
    EXPECT_EQ(v.coding_flag, c.flag) << line;
  }
}

// Each refused line must leave its reason in the trace, prefixed by the warning tag, and
// SycParseVoiceLine must return false.
TEST_F(VoiceTest, RefusedLines) {
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"v en - m 1 2 3 4 5 6 dia r.rgl", "Too few fields in voice definition: 12 of 13\n"},
      {"a23456789012345x en - m 1 2 3 4 5 6 dia r d", "Too long voice name: a23456789012345x\n"},
      {"v xx.USA.iso - m 1 2 3 4 5 6 dia r d", "Unknown Language : xx.USA.iso\n"},
      {"v eng - m 1 2 3 4 5 6 dia r d", "Unknown Language : eng\n"},  // "en" is a whole word
      {"v iso - m 1 2 3 4 5 6 dia r d", "Unknown Language : iso\n"},
      {"v en - x 1 2 3 4 5 6 dia r d", "incorrect sexe declaration  (h/f) : x\n"},
      {"v en - m 1 -2 3 4 5 6 dia r d", "incorrect pitch informations : 1, -2, 3\n"},
      {"v en - m 1 2 3 4 -5 6 dia r d", "incorrect speed informations : 4, -5\n"},
      {"v en - m 1 2 3 4 5 101 dia r d", "incorrect energy information : 101\n"},
      {"v en - m 1 2 3 4 5 -101 dia r d", "incorrect energy information : -101\n"},
      {"v en - m 1 2 3 4 5 6 slow r d", "Unknown Prosody : slow\n"},
      {"v en - m 1 2 3 4 5 6 dia r d wav", "Unknown Coding : wav\n"},
  };
  for (const Case& c : cases) {
    SycVoice v;
    std::string name;
    // Emptying the trace first means the following Take returns only this line's messages.
    trace_.Take();
    EXPECT_FALSE(SycParseVoiceLine(c.line, &v, &name)) << c.line;
    const std::string t = trace_.Take();
    EXPECT_NE(t.find(std::string("\tATTENTION      \t") + c.message), std::string::npos)
        << c.line << "\n" << t;
  }
}

// A "//" line is skipped, which leaves two voices. An empty or null name gives the default index
// 0, and a prefix such as "an" matches no voice.
TEST_F(VoiceTest, LoadFillsTableAndNames) {
  std::string path = Write("voix.dsc",
                           "// voices\n"
                           "kal en.USA.iso - m 100 120 80 100 100 0 dia kal.rgl kal.dsc lin.16000\n"
                           "ann en.GBR.iso user.dic f 200 220 180 100 100 -5 lu ann.rgl ann.dsc\n");
  ASSERT_TRUE(SycLoadVoices(path.c_str()));
  ASSERT_NE(SycVoiceTable(), nullptr);
  EXPECT_EQ(SycVoiceCount(), 2);
  EXPECT_EQ(SycVoiceDefault(), 0);
  EXPECT_EQ(SycVoiceIndex(""), 0);
  EXPECT_EQ(SycVoiceIndex(nullptr), 0);
  EXPECT_EQ(SycVoiceIndex("ann"), 1);
  EXPECT_EQ(SycVoiceIndex("an"), -1);
  EXPECT_EQ(SycVoiceIndex("nobody"), -1);
  // An index of -1 gives the first voice's name; any index past the count, here 2 and 36, gives
  // "no_voice" instead of reading outside the table.
  EXPECT_STREQ(SycVoiceName(-1), "kal");
  EXPECT_STREQ(SycVoiceName(1), "ann");
  EXPECT_STREQ(SycVoiceName(2), "no_voice");
  EXPECT_STREQ(SycVoiceName(36), "no_voice");
  const SycVoice& ann = SycVoiceTable()[1];
  // The name is stored as an offset into the SYC_AREA_EXEC area and has to be resolved through
  // SycStaticPtr.
  EXPECT_STREQ(SycStaticPtr<char>(SYC_AREA_EXEC, ann.name), "ann");
  EXPECT_STREQ(ann.user_dict, "user.dic");
  // An energy of -5 lies inside the accepted range; the refused cases show that 101 and -101 lie
  // outside it.
  EXPECT_EQ(ann.energy, -5);
  EXPECT_EQ(ann.coding, 0);
  EXPECT_EQ(SycVoiceDirectory(), dir_);
  EXPECT_NE(Trace().find("Voice description in \t" + path + "\n"), std::string::npos);

  // Loaded once: a second load uses the record and does not read the file.
  Write("voix.dsc", "zed en - m 1 2 3 4 5 6 dia r d\n");
  // The file now holds a different voice, yet the first voice is still "kal", which shows the
  // compiled record was used and the file was not read again.
  ASSERT_TRUE(SycLoadVoices(path.c_str()));
  EXPECT_STREQ(SycVoiceName(0), "kal");
}

TEST_F(VoiceTest, VoiceFileFromResources) {
  Write("voix16.dsc", "v16 en - m 1 2 3 4 5 6 dia r d\n");
  std::string rsrc = Write("rsrc.dsc", "Syc.VoxDsc : " + dir_ + "/voix16.dsc\n");
  ASSERT_TRUE(SycLoadResources(rsrc.c_str()));
  // An empty path makes the loader take the file named by the Syc.VoxDsc resource that was loaded
  // just before.
  ASSERT_TRUE(SycLoadVoices(""));
  EXPECT_STREQ(SycVoiceName(0), "v16");
}

// The table is read in place: one that lies off its alignment is refused.
TEST_F(VoiceTest, AMisalignedTableIsRefused) {
  const std::string path = Write("voix.dsc", std::string(kKal) + "\n");
  ASSERT_TRUE(SycLoadVoices(path.c_str()));
  // Fetches the compiled record that the first load left in the init area, so the test can shift
  // it off its alignment.
  SycStadFile* rec = SycGetStad(SYC_AREA_INIT, SYC_STAD_COMPILE, path.c_str(), {""});
  ASSERT_NE(rec, nullptr);
  Misalign(rec, sizeof(SycVoiceFile));
  EXPECT_FALSE(SycLoadVoices(path.c_str()));
  EXPECT_NE(Trace().find("\tERREUR FATALE  \timpossible to red voice definition file "), std::string::npos);
  EXPECT_EQ(SycVoiceTable(), nullptr);
}

TEST_F(VoiceTest, RefusedFiles) {
  std::string many;
  // 37 valid lines, one more than this test expects the table to accept.
  for (int i = 0; i < 37; ++i) many += "v" + std::to_string(i) + " en - m 1 2 3 4 5 6 dia r d\n";
  struct Case {
    const char* file;
    std::string text;
    std::vector<std::string> messages;
  } cases[] = {
      {"many.dsc", many,
       {"\tINTERVENTION   \tToo much voices in ", "Augmentez la valeur de MAX_SYC_VOX dans appl.h\n"}},
      {"empty.dsc", "// nothing\n", {"\tINTERVENTION   \tno defined voice in "}},
      {"bad.dsc", "ok en - m 1 2 3 4 5 6 dia r d\nbad en - m 1 2 3 4 5 6 dia r\n",
       {"Incorrect voice definition line:\nbad en - m 1 2 3 4 5 6 dia r\n"}},
      {"long.dsc", std::string(600, 'x') + "\n",
       {"\tERREUR FATALE  \timpossible to red voice definition file "}},
  };
  for (const Case& c : cases) {
    std::string path = Write(c.file, c.text);
    EXPECT_FALSE(SycLoadVoices(path.c_str())) << c.file;
    std::string t = Trace();
    for (const std::string& m : c.messages) EXPECT_NE(t.find(m), std::string::npos) << c.file << t;
    EXPECT_EQ(SycVoiceTable(), nullptr);
  }
  // A missing file fails with its own fatal message, which is distinct from the read failure.
  EXPECT_FALSE(SycLoadVoices((dir_ + "/absent.dsc").c_str()));
  EXPECT_NE(Trace().find("\tERREUR FATALE  \timpossible to open voice definition file "),
            std::string::npos);
}

}  // namespace

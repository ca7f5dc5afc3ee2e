/*
 * Checks the abbreviation module through a front harness that loads it on one American English
 * voice whose table is given as text. It covers the holding of a word and a following
 * notification, the span search and written forms, and exact lookup of the first of equal
 * abbreviations. It also covers the reports for damaged or missing files and damaged headers, the
 * shipped English tables, and the load rules for the default file and for an English voice without
 * country.
 */
#include "modules/abrev/abrev.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/trace_capture_test_util.h"
#include "modules/front_test_util.h"

namespace {

const char* kVoices = "us en.USA.iso - m 100 120 80 100 100 0 dia kal.rgl kal.dsc\n";
// The resource maps the American English section to abb.txt, so each harness table is the file
// this voice loads.
const char* kResources = "Syc.KestraneUS.Abrev.Abreviations : abb.txt\n";

// The module on one American voice whose table is the text given.
struct Abrev : FrontHarness {
  explicit Abrev(const std::string& table)
      : FrontHarness(AbrevModuleEntry(), {{"voix.dsc", kVoices}, {"rsrc.dsc", kResources}, {"abb.txt", table}}) {}
};

// Words, separators and notifications through the module, in short form.
std::string Through(const std::string& table, const std::vector<std::string>& input) {
  // A new harness per call, so each case starts from freshly loaded tables and an empty word
  // state.
  Abrev h(table);
  EXPECT_TRUE(h.init_ok());
  for (const std::string& x : input) {
    // "_" feeds a separator item, "NOTIF" a notification, and anything else a word item.
    if (x == "_") h.Separator();
    else if (x == "NOTIF") h.Notif("mark");
    else h.Word(x);
  }
  return FrontHarness::Short(h.Run());
}

TEST(AbrevWords, HeldNotificationAndTheFullStopAfterIt) {
  const std::string with_stop = "Dr. Doctor\n***\n";
  const std::string without_stop = "Dr Doctor\n***\n";
  // In the first case, "Dr" is held and the notification queued behind it. The word "." then finds
  // kNotifHeld, so "Dr." is looked up and found, and the full stop is cut from the new word. In
  // the second case "Dr." misses and "Dr" hits with rest ".", which stays as the next word and
  // later becomes "." and a separator.
  const struct {
    const std::string& table;
    std::vector<std::string> input;
    std::string output;
  } cases[] = {
      // The full stop after the notification joins the abbreviation.
      {with_stop, {"Dr", "NOTIF", ".", "_", "Smith"}, "Doctor NOTIF _ Smith"},
      // Only "Dr" is known: the full stop stays a word of its own.
      {without_stop, {"Dr", "NOTIF", ".", "_", "Smith"}, "Doctor _ NOTIF . _ _ Smith"},
      // A word not in the table gives its full stop back (a word made only
      // of separator characters gets a separator of its own).
      {with_stop, {"Jones", "NOTIF", ".", "_", "Smith"}, "Jones NOTIF . _ _ Smith"},
      // A notification after a separator is no word's: it passes at its place.
      {with_stop, {"Dr.", "_", "NOTIF", "Smith"}, "Doctor _ NOTIF Smith"},
      // Two notifications: the second is not held.
      {without_stop, {"Dr", "NOTIF", "NOTIF", "."}, "Doctor NOTIF NOTIF . _"},
  };
  for (const auto& c : cases) {
    std::string in;
    for (const auto& x : c.input) in += x + "|";
    EXPECT_EQ(Through(c.table, c.input), c.output) << in;
  }
}

TEST(AbrevWords, AnInterruptDropsTheHeldWordAndNotification) {
  Abrev h("Dr Doctor\n***\n");
  h.Word("Dr");
  h.Notif("mark");
  // Run(false) shows nothing leaves while the word and notification are held; the reset drops
  // both, so only the second "Dr" appears.
  EXPECT_EQ(FrontHarness::Short(h.Run(false)), "");
  EXPECT_EQ(h.Interrupt(SYC_INT_RESET, 0), 1);
  h.Word("Dr");
  EXPECT_EQ(FrontHarness::Short(h.Run()), "Doctor");
}

TEST(AbrevWords, SpanSearchAndWrittenForm) {
  const std::string table =
      "Dr. Doctor\nU you\nU.S United States\nS.A South America\nNY New York\nkm/h kilometers per hour\n"
      "km kilometers\nGo Gone+\n***\n";
  // "U.S.A" splits into U, S and A. The three-token span misses, then "U.S." misses and "U.S"
  // hits, leaving ".A" after a separator. "Go" shows the plus rule: "Gone+" loses its "e".
  const struct {
    std::string word, output;
  } cases[] = {
      {"Dr.", "Doctor"},
      {"Dr.Smith", "Doctor _ Smith"},
      {"U.S.A", "United _ States _ .A"},     // longest span, then leftmost
      {"A.S.A", "A. _ South _ America"},     // the text before the key is expanded alone
      {"NY", "New _ York"},
      {"--", "-- _"},
      {"5-km/h", "5- _ kilometers _ per _ hour"},
      {"km,km", "kilometers _ , _ kilometers"},
      {"Go", "Gon+"},
      {"dr.", "dr."},                        // case counts
      {"bidon", "bidon"},
  };
  for (const auto& c : cases) EXPECT_EQ(Through(table, {c.word}), c.output) << c.word;
}

TEST(AbrevTable, LookupIsExactAndTakesTheFirstOfEqualAbbreviations) {
  // "b" appears twice in file order, second before third, so its lookup must give "second". The
  // keys "", "c" and "B" find nothing.
  Abrev h("// ISO-8859-1\nb second\na first\nb third\nab fourth\n***\n");
  ASSERT_TRUE(h.init_ok());
  SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, "abb.txt", {});
  AbrevTable table;
  ASSERT_TRUE(AbrevTableOf(rec, &table));
  ASSERT_EQ(table.count, 4);
  const struct {
    const char* key;
    const char* expansion;
  } cases[] = {{"a", "first"}, {"b", "second"}, {"ab", "fourth"}, {"", nullptr}, {"c", nullptr}, {"B", nullptr}};
  for (const auto& c : cases) {
    const char* got = AbrevLookup(table, c.key);
    EXPECT_STREQ(got, c.expansion) << c.key;
  }
}

TEST(AbrevTable, DamagedFilesAreReportedAndTheModuleStillLoads) {
  // The 600-character line does not fit the 512-byte line buffer, and the reading stops there with
  // only "Dr." kept.
  const std::string too_long = "Dr. Doctor\n" + std::string(600, 'x') + " y\nMr. Mister\n***\n";
  const struct {
    std::string text;
    std::string message;
    int entries;
  } cases[] = {
      {"Dr. Doctor\nMr. Mister\n", "ABREV: Fichier abreviation ", 2},
      {too_long, "line too long", 1},
      {"// ISO-8859-15\nDr. Doctor\n***\n", "ABREV: jeu de caracteres inconnu dans ", 1},
      {"", "vide.\n", 0},
      {"Dr. Doctor\nMr.\nMrs. Misses\n***\n", "ABREV: pas de correspondance pour Mr.\n dans le fichier ", 1},
  };
  // A missing "***" still keeps both entries, and a line without expansion ends the reading after
  // the entries before it.
  for (const auto& c : cases) {
    TraceCapture trace;
    Abrev h(c.text);
    EXPECT_TRUE(h.loaded()) << c.message;
    EXPECT_NE(trace.Text().find(c.message), std::string::npos) << trace.Text();
    AbrevTable table;
    SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, "abb.txt", {});
    ASSERT_TRUE(AbrevTableOf(rec, &table)) << c.message;
    EXPECT_EQ(table.count, c.entries) << c.message;
  }
}

// A table from a damaged image is refused before its index is read: its
// header (index offset, entry count) is rewritten here over a sound table.
TEST(AbrevTable, DamagedTablesAreRefused) {
  Abrev h("Dr. Doctor\nMr. Mister\n***\n");
  ASSERT_TRUE(h.init_ok());
  SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, "abb.txt", {});
  AbrevTable sound;
  ASSERT_TRUE(AbrevTableOf(rec, &sound));
  ASSERT_EQ(sound.count, 2);
  // The index copied 2 bytes past an aligned block: whole, but misaligned.
  const SycOff copy = SycStaticDataMalloc(SYC_AREA_EXEC, 2 * 4 + 4);
  ASSERT_NE(copy, 0u);
  std::memcpy(SycStaticPtr<uint8_t>(SYC_AREA_EXEC, copy) + 2, sound.index, 2 * 4);
  // The sound index as an offset from the area base, the value a valid header holds.
  const SycOff index = static_cast<SycOff>(reinterpret_cast<const uint8_t*>(sound.index) -
                                           SycStaticBase(SYC_AREA_EXEC));
  const struct {
    const char* what;
    uint32_t index;
    int32_t count;
    bool sound;
  } cases[] = {
      {"as built", index, 2, true},
      {"an index off its alignment", copy + 2, 2, false},
      {"a negative count", index, -1, false},
  };
  for (const auto& c : cases) {
    // Each case writes a fresh 8-byte header, index then count; a refused table must leave count
    // 0.
    const SycOff head = SycStaticDataMalloc(SYC_AREA_EXEC, 8);
    ASSERT_NE(head, 0u);
    std::memcpy(SycStaticPtr<uint8_t>(SYC_AREA_EXEC, head), &c.index, 4);
    std::memcpy(SycStaticPtr<uint8_t>(SYC_AREA_EXEC, head) + 4, &c.count, 4);
    AbrevTable table;
    EXPECT_EQ(AbrevTableAt(head, &table), c.sound) << c.what;
    EXPECT_EQ(table.count, c.sound ? 2 : 0) << c.what;
  }
}

TEST(AbrevTable, MissingFileLeavesTheWordsAsTheyAre) {
  TraceCapture trace;
  FrontHarness h(AbrevModuleEntry(), {{"voix.dsc", kVoices}, {"rsrc.dsc", kResources}});
  EXPECT_TRUE(h.init_ok());
  EXPECT_NE(trace.Text().find("ABREV: Erreur SycLoadStad pour le fichier abb.txt\n"), std::string::npos);
  // Without a table the words pass unchanged; "--" is only separator characters and so gains a
  // separator.
  h.Words("Dr. Smith --");
  EXPECT_EQ(FrontHarness::Short(h.Run()), "Dr. _ Smith _ -- _");
}

TEST(AbrevTable, TheEnglishTablesLoadCleanlyAndLeaveTheTokenizersAbbreviations) {
  // What the tokenizer reads itself, as written.
  const char* tokenizer[] = {"Dr",   "Drs",  "dr",   "Cllr", "Jr",   "Ld",   "Lieut", "Mr",   "Mrs",  "Ms",
                             "Prof", "Col",  "Sgt",  "Revd", "St",   "st",   "Rd",    "rd",   "Ave",  "Av",
                             "Blvd", "Ln",   "Pkwy", "Pky",  "Plz",  "Sq",   "sq",    "Terr", "Trl",  "Tpke",
                             "Wy",   "Aly",  "Crk",  "Ctr",  "Jct",  "mt",   "Mtn",   "Pk",   "xing", "etc",
                             "Fig",  "fig",  "Vol",  "vol",  "Ft",   "ft",   "Gen",   "gen",  "Mon",  "Tue",
                             "Tues", "Wed",  "Thu",  "Thur", "Thurs", "Fri", "Sat",   "Sun",  "in",   "gal"};
  const struct {
    const char* file;
    int at_least;
  } tables[] = {{"abb_usa.txt", 350}, {"abb_eng.txt", 280}};
  for (const auto& t : tables) {
    TraceCapture trace;
    // Static data is emptied before each shipped file so each table is read alone.
    SycStaticDataReset();
    SycStaticDataStart(nullptr, nullptr, 0, 0);
    const std::string path = std::string(TALIVO_SOURCE_DIR "/data/") + t.file;
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr) << path;
    const SycOff head = AbrevReadTable(f, t.file);
    std::fclose(f);
    AbrevTable table;
    ASSERT_TRUE(AbrevTableAt(head, &table));
    EXPECT_GE(table.count, t.at_least) << t.file;
    EXPECT_EQ(trace.Text(), "") << t.file;
    // The index is sorted, so an abbreviation written twice shows as two equal neighbours.
    for (int i = 1; i < table.count; ++i)
      EXPECT_STRNE(SycStaticPtr<const char>(SYC_AREA_EXEC, table.index[i - 1]),
                   SycStaticPtr<const char>(SYC_AREA_EXEC, table.index[i]))
          << t.file << ": written twice";
    // Neither the bare form nor the form with a full stop may be in the table.
    for (const char* word : tokenizer) {
      EXPECT_EQ(AbrevLookup(table, word), nullptr) << t.file << ": " << word;
      EXPECT_EQ(AbrevLookup(table, (std::string(word) + ".").c_str()), nullptr) << t.file << ": " << word << ".";
    }
    const struct {
      const char* abbreviation;
      const char* expansion;
    } expected[] = {{"Inc.", "Incorporated"}, {"Corp.", "Corporation"}, {"Ltd.", "Limited"},
                    {"Co.", "Company"},       {"Dept.", "Department"},  {"approx.", "approximately"},
                    {"vs.", "versus"}};
    for (const auto& e : expected) EXPECT_STREQ(AbrevLookup(table, e.abbreviation), e.expansion) << t.file;
  }
  SycStaticDataReset();
}

TEST(AbrevLoad, WithoutTheResourceTheDefaultFileIsFoundByItsName) {
  // No resource names a file, so the default path is not found and its base name abb_usa.txt is
  // taken from the harness files.
  FrontHarness h(AbrevModuleEntry(), {{"voix.dsc", kVoices}, {"rsrc.dsc", "// none\n"},
                                      {"abb_usa.txt", "Calif. California\n***\n"}});
  ASSERT_TRUE(h.init_ok());
  h.Word("Calif.");
  EXPECT_EQ(FrontHarness::Short(h.Run()), "California");
}

TEST(AbrevLoad, EnglishVoiceWithoutCountryFailsTheLoad) {
  TraceCapture trace;
  // English with no country cannot be mapped by TableFile, so Load returns 0 and reports the
  // voice.
  FrontHarness h(AbrevModuleEntry(), {{"voix.dsc", "x en - m 100 120 80 100 100 0 dia kal.rgl kal.dsc\n"}});
  EXPECT_FALSE(h.loaded());
  EXPECT_NE(trace.Text().find("sans table d'abreviations"), std::string::npos);
}

}  // namespace

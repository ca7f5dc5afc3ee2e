/*
 * Checks descriptor loading through the fixture's Load, which writes a text, makes a record with
 * no search directories, loads it with LoadDicoDesc and returns DicoDescOf. The line lists come
 * from the dico test utilities, one per layout, and are edited per case before being joined. The
 * tests cover the field values of each layout, where Octobre 94 stores its names, the messages and
 * verdicts of refusals and warnings, the clamp on audio parts, and locating the default descriptor
 * through a resource directory.
 */
#include "appl/dico_desc.h"

#include "appl/dico_phones.h"
#include "appl/dico_test_util.h"
#include "appl/appl_test_util.h"

namespace {

// rec_ keeps the last record so that tests can check its state after a refusal.
class DicoDescTest : public ApplTest {
 protected:
  // Loads a descriptor text; null when refused.
  const DicoDesc* Load(const std::string& text, const char* name = "kal.dsc") {
    rec_ = SycGetStad(SYC_AREA_INIT, SYC_STAD_COMPILE_ASIS, Write(name, text).c_str(), {});
    // Null when the loader refuses; DicoDescOf can also give null on a record that fails its
    // checks.
    if (!SycLoadStad(LoadDicoDesc, nullptr, rec_, nullptr)) return nullptr;
    return DicoDescOf(rec_);
  }
  SycStadFile* rec_ = nullptr;
};

// speed and energy come from the loader's defaults, since this layout has neither line, and cry is
// empty for a diphone dictionary.
TEST_F(DicoDescTest, UnversionedLayout) {
  const DicoDesc* d = Load(Join(Unversioned()) + PhoneLines(25));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->language, 4);
  EXPECT_EQ(d->sex, 1);
  EXPECT_EQ(d->unit_type, DICO_DIPHONE);
  EXPECT_EQ(d->coding, DICO_LINEAR);
  EXPECT_EQ(d->bytes_per_sample, 2);
  EXPECT_EQ(d->bits_per_sample, 16);
  EXPECT_EQ(d->frequency, 16000);
  EXPECT_EQ(d->pitch_min, 70);
  EXPECT_EQ(d->pitch_max, 200);
  EXPECT_EQ(d->pitch_med, 110);
  EXPECT_EQ(d->speed, 100);
  EXPECT_EQ(d->energy, 1);
  EXPECT_EQ(d->parts, 2);
  EXPECT_STREQ(d->name, "kal");
  EXPECT_STREQ(d->axm, "kal.axm");
  EXPECT_STREQ(d->cry, "");
  EXPECT_STREQ(d->seg[1], "p2.seg");
  EXPECT_STREQ(d->ana[1], "p2.ana");
  EXPECT_EQ(rec_->state, SYC_STAD_LOADED);
}

TEST_F(DicoDescTest, VersionedLayouts) {
  const DicoDesc* m = Load(Join(Mars93()), "m.dsc");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->language, 4);  // "engl..." by its first four letters
  EXPECT_EQ(m->sex, 0);
  EXPECT_EQ(m->speed, 90);
  EXPECT_EQ(m->energy, 2);
  EXPECT_EQ(m->unit_type, DICO_CRYPTO);
  EXPECT_STREQ(m->cry, "kal.cry");
  EXPECT_EQ(m->compression, 1);
  EXPECT_EQ(m->coding, DICO_A_LAW);
  EXPECT_EQ(m->bytes_per_sample, 1);
  EXPECT_STREQ(m->name, "kal");  // the second name line wins
  EXPECT_STREQ(m->axm, "kal.axm");
  EXPECT_EQ(m->parts, 1);
  // Not Octobre 94, so the reals keep their default rows.
  EXPECT_EQ(m->reals[2][2], 1.0f);

  const DicoDesc* s = Load(Join(Sept92()), "s.dsc");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->language, 1);
  EXPECT_STREQ(s->axm, "fra.axm");
  EXPECT_STREQ(s->cry, "");  // a diphone dictionary names no list
  EXPECT_EQ(s->parts, 2);
  EXPECT_STREQ(s->seg[1], "2.seg");

  const DicoDesc* o = Load(Join(Oct94()), "o.dsc");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->language, 11);
  EXPECT_EQ(o->unit_type, DICO_POLYPHONE);
  EXPECT_EQ(o->coding, DICO_TRAME);
  EXPECT_EQ(o->parts, 1);
  EXPECT_STREQ(o->seg[0], "t.seg");
  EXPECT_STREQ(o->decomp, "t.dec");
  EXPECT_STREQ(o->second_name, "second");
  // In Octobre 94 the line after the name fills second_name, so axm stays empty.
  EXPECT_STREQ(o->axm, "");
  // The first five reals fill column 0 of rows 0..4 and the next five fill column 3.
  EXPECT_EQ(o->reals[0][0], 1.0f);
  EXPECT_EQ(o->reals[4][0], 5.0f);
  EXPECT_EQ(o->reals[0][3], 6.0f);
  EXPECT_EQ(o->reals[4][3], 10.5f);
}

// Replacing the coding line with NON_CODE and dropping the decompression line turns the Octobre 94
// list into pairs, whose first names go to first rather than seg.
TEST_F(DicoDescTest, OctobreNonTrameStoresFirstNamesApart) {
  std::vector<std::string> l = Oct94();
  l[11] = "NON_CODE";
  l.erase(l.begin() + 27);  // the decompression line: pairs now
  const DicoDesc* d = Load(Join(l));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->parts, 1);
  EXPECT_STREQ(d->first[0], "t.seg");
  EXPECT_STREQ(d->seg[0], "");
  EXPECT_STREQ(d->ana[0], "t.ana");
}

// Each case changes one line (or cuts the file) and expects a message.
struct Refusal {
  const char* what;
  std::vector<std::string> lines;
  bool loads;
  const char* message;
};


// Each case gets its own file name, which the expected message receives in place of %s, and only
// the trace written during that load is searched.
TEST_F(DicoDescTest, RefusalsAndWarnings) {
  // The one original pair plus five more make six, one past DICO_MAX_PARTS.
  std::vector<std::string> six = Mars93();
  six.pop_back();
  for (int i = 0; i < 5; ++i) six.insert(six.end(), {"x.seg", "x.ana"});
  std::vector<std::string> zero = Cut(Mars93(), 18);
  std::vector<std::string> odd = Cut(Mars93(), 19);
  odd.push_back("PHONEMES");
  const Refusal cases[] = {
      {"capital prefix", With(Unversioned(), 0, "English"), false,
       "dictionary descriptor  %s , unknown language : English\n"},
      {"russian unversioned", With(Unversioned(), 0, "ru"), false, "unknown language : ru"},
      {"sex", With(Mars93(), 2, "x"), false, "incorrect sexe identification: x"},
      {"unit", With(Unversioned(), 2, "POLYPHONE"), false, "incorrect type of acoustic unit: POLYPHONE"},
      {"trame unversioned", With(Unversioned(), 3, "TRAME"), false, "incorrect coding : TRAME"},
      {"compression", With(Mars93(), 11, "oui"), false, "incorrect compression code :oui"},
      {"motorola", With(Mars93(), 14, "MOTOROLA"), false,
       "dictionary descriptor  %s , incorrect byte order identification : MOTOROLA\n"},
      {"six pairs", six, false, "is incorrect, definitions of .seg and .ana"},
      {"zero pairs", zero, false, "is incorrect, definitions of .seg and .ana"},
      {"pair without ana", odd, false, "is incorrect, definitions of .seg and .ana"},
      {"cut", Cut(Unversioned(), 12), false, "The dictionary descriptor  %s is incomplete\n"},
      {"cut at reals", Cut(Oct94(), 13), false, "The dictionary descriptor %s is incomplete\n"},
      {"empty", {}, false, "The dictionary descriptor  %s is empty\n"},
      {"frequency", With(Mars93(), 12, "3999"), true, "incorrect sample frequency : 3999"},
      {"no frequency", With(Mars93(), 12, "0"), false, "incorrect sample frequency : 0"},
      {"frequency past any rate", With(Unversioned(), 6, "30000000"), false, "incorrect sample frequency : 30000000"},
      {"min pitch", With(Mars93(), 3, "101"), true, "Dictionary descriptor %s, incorrect minimum pitch : 101"},
      {"medium below min", With(Mars93(), 4, "50"), true, "incorrect medium pitch : 50"},
      {"max below medium", With(Mars93(), 5, "100"), true, "incorrect maximum pitch : 100"},
      {"medium above max", With(Unversioned(), 9, "210"), true, ",incorrect medium pitch : 210"},
      {"speed", With(Mars93(), 6, "9"), true, "incorrect speed : 9"},
      {"energy", With(Mars93(), 7, "-1"), true, "incorrect energy dynamics \n"},
  };
  int n = 0;
  for (const Refusal& c : cases) {
    std::string name = "r" + std::to_string(n++) + ".dsc";
    std::string before = Trace();
    const DicoDesc* d = Load(Join(c.lines), name.c_str());
    std::string said = Trace().substr(before.size());
    std::string expected = c.message;
    size_t at = expected.find("%s");
    // Only the first %s is replaced, which is the path in every expected message.
    if (at != std::string::npos) expected.replace(at, 2, dir_ + "/" + name);
    EXPECT_EQ(d != nullptr, c.loads) << c.what;
    EXPECT_NE(said.find(expected), std::string::npos) << c.what << ": " << said;
    // A refused load also leaves the record marked failed.
    if (!c.loads) EXPECT_EQ(rec_->state, SYC_STAD_FAILED) << c.what;
  }
}

TEST_F(DicoDescTest, UnversionedNeverStoresMoreThanFiveParts) {
  std::vector<std::string> l = With(Unversioned(), 10, "7");
  l.resize(12);
  for (int i = 0; i < 7; ++i) l.insert(l.end(), {"s" + std::to_string(i), "a" + std::to_string(i)});
  const DicoDesc* d = Load(Join(l));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->parts, 5);
  EXPECT_STREQ(d->ana[4], "a4");
  EXPECT_NE(Trace().find(",incorrect number of audio parts : 7"), std::string::npos);
}

// "-" stands for the default descriptor, found through Syc.Synthe.DescDir; its directory comes
// back with the final separator, and a name with no file gives null.
TEST_F(DicoDescTest, LocatesThroughTheDescriptorDirectory) {
  std::filesystem::create_directory(dir_ + "/dic");
  Write("dic/rgf08lci.dsc", Join(Unversioned()));
  Write("rsrc.dsc", "Syc.Synthe.DescDir : " + dir_ + "/dic\n");
  ASSERT_TRUE(SycLoadResources((dir_ + "/rsrc.dsc").c_str()));
  SycStadFile* rec = LocateDicoDesc("-", nullptr);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(std::string(rec->name), dir_ + "/dic/rgf08lci.dsc");
  char d[DICO_NAME];
  DicoDirectory(rec->name, d, sizeof d);
  EXPECT_EQ(std::string(d), dir_ + "/dic/");
  EXPECT_EQ(LocateDicoDesc("absent.dsc", nullptr), nullptr);
}

}  // namespace

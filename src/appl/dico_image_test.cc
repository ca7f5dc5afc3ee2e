// A loaded dictionary and compiled rules saved in a static-data image and
// mapped again: the same records at the same offsets, usable as they are.
#include "appl/dico_desc.h"
#include "appl/dico_files.h"
#include "appl/dico_phones.h"
#include "appl/dico_test_util.h"
#include "appl/rules.h"
#include "appl/appl_test_util.h"

namespace {

// ApplTest supplies the Write helper and the scratch directory dir_ that these tests put their
// files in.
class DicoImageTest : public ApplTest {};

// Offsets of the four records taken just before the save; after mapping, each record must come
// back at the very same offset.
struct Loaded {
  SycOff desc = 0, phones = 0, rules = 0, seg = 0;
};

TEST_F(DicoImageTest, ImageMapsAgainWithTheSameRecords) {
  // The Mars93 header ends on its "PHONEMES" line, so the 30 phone lines follow it directly: "_",
  // b0, c0, d0 … (PhoneLines starts at 'a'+1). Thirty is above the minimum of 25.
  std::string desc_path = Write("kal.dsc", Join(Mars93()) + PhoneLines(30));
  // Group V holds "_" and b0; the only PHONEMES rule has the object "V + c0", with phone numbers
  // taken from the descriptor's phone table.
  std::string rgl_path = Write("kal.rgl", "GROUPES V { _ b0 }\nPHONEMES\nV + c0 := d0;\n");
  // Two whole records of filler bytes, so the loaded file must report 2 records.
  std::string seg_path = Write("a.seg", std::string(DICO_SEG_RECORD * 2, 'q'));
  std::string image = dir_ + "/kal.dat";

  SycStaticDataReset();
  // Nothing is mapped yet and image is the save target; the second start does the reverse.
  ASSERT_TRUE(SycStaticDataStart(nullptr, image.c_str(), 0, 0));
  Loaded before;
  {
    // The descriptor lives in the init area, while its phones, rules and segmentation live in the
    // exec area.
    SycStadFile* desc = SycGetStad(SYC_AREA_INIT, SYC_STAD_COMPILE, desc_path.c_str(), {});
    ASSERT_EQ(SycLoadStad(LoadDicoDesc, nullptr, desc, nullptr), 1);
    // The phone table's key is the descriptor path plus ".pho"; passing desc as arg makes
    // LoadDicoPhones read the phone lines from the descriptor file itself.
    SycStadFile* pho = DicoPhonesRecord(desc);
    ASSERT_EQ(SycLoadStad(LoadDicoPhones, desc, pho, nullptr), 1);
    // Language 4, with the rules compiled against the phone table just loaded.
    RuleLoadArg arg{4, DicoPhonesOf(pho)};
    SycStadFile* rgl = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, rgl_path.c_str(), {});
    ASSERT_EQ(SycLoadStad(LoadRules, &arg, rgl, nullptr), 1);
    int32_t uncompressed = 1;
    SycStadFile* seg = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, seg_path.c_str(), {});
    ASSERT_EQ(SycLoadStad(LoadSegFile, &uncompressed, seg, nullptr), 1);
    before = {desc->data, pho->data, rgl->data, seg->data};
    ASSERT_TRUE(SycStaticDataSave(image.c_str()));
  }
  SycStaticDataReset();
  // A fresh start that maps the saved image instead of loading anything.
  ASSERT_TRUE(SycStaticDataStart(image.c_str(), nullptr, 0, 0));

  SycStadFile* desc = SycGetStad(SYC_AREA_INIT, SYC_STAD_COMPILE, desc_path.c_str(), {});
  ASSERT_NE(desc, nullptr);
  // The descriptor record must come back loaded at its saved offset.
  EXPECT_EQ(SycLoadStad(LoadDicoDesc, nullptr, desc, nullptr), 1);
  EXPECT_EQ(desc->data, before.desc);
  const DicoDesc* d = DicoDescOf(desc);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->name, "kal");

  SycStadFile* pho = DicoPhonesRecord(desc);
  EXPECT_EQ(pho->data, before.phones);
  const DicoPhones* p = DicoPhonesOf(pho);
  ASSERT_NE(p, nullptr);
  // Phones are numbered in line order: "_" 0, b0 1, c0 2, d0 3.
  EXPECT_EQ(FindPhone("d0", p), 3);

  SycStadFile* rgl = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, rgl_path.c_str(), {});
  EXPECT_EQ(rgl->data, before.rules);
  const RuleSet* set = RuleSetOf(rgl);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->language, 4);
  EXPECT_EQ(FindGroup("V", set), 0);
  const Rule* r = RuleRef<Rule>(set, set->phoneme_rules);
  ASSERT_NE(r, nullptr);
  const int16_t phones[] = {1, 2};
  // Phones 1 and 2 are b0 and c0: b0 is in V, so matching from position 0 covers both phones and
  // the call gives 2.
  EXPECT_EQ(RuleMatchNode(set, r->object, phones, 2, 0, false), 2);

  SycStadFile* seg = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, seg_path.c_str(), {});
  EXPECT_EQ(seg->data, before.seg);
  uint32_t records = 0;
  EXPECT_NE(DicoFileBytes(seg, nullptr, &records), nullptr);
  EXPECT_EQ(records, 2u);
}

TEST_F(DicoImageTest, ReadersRefuseRecordsThatHoldNothingValid) {
  SycStadFile fake{};
  fake.state = SYC_STAD_LOADED;
  // Each reader must refuse an offset with no area memory behind it rather than read there.
  fake.data = 0x7ffffff0;  // no memory of the area there
  EXPECT_EQ(DicoDescOf(&fake), nullptr);
  EXPECT_EQ(DicoPhonesOf(&fake), nullptr);
  EXPECT_EQ(RuleSetOf(&fake), nullptr);
  EXPECT_EQ(DicoFileBytes(&fake, nullptr, nullptr), nullptr);
  EXPECT_EQ(DicoCryptoIndexOf(&fake, 68), nullptr);
  // A block whose header claims more than it holds.
  SycOff off = SycStaticDataCalloc(SYC_AREA_EXEC, 1, 64);
  SycStaticPtr<DicoFileData>(SYC_AREA_EXEC, off)->size = 1000;
  fake.data = off;
  EXPECT_EQ(DicoFileBytes(&fake, nullptr, nullptr), nullptr);
  SycStaticPtr<RuleSet>(SYC_AREA_EXEC, off)->size = 64;
  EXPECT_EQ(RuleSetOf(&fake), nullptr);  // its phone table lies outside
  // A descriptor whose sample rate the regulator cannot compute with.
  SycOff desc = SycStaticDataCalloc(SYC_AREA_INIT, 1, sizeof(DicoDesc));
  fake.data = desc;
  // Only the frequency changes: 16000 is accepted, while 30000000 and 0 are refused.
  SycStaticPtr<DicoDesc>(SYC_AREA_INIT, desc)->frequency = 16000;
  EXPECT_NE(DicoDescOf(&fake), nullptr);
  SycStaticPtr<DicoDesc>(SYC_AREA_INIT, desc)->frequency = 30000000;
  EXPECT_EQ(DicoDescOf(&fake), nullptr);
  SycStaticPtr<DicoDesc>(SYC_AREA_INIT, desc)->frequency = 0;
  EXPECT_EQ(DicoDescOf(&fake), nullptr);
}

}  // namespace

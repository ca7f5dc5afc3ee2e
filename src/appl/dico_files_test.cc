/*
 * Tests of phone loading from dictionary descriptors and of the .cry, .seg and .ana loaders. Each
 * test writes files with the fixture's Write, takes a static-data record with SycGetStad, loads it
 * through SycLoadStad with a loader, then reads it back with the checked readers. Reports land in
 * Trace(), which Said searches. DicoFilesTest derives from DicoPhonesTest only to share these
 * helpers.
 */
#include "appl/dico_files.h"

#include "appl/dico_desc.h"
#include "appl/dico_phones.h"
#include "appl/dico_test_util.h"
#include "appl/appl_test_util.h"

namespace {

class DicoPhonesTest : public ApplTest {
 protected:
  // Loads the phones of a descriptor text; null when refused.
  const DicoPhones* Load(const std::string& text, const char* name = "kal.dsc") {
    // The descriptor record is in the init area; the phone record is derived from it by
    // DicoPhonesRecord and loaded with the descriptor as the loader's argument. desc_ and rec_
    // stay set for the test to inspect.
    desc_ = SycGetStad(SYC_AREA_INIT, SYC_STAD_COMPILE_ASIS, Write(name, text).c_str(), {});
    rec_ = DicoPhonesRecord(desc_);
    if (!SycLoadStad(LoadDicoPhones, desc_, rec_, nullptr)) return nullptr;
    return DicoPhonesOf(rec_);
  }
  // Plain substring search, so a message can be matched by its start alone.
  bool Said(const std::string& s) { return Trace().find(s) != std::string::npos; }
  SycStadFile* desc_ = nullptr;
  SycStadFile* rec_ = nullptr;
};

TEST_F(DicoPhonesTest, PhonesOfEachLayout) {
  const std::string lines = PhoneLines(30);
  const std::vector<std::string> layouts[] = {Unversioned(), Mars93(), Sept92(), Oct94()};
  int n = 0;
  // Each of the four descriptor layouts is written under its own name with the same 30 phone
  // lines, and each must give the same table.
  for (const auto& l : layouts) {
    std::string name = "l" + std::to_string(n++) + ".dsc";
    const DicoPhones* p = Load(Join(l) + lines, name.c_str());
    ASSERT_NE(p, nullptr) << name << Trace();
    EXPECT_EQ(p->count, 30);
    // The phone record's file name is the descriptor path with ".pho" appended.
    EXPECT_EQ(std::string(rec_->name), dir_ + "/" + name + ".pho");
    EXPECT_EQ(FindPhone("_", p), 0);
    EXPECT_EQ(FindPhone("b0", p), 1);
    EXPECT_EQ(FindPhone("d1", p), 29);
    // An unknown symbol gives -1.
    EXPECT_EQ(FindPhone("zz", p), -1);
    EXPECT_EQ(p->type[0], DICO_SILENCE);
    EXPECT_EQ(p->type[1], DICO_CONSONANT);
    EXPECT_EQ(p->type[2], DICO_VOWEL);
    EXPECT_EQ(p->charac[1], 1);   // PS
    EXPECT_EQ(p->charac[2], 10);  // HI
    EXPECT_EQ(p->rvalue[1], 1.25f);
    EXPECT_EQ(p->rvalue[2], 0.0f);
    EXPECT_EQ(p->rmax, 1.25f);
  }
}

// An unversioned descriptor of CRYPTO type carries an extra list-file line; 25 phones loading
// shows that line is not taken as a phone line.
TEST_F(DicoPhonesTest, UnversionedCryptoSkipsItsListLine) {
  std::vector<std::string> l = Unversioned();
  l[2] = "CRYPTO";
  l.insert(l.begin() + 3, "kal.cry");
  const DicoPhones* p = Load(Join(l) + PhoneLines(25));
  ASSERT_NE(p, nullptr) << Trace();
  EXPECT_EQ(p->count, 25);
}

TEST_F(DicoPhonesTest, FieldsOfALine) {
  std::string text = Join(Mars93()) + PhoneLines(25) +
                     "x y? OR 7 2.5 1f 2 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 300\n" + "q ?? ?? 3\n";
  const DicoPhones* p = Load(text);
  ASSERT_NE(p, nullptr) << Trace();
  EXPECT_EQ(p->count, 27);
  EXPECT_EQ(p->symbol[25][0], 'x');
  EXPECT_EQ(p->symbol[25][1], ' ');
  EXPECT_EQ(p->type[25], DICO_SILENCE);  // an unknown type word
  EXPECT_EQ(p->charac[25], 8);
  EXPECT_EQ(p->ivalue[25], 7);
  EXPECT_EQ(p->rvalue[25], 2.5f);  // kept on a 23-field line
  EXPECT_EQ(p->sync[25][0], 0x1f);
  EXPECT_EQ(p->sync[25][1], 2);
  EXPECT_EQ(p->sync_bytes[25][0], 1);
  EXPECT_EQ(p->sync_bytes[25][15], 300 & 0xff);
  EXPECT_EQ(p->charac[26], DICO_CHAR_LO);  // an unknown characteristic
  EXPECT_EQ(p->rvalue[26], 0.0f);
  EXPECT_EQ(p->sync[26][0], 0);
  EXPECT_EQ(p->rmax, 2.5f);
}

// Each bad descriptor must be refused and must report its message, with the first %s replaced by
// the descriptor's path. 24 phones are too few and 129 too many.
TEST_F(DicoPhonesTest, Refusals) {
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {Join(Mars93()) + PhoneLines(25) + "a b CO 1 2.0 3\n", "incorrect definition line phonemes in"},
      {Join(Mars93()) + PhoneLines(24), "incorrect number of phonemes in %s : 24\n"},
      {Join(Mars93()) + PhoneLines(129), "Too much phones in %s : 129 (max = 128)\n"},
      {Join(Cut(Mars93(), 20)), "No phone definition file in %s \n"},
      {"", "phone definition file  %s is empty\n"},
      {Join(With(Unversioned(), 10, "9")) + PhoneLines(25),
       "Search for phone definition file in %s , incorrect number of parts : 9\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "f" + std::to_string(n++) + ".dsc";
    EXPECT_EQ(Load(c.text, name.c_str()), nullptr) << c.message;
    std::string expected = c.message;
    size_t at = expected.find("%s");
    if (at != std::string::npos) expected.replace(at, 2, dir_ + "/" + name);
    EXPECT_TRUE(Said(expected)) << expected;
  }
  // 128 phones, the upper bound, still load.
  EXPECT_NE(Load(Join(Mars93()) + PhoneLines(128), "full.dsc"), nullptr);
}

class DicoFilesTest : public DicoPhonesTest {};

// A 68-byte record whose phone list has `len` phones.
std::string Crypto68(uint16_t unit, int len) {
  // Phones 0 to len - 1, then -1 in every remaining slot.
  DicoCrypto68 r{};
  r.unit = unit;
  r.part = 1;
  for (int i = 0; i < DICO_CRYPTO_PHONES; ++i) r.phones[i] = static_cast<int16_t>(i < len ? i : -1);
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

// Lengths 3, 1, 3, 2 give order 1, 3, 0, 2: the two lists of length 3 stay in file order. Record 3
// is then fetched by its file number, not by its place in order.
TEST_F(DicoFilesTest, CryptoIndexOrdersByListLength) {
  std::string path = Write("kal.cry", Crypto68(1, 3) + Crypto68(2, 1) + Crypto68(3, 3) + Crypto68(4, 2));
  SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, path.c_str(), {});
  DicoCryptoArg arg{DICO_CRYPTO, 0};
  ASSERT_EQ(SycLoadStad(LoadCryptoList, &arg, rec, nullptr), 1);
  const DicoCryptoIndex* idx = DicoCryptoIndexOf(rec, sizeof(DicoCrypto68));
  ASSERT_NE(idx, nullptr);
  ASSERT_EQ(idx->count, 4);
  EXPECT_EQ(std::vector<int>(idx->order, idx->order + 4), (std::vector<int>{1, 3, 0, 2}));
  const auto* r = reinterpret_cast<const DicoCrypto68*>(DicoCryptoRecord(idx, 3, sizeof(DicoCrypto68)));
  EXPECT_EQ(r->unit, 4);
  EXPECT_EQ(DicoCryptoLength(r->phones), 2);
}

// a has 5 phones and b 1, so b, record 1, comes first; the 3 trailing bytes make no third record.
// Byte 130 is b's part field.
TEST_F(DicoFilesTest, CompressedCryptoRecordsAre132Bytes) {
  DicoCrypto132 a{}, b{};
  for (int i = 0; i < DICO_CRYPTO_PHONES; ++i) a.phones[i] = static_cast<int16_t>(i < 5 ? i : -1);
  b.phones[0] = 7;
  b.phones[1] = -1;
  b.part = 2;
  std::string bytes(reinterpret_cast<const char*>(&a), sizeof a);
  bytes.append(reinterpret_cast<const char*>(&b), sizeof b);
  bytes += "xyz";  // a partial record is not counted
  SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, Write("c.cry", bytes).c_str(), {});
  DicoCryptoArg arg{DICO_CRYPTO, 1};
  ASSERT_EQ(SycLoadStad(LoadCryptoList, &arg, rec, nullptr), 1);
  const DicoCryptoIndex* idx = DicoCryptoIndexOf(rec, sizeof(DicoCrypto132));
  ASSERT_NE(idx, nullptr);
  EXPECT_EQ(idx->count, 2);
  EXPECT_EQ(idx->order[0], 1);
  EXPECT_EQ(DicoCryptoRecord(idx, 1, sizeof(DicoCrypto132))[130], 2);
}

TEST_F(DicoFilesTest, SegAndAnaFiles) {
  int32_t uncompressed = 1, compressed = 0;
  // Three records whose last marks are 2, 0 and out of range (kept whole),
  // every byte set, then 100 bytes of no record.
  std::string whole(DICO_SEG_RECORD * 3 + 100, 's');
  // Kept lengths are 88, 72 and 2112 after a 16-byte table of four offsets, so size is 2288; the
  // 100 trailing bytes hold no whole record.
  const int32_t last[3] = {2, 0, 256};
  for (int i = 0; i < 3; ++i) std::memcpy(&whole[DICO_SEG_RECORD * i + DICO_SEG_LAST_AT], &last[i], 4);
  std::string seg = Write("p.seg", whole);
  SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, seg.c_str(), {});
  ASSERT_EQ(SycLoadStad(LoadSegFile, &uncompressed, rec, nullptr), 1);
  uint32_t size = 0, records = 0;
  const uint8_t* kept = DicoFileBytes(rec, &size, &records);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(records, 3u);
  EXPECT_EQ(size, 4 * 4 + (DICO_SEG_HEAD + 3 * DICO_SEG_MARK) + (DICO_SEG_HEAD + DICO_SEG_MARK) + DICO_SEG_RECORD);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    uint8_t out[DICO_SEG_RECORD];
    ASSERT_TRUE(DicoSegRecord(kept, size, records, DICO_SEG_RECORD * i, out));
    // The record whose last-mark index is out of range comes back whole.
    const size_t used = i == 2 ? DICO_SEG_RECORD : DICO_SEG_HEAD + DICO_SEG_MARK * (last[i] + 1);
    const char* from = whole.data() + DICO_SEG_RECORD * i;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), used), std::string(from, used));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out) + used, DICO_SEG_RECORD - used),
              std::string(DICO_SEG_RECORD - used, '\0'));
  }
  // Offsets where no record begins, and a table that does not hold.
  uint8_t out[DICO_SEG_RECORD];
  // -2112 is negative, 100 is not on a boundary and 6336 is past the third record.
  for (int64_t at : {int64_t{-DICO_SEG_RECORD}, int64_t{100}, int64_t{DICO_SEG_RECORD} * 3})
    EXPECT_FALSE(DicoSegRecord(kept, size, records, at, out)) << at;
  // A size of 8 cannot hold the 16-byte offset table.
  EXPECT_FALSE(DicoSegRecord(kept, 8, records, 0, out));
  std::vector<uint8_t> bad(kept, kept + size);
  const uint32_t past = size + 1;
  // Record 0's end offset is moved past size, so its span no longer fits.
  std::memcpy(bad.data() + 4, &past, 4);
  EXPECT_FALSE(DicoSegRecord(bad.data(), size, records, 0, out));

  // Read as raw bytes, a .seg keeps all 777 bytes and a record count of 0.
  std::string raw = Write("c.seg", std::string(777, 'c'));
  rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, raw.c_str(), {});
  ASSERT_EQ(SycLoadStad(LoadSegFile, &compressed, rec, nullptr), 1);
  const uint8_t* b = DicoFileBytes(rec, &size, &records);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(size, 777u);
  EXPECT_EQ(records, 0u);
  EXPECT_EQ(b[776], 'c');

  rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, Write("p.ana", "signal").c_str(), {});
  ASSERT_EQ(SycLoadStad(LoadAnaFile, nullptr, rec, nullptr), 1);
  b = DicoFileBytes(rec, &size, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), size), "signal");

  // A missing file is refused with the source report and its path; the crypto loader with a null
  // argument fails on the open the same way.
  rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, (dir_ + "/none.ana").c_str(), {});
  EXPECT_EQ(SycLoadStad(LoadAnaFile, nullptr, rec, nullptr), 0);
  EXPECT_TRUE(Said("error in file GLOBAL\\APPL\\DICOPHON line"));
  EXPECT_TRUE(Said(" .ana file open " + dir_ + "/none.ana impossible\n"));
  rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, (dir_ + "/none.cry").c_str(), {});
  EXPECT_EQ(SycLoadStad(LoadCryptoList, nullptr, rec, nullptr), 0);
  EXPECT_TRUE(Said("crypto-polyphone file open " + dir_ + "/none.cry impossible"));
}

// The one-record .seg is below DICO_KEEP_OPEN_SEG and is loaded; the .seg of exactly that size and
// the 1-byte .ana stay open in state 1, so DicoFileBytes refuses them and the .ana stream still
// starts at its first byte.
TEST_F(DicoFilesTest, KeepFilesOpenLeavesLargeFilesOnDisk) {
  SycSetKeepFilesOpen(true);
  int32_t uncompressed = 1;
  SycStadFile* small = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE,
                                  Write("s.seg", std::string(DICO_SEG_RECORD, 's')).c_str(), {});
  SycStadFile* big = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE,
                                Write("b.seg", std::string(DICO_KEEP_OPEN_SEG, 'b')).c_str(), {});
  SycStadFile* ana = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, Write("s.ana", "x").c_str(), {});
  ASSERT_EQ(SycLoadStad(LoadSegFile, &uncompressed, small, nullptr), 1);
  ASSERT_EQ(SycLoadStad(LoadSegFile, &uncompressed, big, nullptr), 1);
  ASSERT_EQ(SycLoadStad(LoadAnaFile, nullptr, ana, nullptr), 1);
  SycSetKeepFilesOpen(false);
  EXPECT_EQ(small->state, SYC_STAD_LOADED);
  EXPECT_EQ(big->state, 1);
  EXPECT_EQ(ana->state, 1);
  EXPECT_EQ(DicoFileBytes(big, nullptr, nullptr), nullptr);
  FILE* f = SycStadStream(ana);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), 'x');
}

}  // namespace

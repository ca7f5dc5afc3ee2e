// The kal voices (and ked's rules) as the converter (tools/kal2dico) writes them into the
// build's data directory, read back by the dictionary loaders and the rule
// compiler: what the back-end modules will find when they load the voice.
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "appl/dico_desc.h"
#include "appl/dico_files.h"
#include "appl/dico_phones.h"
#include "appl/rules.h"
#include "appl/appl_test_util.h"
#include "kal2dico/phones.h"

namespace {

const std::string kData = TALIVO_BINARY_DIR "/data/";

constexpr int kPhoneCount = 62;
constexpr int kKedPhoneCount = 57;
constexpr uint32_t kDiphones = 1619;
constexpr uint32_t kBlock = 512;  // .seg signal positions count blocks of the .ana

struct VoiceCase {
  const char* name;
  int32_t frequency, coding, bytes_per_sample, bits_per_sample;
};
constexpr VoiceCase kVoices[] = {
    {"kal", 16000, DICO_LINEAR, 2, 16},
    {"kal8", 8000, DICO_LINEAR, 2, 16},
    {"kala", 16000, DICO_A_LAW, 1, 8},
    {"kalu", 16000, DICO_MU_LAW, 1, 8},
};

// The phone codes the front end writes for an American voice (the prosody
// module's label table under its American allophone rules), each with the
// dictionary phones it must become. Codes that are dictionary phones become
// themselves.
//
// Left out, because they are never written for an American voice:
// - the British stop and cluster codes ("$b", "bC", "b$", "b_", "_k", ":k",
//   "s_" and the like; some of them are dictionary phones of kal's own
//   clusters, and no rule needs them as input);
// - "Ll" and "Rr": a word-initial l never becomes dark, a word-initial r is
//   never post-vocalic;
// - "h|", "w|", "y|" (no English word ends in h, w or y: glides end in the
//   diphthong), "Ng" (no word begins with ng) and "|L", "|M", "|N" (a
//   syllabic consonant follows a consonant of its own word).
// The compiler holds at most 127 phone names: 62 dictionary phones and the
// 62 codes below that are not dictionary phones leave room for 3 more.
struct CodeCase {
  const char* code;
  const char* phones;  // the dictionary phones it becomes, blank-separated
};
// clang-format off
constexpr CodeCase kAmericanCodes[] = {
    // pauses
    {"#", "pa"}, {"^", "pa"},
    // vowels
    {"a", "a"}, {"er", "er"}, {"aa", "aa"}, {"ar", "ar"}, {"ah", "ar"}, {"ie", "ie"},
    {"au", "au"}, {"e", "e"}, {"Ar", "e r"}, {"ai", "ai"}, {"i", "i"}, {"Er", "i r"},
    {"ee", "ee"}, {"o", "ar"}, {"oi", "oi"}, {"aw", "aw"}, {"oa", "oa"}, {"oo", "oo"},
    {"Ur", "oo r"}, {"u", "u"}, {"uu", "uu"},
    // consonants inside a word
    {"b", "b"}, {"ch", "ch"}, {"d", "d"}, {"dh", "dh"}, {"f", "f"}, {"g", "g"}, {"h", "h"},
    {"j", "j"}, {"k", "k"}, {"l", "l"}, {"m", "m"}, {"n", "n"}, {"ng", "ng"}, {"p", "p"},
    {"r", "r"}, {"s", "s"}, {"sh", "sh"}, {"t", "t"}, {"th", "th"}, {"v", "v"}, {"w", "w"},
    {"y", "y"}, {"z", "z"}, {"zh", "zh"},
    // dark l, post-vocalic r, the flap, syllabic consonants
    {"ll", "l"}, {"rr", "r"}, {"d^", "d"}, {"t^", "t"}, {"L", "a l"}, {"M", "a m"}, {"N", "a n"},
    // word-initial consonants
    {"|b", "b"}, {"Ch", "ch"}, {"|d", "d"}, {"Dh", "dh"}, {"|f", "f"}, {"|g", "g"},
    {"|h", "h"}, {"|j", "j"}, {"|k", "k"}, {"|l", "l"}, {"|m", "m"}, {"|n", "n"},
    {"|p", "p"}, {"|r", "r"}, {"|s", "s"}, {"Sh", "sh"}, {"|t", "t"}, {"Th", "th"},
    {"|v", "v"}, {"|w", "w"}, {"|y", "y"}, {"|z", "z"}, {"Zh", "zh"},
    // word-final consonants
    {"b|", "b"}, {"cH", "ch"}, {"d|", "d"}, {"dH", "dh"}, {"f|", "f"}, {"g|", "g"},
    {"j|", "j"}, {"k|", "k"}, {"l|", "l"}, {"lL", "l"}, {"L|", "a l"}, {"m|", "m"},
    {"M|", "a m"}, {"n|", "n"}, {"N|", "a n"}, {"nG", "ng"}, {"p|", "p"}, {"r|", "r"},
    {"rR", "r"}, {"s|", "s"}, {"sH", "sh"}, {"t|", "t"}, {"tH", "th"}, {"v|", "v"},
    {"z|", "z"}, {"zH", "zh"},
};
// clang-format on

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

std::vector<uint8_t> Bytes(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

std::string Symbol(const DicoPhones* p, int i) {
  std::string s(p->symbol[i], 2);
  if (s[1] == ' ') s.resize(1);
  return s;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::error_code ec;
  std::vector<uint8_t> b(std::filesystem::file_size(path, ec));
  std::ifstream(path, std::ios::binary)
      .read(reinterpret_cast<char*>(b.data()), std::streamsize(b.size()));
  return b;
}

// Record u of a .seg loaded as records, whole.
std::vector<uint8_t> SegRecord(const uint8_t* seg, uint32_t size, uint32_t records, uint32_t u) {
  std::vector<uint8_t> r(DICO_SEG_RECORD);
  EXPECT_TRUE(DicoSegRecord(seg, size, records, int64_t{u} * DICO_SEG_RECORD, r.data())) << "record " << u;
  return r;
}

// What is wrong with a .seg record of an uncompressed dictionary whose
// speech signal has ana_size bytes, or "" when it can be used: its signal
// lies in the .ana, its mark indices make a diphone with both halves, its
// marks rise inside the signal, their attributes say voiced or unvoiced.
std::string SegProblem(const uint8_t* r, uint32_t ana_size, int bytes_per_sample) {
  uint32_t start = Le32(r + 16), end = Le32(r + 20);
  uint32_t first = Le32(r + 36), boundary = Le32(r + 40), last = Le32(r + 44);
  if (start > end || uint64_t{end} + 1 > ana_size / kBlock) return "signal outside the .ana";
  if (first >= boundary || boundary >= last || last > 255) return "mark indices";
  const uint64_t samples = uint64_t{end - start + 1} * kBlock / uint32_t(bytes_per_sample);
  for (uint32_t m = first; m <= last; ++m) {
    uint32_t pos = Le32(r + 64 + 8 * m);
    if (pos >= samples) return "mark " + std::to_string(m) + " beyond the signal";
    if (m > first && pos <= Le32(r + 64 + 8 * (m - 1)))
      return "mark " + std::to_string(m) + " not rising";
    if (Le16(r + 68 + 8 * m) > 1) return "mark " + std::to_string(m) + " attribute";
  }
  return "";
}

// The records of a voice loaded as the back-end modules load it.
struct Voice {
  SycStadFile* desc = nullptr;
  SycStadFile* phones = nullptr;
  SycStadFile* seg = nullptr;
  SycStadFile* ana = nullptr;
  std::string dir;  // the descriptor's directory: the dictionary's other files
};

// Counts its calls and loads nothing: proves that a record is taken as it is.
int CountingLoader(void*, SycStadFile*, void* user) {
  ++*static_cast<int*>(user);
  return 0;
}

class KalVoiceTest : public ApplTest {
 protected:
  // Locates and loads a voice's descriptor, phone table, segmentation and
  // speech signal; a record that cannot be loaded stays null.
  static Voice Load(const std::string& name) {
    Voice v;
    v.desc = LocateDicoDesc((name + ".dsc").c_str(), kData.c_str());
    const DicoDesc* d = DicoDescOf(v.desc);
    if (!d) return v;
    char dir[DICO_NAME];
    DicoDirectory(v.desc->name, dir, sizeof dir);
    v.dir = dir;
    SycStadFile* pho = DicoPhonesRecord(v.desc);
    if (SycLoadStad(LoadDicoPhones, v.desc, pho, nullptr)) v.phones = pho;
    int32_t uncompressed = d->compression == 0;
    SycStadFile* seg = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, d->seg[0], {dir});
    if (SycLoadStad(LoadSegFile, &uncompressed, seg, nullptr)) v.seg = seg;
    SycStadFile* ana = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, d->ana[0], {dir});
    if (SycLoadStad(LoadAnaFile, nullptr, ana, nullptr)) v.ana = ana;
    return v;
  }
  // Compiles a rule file against the voice's phone table, as the unit
  // matcher does; null when they do not compile.
  static SycStadFile* LoadVoiceRules(const Voice& v, const char* file = "kal.rgl") {
    RuleLoadArg arg{4, DicoPhonesOf(v.phones)};
    SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, file, {v.dir.c_str()});
    return SycLoadStad(LoadRules, &arg, rec, nullptr) ? rec : nullptr;
  }
  // Every code of the American front end reaches the speaker's dictionary
  // phones (kAmericanCodes, but for the codes in `differ`).
  void CodesReachDictionaryPhones(const char* voice, const char* rules, int phones,
                                  const std::vector<CodeCase>& differ);
  // The rules write only diphones of the speaker's database.
  void RulesWriteDiphones(const char* voice, const char* rules, int phones, int phoneme_rules,
                          int unit_rules);
};

TEST_F(KalVoiceTest, EveryVoiceLoadsAsTheConverterWroteIt) {
  const auto& kal = kal::KalPhones();
  ASSERT_EQ(kal.size(), size_t{kPhoneCount});
  std::vector<uint8_t> first_phones;
  for (const VoiceCase& c : kVoices) {
    SCOPED_TRACE(c.name);
    Voice v = Load(c.name);
    const DicoDesc* d = DicoDescOf(v.desc);
    ASSERT_NE(d, nullptr) << Trace();
    EXPECT_EQ(d->language, 4);
    EXPECT_EQ(d->sex, 1);
    EXPECT_EQ(d->frequency, c.frequency);
    EXPECT_EQ(d->coding, c.coding);
    EXPECT_EQ(d->bytes_per_sample, c.bytes_per_sample);
    EXPECT_EQ(d->bits_per_sample, c.bits_per_sample);
    EXPECT_EQ(d->byte_order, 1);
    EXPECT_EQ(d->unit_type, DICO_DIPHONE);
    EXPECT_EQ(d->compression, 0);
    EXPECT_EQ(d->speed, 100);
    EXPECT_LE(d->pitch_min, d->pitch_med);
    EXPECT_LE(d->pitch_med, d->pitch_max);
    EXPECT_STREQ(d->name, c.name);
    EXPECT_STREQ(d->axm, "kal.axm");
    EXPECT_STREQ(d->cry, "");
    ASSERT_EQ(d->parts, 1);
    EXPECT_EQ(std::string(d->seg[0]), std::string(c.name) + ".seg");
    EXPECT_EQ(std::string(d->ana[0]), std::string(c.name) + ".ana");
    EXPECT_EQ(v.dir, kData);

    const DicoPhones* p = DicoPhonesOf(v.phones);
    ASSERT_NE(p, nullptr) << Trace();
    ASSERT_EQ(p->count, kPhoneCount);
    // One inventory for the four: they share the access table and the rules.
    if (first_phones.empty()) first_phones = Bytes(p, sizeof *p);
    EXPECT_EQ(Bytes(p, sizeof *p), first_phones);
    EXPECT_EQ(Symbol(p, 0), "pa");
    EXPECT_EQ(p->type[0], DICO_SILENCE);
    EXPECT_EQ(p->charac[0], DICO_CHAR_LO);
    for (int i = 0; i < kPhoneCount; ++i) {
      const kal::KalPhone& k = kal[size_t(i)];
      SCOPED_TRACE(k.name);
      EXPECT_EQ(Symbol(p, i), k.symbol);
      EXPECT_EQ(FindPhone(k.symbol, p), i);  // no symbol twice
      int16_t type = k.type == std::string("SI")   ? DICO_SILENCE
                     : k.type == std::string("VO") ? DICO_VOWEL
                                                   : DICO_CONSONANT;
      EXPECT_EQ(p->type[i], type);
      EXPECT_EQ(p->ivalue[i], i);
      EXPECT_EQ(p->rvalue[i], k.cost);
      // The silence phone is the only one the unit matcher may take for a
      // silence (type silence, characteristic LO).
      if (i > 0) EXPECT_NE(p->charac[i], DICO_CHAR_LO);
      if (i > 0) EXPECT_NE(p->type[i], DICO_SILENCE);
    }

    uint32_t seg_size = 0, records = 0, ana_size = 0;
    const uint8_t* seg = DicoFileBytes(v.seg, &seg_size, &records);
    ASSERT_NE(seg, nullptr) << Trace();
    EXPECT_EQ(records, kDiphones);
    // The records are held short (a dozen marks of the 256 they have room
    // for), and give back the file's bytes up to their last mark.
    const std::vector<uint8_t> file = ReadFile(v.seg->name);
    EXPECT_EQ(file.size(), size_t{kDiphones} * DICO_SEG_RECORD);
    EXPECT_LT(seg_size, kDiphones * DICO_SEG_RECORD / 4);
    const uint8_t* ana = DicoFileBytes(v.ana, &ana_size, nullptr);
    ASSERT_NE(ana, nullptr) << Trace();
    EXPECT_EQ(ana_size % kBlock, 0u);
    EXPECT_EQ(ReadFile(v.ana->name), std::vector<uint8_t>(ana, ana + ana_size));
    for (uint32_t u = 0; u < records && u < file.size() / DICO_SEG_RECORD; ++u) {
      const std::vector<uint8_t> r = SegRecord(seg, seg_size, records, u);
      const uint8_t* in_file = file.data() + size_t{u} * DICO_SEG_RECORD;
      const size_t used = DicoSegShortLength(in_file);
      ASSERT_EQ(std::vector<uint8_t>(r.begin(), r.begin() + static_cast<long>(used)),
                std::vector<uint8_t>(in_file, in_file + used))
          << "record " << u;
      ASSERT_EQ(SegProblem(r.data(), ana_size, c.bytes_per_sample), "") << "record " << u;
    }
  }
  std::string trace = Trace();
  EXPECT_EQ(trace.find("incorrect"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("error"), std::string::npos) << trace;
}

// The access table is shared by the four voices: one cell per pair of
// dictionary phones, pointing at a .seg record of that very pair (or of its
// cluster form when the database has only that); every diphone of the
// database is reachable through it.
TEST_F(KalVoiceTest, AccessTableNamesTheDiphonesOfEachPair) {
  Voice v = Load("kal");
  uint32_t records = 0, seg_size = 0;
  const uint8_t* seg = DicoFileBytes(v.seg, &seg_size, &records);
  ASSERT_NE(seg, nullptr) << Trace();
  std::vector<uint8_t> axm = ReadFile(v.dir + DicoDescOf(v.desc)->axm);
  ASSERT_EQ(axm.size(), size_t{kPhoneCount} * kPhoneCount * 4);
  const auto& kal = kal::KalPhones();
  std::set<std::string> reachable;
  for (int a = 0; a < kPhoneCount; ++a) {
    for (int b = 0; b < kPhoneCount; ++b) {
      const uint8_t* cell = axm.data() + 4 * (size_t(a) * kPhoneCount + size_t(b));
      if (Le16(cell) == 0xFFFF) continue;
      std::string pair = std::string(kal[size_t(a)].name) + "-" + kal[size_t(b)].name;
      // The database says "hh y" only inside a cluster: that pair's cell
      // gives the cluster diphone.
      if (pair == "hh-y") pair = "hh_-_y";
      EXPECT_EQ(cell[0], 0) << pair;  // part 0
      uint16_t unit = Le16(cell + 2);
      ASSERT_GE(unit, 1) << pair;
      ASSERT_LE(unit, records) << pair;
      const std::vector<uint8_t> r = SegRecord(seg, seg_size, records, unit - 1u);
      const char* label = reinterpret_cast<const char*>(r.data());
      EXPECT_EQ(std::string(label, strnlen(label, 16)), pair);
      reachable.insert(pair);
    }
  }
  for (uint32_t u = 0; u < records; ++u) {
    const std::vector<uint8_t> r = SegRecord(seg, seg_size, records, u);
    const char* label = reinterpret_cast<const char*>(r.data());
    EXPECT_EQ(reachable.count(std::string(label, strnlen(label, 16))), 1u) << u;
  }
  EXPECT_GT(reachable.size(), 1500u);
}

// Every code of the American front end is a phone name of the compiled
// rules and reaches dictionary phones through the PHONEMES rules; every
// external phoneme the rule file declares is such a code.
void KalVoiceTest::CodesReachDictionaryPhones(const char* voice, const char* rules, int count,
                                              const std::vector<CodeCase>& differ) {
  Voice v = Load(voice);
  const DicoPhones* dico = DicoPhonesOf(v.phones);
  ASSERT_NE(dico, nullptr) << Trace();
  SycStadFile* rec = LoadVoiceRules(v, rules);
  ASSERT_NE(rec, nullptr) << Trace();
  const RuleSet* set = RuleSetOf(rec);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->language, 4);
  const DicoPhones* ext = RuleRef<DicoPhones>(set, set->phones);
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->count, count);
  EXPECT_LE(count + set->external_count, MAX_NBPHON - 1);

  const int16_t silence = static_cast<int16_t>(FindRulePhone("pa", ext));
  std::set<std::string> declared;
  for (CodeCase c : kAmericanCodes) {
    for (const CodeCase& d : differ)
      if (std::string(d.code) == c.code) c.phones = d.phones;
    SCOPED_TRACE(c.code);
    int n = FindRulePhone(c.code, ext);
    ASSERT_GE(n, 0) << "not a phone name of the rules";
    // As a SYC_PHO item carries it: two characters, blank-padded.
    EXPECT_EQ(FindRulePhone((std::string(c.code) + "  ").substr(0, 2).c_str(), ext), n);
    if (n >= count) declared.insert(c.code);
    // The first PHONEMES rule that matches the code between two silences,
    // as the unit matcher tries them.
    const int16_t seq[] = {silence, static_cast<int16_t>(n), silence};
    const Rule* hit = nullptr;
    for (const Rule* r = RuleRef<Rule>(set, set->phoneme_rules); r && !hit;
         r = RuleRef<Rule>(set, r->next)) {
      if (RuleMatchNode(set, r->object, seq, 3, 1, false) != 1) continue;
      if (r->left && RuleMatchNode(set, r->left, seq, 3, 0, true) < 0) continue;
      if (r->right && RuleMatchNode(set, r->right, seq, 3, 2, false) < 0) continue;
      hit = r;
    }
    std::string to;
    if (!hit) {
      to = n < count ? Symbol(ext, n) : "";
    } else {
      for (const GenElement* g = RuleRef<GenElement>(set, hit->gen); g;
           g = RuleRef<GenElement>(set, g->next)) {
        const char* name = RuleText(set, g->name);
        int m = FindRulePhone(name, ext);
        EXPECT_TRUE(m >= 0 && m < count) << "generates " << name;
        to += (to.empty() ? "" : " ") + std::string(name);
      }
    }
    EXPECT_EQ(to, c.phones);
  }
  EXPECT_EQ(declared.size(), size_t(set->external_count));
  for (int i = count; i < count + set->external_count; ++i)
    EXPECT_EQ(declared.count(Symbol(ext, i)), 1u) << Symbol(ext, i) << " is never written";
}

TEST_F(KalVoiceTest, AmericanCodesReachDictionaryPhones) {
  CodesReachDictionaryPhones("kal", "kal.rgl", kPhoneCount, {});
}

// ked: its nurse vowel is its own "eR" then r.
TEST_F(KalVoiceTest, AmericanCodesReachKedPhones) {
  CodesReachDictionaryPhones("ked", "ked.rgl", kKedPhoneCount, {{"er", "eR r"}});
}

// What the rules write is what the database has: the diphones inside a
// rewritten phone sequence ("Ar" gives e-r) and the cluster diphones the
// UNITES rules choose exist in the access table; and no PHONEMES rule
// applies to a phone that a rule writes, so the matcher's second pass over
// the result changes nothing.
void KalVoiceTest::RulesWriteDiphones(const char* voice, const char* rules, int count, int phoneme_rule_count,
                                      int unit_rule_count) {
  Voice v = Load(voice);
  SycStadFile* rec = LoadVoiceRules(v, rules);
  ASSERT_NE(rec, nullptr) << Trace();
  const RuleSet* set = RuleSetOf(rec);
  const DicoPhones* ext = RuleRef<DicoPhones>(set, set->phones);
  std::vector<uint8_t> axm = ReadFile(v.dir + DicoDescOf(v.desc)->axm);
  ASSERT_EQ(axm.size(), size_t(count) * size_t(count) * 4);
  auto has_diphone = [&](int a, int b) {
    return a >= 0 && b >= 0 && a < count && b < count &&
           Le16(axm.data() + 4 * (size_t(a) * count + size_t(b))) != 0xFFFF;
  };
  auto generated = [&](const Rule* r) {
    std::vector<int> out;
    for (const GenElement* g = RuleRef<GenElement>(set, r->gen); g;
         g = RuleRef<GenElement>(set, g->next))
      out.push_back(FindRulePhone(RuleText(set, g->name), ext));
    return out;
  };

  std::set<int> written;
  int phoneme_rules = 0;
  for (const Rule* r = RuleRef<Rule>(set, set->phoneme_rules); r;
       r = RuleRef<Rule>(set, r->next), ++phoneme_rules) {
    std::vector<int> gen = generated(r);
    for (size_t i = 0; i < gen.size(); ++i) {
      written.insert(gen[i]);
      if (i > 0) EXPECT_TRUE(has_diphone(gen[i - 1], gen[i])) << phoneme_rules;
    }
  }
  EXPECT_EQ(phoneme_rules, phoneme_rule_count);
  for (const Rule* r = RuleRef<Rule>(set, set->phoneme_rules); r; r = RuleRef<Rule>(set, r->next))
    for (int w : written) {
      const int16_t one[] = {static_cast<int16_t>(w)};
      EXPECT_LT(RuleMatchNode(set, r->object, one, 1, 0, false), 0) << Symbol(ext, w);
    }

  int unit_rules = 0;
  for (const Rule* r = RuleRef<Rule>(set, set->unit_rules); r;
       r = RuleRef<Rule>(set, r->next), ++unit_rules) {
    const RuleNode* obj = RuleRef<RuleNode>(set, r->object);
    ASSERT_NE(obj, nullptr);
    ASSERT_EQ(obj->kind, RULE_SEQ);
    const RuleNode* a = RuleRef<RuleNode>(set, obj->left);
    const RuleNode* b = RuleRef<RuleNode>(set, obj->right);
    ASSERT_TRUE(a && b && a->kind == RULE_PHONE && b->kind == RULE_PHONE);
    std::string pair = Symbol(ext, a->index) + "-" + Symbol(ext, b->index);
    EXPECT_TRUE(has_diphone(a->index, b->index)) << pair;
    std::vector<int> gen = generated(r);
    ASSERT_EQ(gen.size(), 2u) << pair;
    EXPECT_TRUE(has_diphone(gen[0], gen[1])) << pair;
  }
  EXPECT_EQ(unit_rules, unit_rule_count);
}

TEST_F(KalVoiceTest, RulesWriteDiphonesOfTheDatabase) { RulesWriteDiphones("kal", "kal.rgl", kPhoneCount, 79, 39); }

// ked's rules: kal's with its nurse vowel (one more), without the seven
// cluster rules of members it lacks.
TEST_F(KalVoiceTest, KedRulesWriteDiphonesOfItsDatabase) {
  RulesWriteDiphones("ked", "ked.rgl", kKedPhoneCount, 80, 32);
}

// The loaded 16 kHz voice and its compiled rules saved as an image and
// mapped again: the same records at the same offsets, none read again.
TEST_F(KalVoiceTest, ImageMapsTheVoiceAgain) {
  const std::string image = dir_ + "/kal.dat";
  SycStaticDataReset();
  ASSERT_TRUE(SycStaticDataStart(nullptr, image.c_str(), 0, 0));
  Voice v = Load("kal");
  ASSERT_NE(v.ana, nullptr) << Trace();
  SycStadFile* rules = LoadVoiceRules(v);
  ASSERT_NE(rules, nullptr) << Trace();
  struct Saved {
    std::string name;
    SycOff data;
    std::vector<uint8_t> bytes;
  };
  std::vector<Saved> saved;
  saved.push_back({v.desc->name, v.desc->data, Bytes(DicoDescOf(v.desc), sizeof(DicoDesc))});
  saved.push_back(
      {v.phones->name, v.phones->data, Bytes(DicoPhonesOf(v.phones), sizeof(DicoPhones))});
  uint32_t size = 0;
  const uint8_t* seg = DicoFileBytes(v.seg, &size, nullptr);
  saved.push_back({v.seg->name, v.seg->data, Bytes(seg, size)});
  const uint8_t* ana = DicoFileBytes(v.ana, &size, nullptr);
  saved.push_back({v.ana->name, v.ana->data, Bytes(ana, size)});
  const RuleSet* set = RuleSetOf(rules);
  saved.push_back({rules->name, rules->data, Bytes(set, set->size)});
  ASSERT_TRUE(SycStaticDataSave(image.c_str())) << Trace();

  SycStaticDataReset();
  ASSERT_TRUE(SycStaticDataStart(image.c_str(), nullptr, 0, 0)) << Trace();
  ASSERT_EQ(SycStaticDataState(), SYC_STATIC_MAPPED);
  int calls = 0;
  SycStadFile* desc = LocateDicoDesc("kal.dsc", kData.c_str());
  ASSERT_NE(desc, nullptr) << Trace();
  SycStadFile* pho = DicoPhonesRecord(desc);
  SycStadFile* seg_rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, "kal.seg", {kData.c_str()});
  SycStadFile* ana_rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, "kal.ana", {kData.c_str()});
  SycStadFile* rgl = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, "kal.rgl", {kData.c_str()});
  SycStadFile* after[] = {desc, pho, seg_rec, ana_rec, rgl};
  for (size_t i = 0; i < saved.size(); ++i) {
    SCOPED_TRACE(saved[i].name);
    ASSERT_NE(after[i], nullptr);
    EXPECT_EQ(SycLoadStad(CountingLoader, nullptr, after[i], &calls), 1);
    EXPECT_EQ(after[i]->state, SYC_STAD_LOADED);
    EXPECT_EQ(after[i]->data, saved[i].data);
  }
  EXPECT_EQ(calls, 0);  // nothing parsed again

  const DicoDesc* d = DicoDescOf(desc);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Bytes(d, sizeof *d), saved[0].bytes);
  const DicoPhones* p = DicoPhonesOf(pho);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Bytes(p, sizeof *p), saved[1].bytes);
  EXPECT_EQ(FindPhone("pa", p), 0);
  uint32_t records = 0;
  seg = DicoFileBytes(seg_rec, &size, &records);
  ASSERT_NE(seg, nullptr);
  EXPECT_EQ(records, kDiphones);
  EXPECT_EQ(Bytes(seg, size), saved[2].bytes);
  ana = DicoFileBytes(ana_rec, &size, nullptr);
  ASSERT_NE(ana, nullptr);
  EXPECT_EQ(Bytes(ana, size), saved[3].bytes);
  set = RuleSetOf(rgl);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(Bytes(set, set->size), saved[4].bytes);
  const DicoPhones* ext = RuleRef<DicoPhones>(set, set->phones);
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(FindRulePhone("Ar", ext), kPhoneCount + 4);  // after "#", "^", "o", "ah"
  EXPECT_EQ(FindGroup("TOUT", set), 0);
}

}  // namespace

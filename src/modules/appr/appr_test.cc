#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "kernel/task.h"
#include "kernel/trace_capture_test_util.h"
#include "modules/appr/appr_test_util.h"

using appr::Phone;
using appr::Unit;
using appr_fixture::Crypto;
using appr_fixture::Fixture;
using appr_fixture::MakePhone;
using appr_fixture::Pair;

namespace {

constexpr int kSeg = 2112;

class ApprTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SycStaticDataReset();
    ASSERT_TRUE(SycStaticDataStart(nullptr, nullptr, 0, 0));
  }
  void TearDown() override {
    SycStaticDataReset();
  }
  std::string Trace() { return trace_.Text(); }
  static std::vector<Phone> Seq(std::initializer_list<int> ph) {
    std::vector<Phone> v;
    for (int p : ph) v.push_back(MakePhone(p));
    return v;
  }
  TraceCapture trace_;
};

// Units chosen over a stretch: for each phone, the unit length and offsets
// written at it.
struct Want {
  int length;
  std::vector<int32_t> offsets;
  int part = 0;
  bool substitute = false;
};
void ExpectUnits(const std::vector<Phone>& got, const std::vector<Want>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].unit_length, want[i].length);
    EXPECT_EQ(got[i].substitute, want[i].substitute);
    if (want[i].length == 0) continue;
    EXPECT_EQ(got[i].part, want[i].part);
    for (size_t k = 0; k < want[i].offsets.size(); ++k) EXPECT_EQ(got[i].offset[k], want[i].offsets[k]);
  }
}

TEST_F(ApprTest, DiphonesCoverTheStretchAndAMissingPairTakesASubstitute) {
  Fixture f;
  // pa-a0, a0-b0, b0-pa; the pair b0-a0 is missing.
  ASSERT_TRUE(f.Build({{0, 1, 5, 0, 0}, {1, 2, 6, 0, 1}, {2, 0, 7, 0, 0}}, {}, false, ""));
  std::vector<Phone> p = Seq({0, 1, 2, 0});
  ASSERT_TRUE(appr::ChooseUnits(f.voice, p));
  ExpectUnits(p, {{2, {4 * kSeg, 5 * kSeg}}, {2, {5 * kSeg, 6 * kSeg}, 1}, {2, {6 * kSeg, 7 * kSeg}}, {0, {}}});

  // pa-b0, b0-a0 and a0-pa are absent: the first unit of the table (pa-a0,
  // unit 5) stands in for each, its phones replaced by 255.
  p = Seq({0, 2, 1, 0});
  ASSERT_TRUE(appr::ChooseUnits(f.voice, p));
  const Want sub{2, {4 * kSeg, 5 * kSeg}, 0, true};
  ExpectUnits(p, {sub, sub, sub, {0, {}}});
  EXPECT_EQ(p[1].unit_phones[0], 255);
}

TEST_F(ApprTest, SubstituteCostsAThousand) {
  Fixture f;
  // The chain a0 b0 c0: b0-c0 missing. Through the crypto a0 b0 c0 the cost
  // is that of c0 (900); through a substitute it would be 1 + 1000.
  ASSERT_TRUE(f.Build({{1, 2, 3, 0, 0}, {0, 1, 2, 0, 0}, {3, 0, 4, 0, 0}},
                      {{{1, 2, 3}, 9, {}, 2}}, false, "", {1, 1, 1, 900}));
  std::vector<Phone> p = Seq({0, 1, 2, 3, 0});
  ASSERT_TRUE(appr::ChooseUnits(f.voice, p));
  ExpectUnits(p, {{2, {kSeg}}, {3, {8 * kSeg, 9 * kSeg, 10 * kSeg}, 2}, {0, {}}, {2, {3 * kSeg}}, {0, {}}});
  // At 1200 the substitute (1 + 1000) is cheaper than the crypto (1200).
  f.phones.rvalue[3] = 1200.0f;
  ASSERT_TRUE(appr::ChooseUnits(f.voice, p));
  EXPECT_EQ(p[1].unit_length, 2);
  EXPECT_FALSE(p[1].substitute);
  EXPECT_EQ(p[2].unit_length, 2);
  EXPECT_TRUE(p[2].substitute);
}

TEST_F(ApprTest, TriphonePreferredWhenCheaperInBothLayouts) {
  struct Case {
    bool compressed;
    float middle_cost;
    int want_length;                 // unit at a0
    std::vector<int32_t> offsets;    // its offsets
  };
  const Case cases[] = {
      {false, 5.0f, 3, {8 * kSeg, 9 * kSeg, 10 * kSeg}},
      {true, 5.0f, 3, {1000, 1300, 1700}},
      // Equal costs: c(b0) + c(c0) = 1 + 1 against c(c0) = 1: still the triphone.
      {false, 1.0f, 3, {8 * kSeg, 9 * kSeg, 10 * kSeg}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compressed);
    SycStaticDataReset();
    ASSERT_TRUE(SycStaticDataStart(nullptr, nullptr, 0, 0));
    Fixture f;
    std::vector<Pair> pairs = {{0, 1, 2, 10, 0}, {1, 2, 3, 11, 0}, {2, 3, 4, 12, 0}, {3, 0, 5, 13, 0}};
    ASSERT_TRUE(f.Build(pairs, {{{1, 2, 3}, c.compressed ? 1000u : 9u, {300, 400}, 1}}, c.compressed, "",
                        {1, 1, c.middle_cost, 1}));
    std::vector<Phone> p = Seq({0, 1, 2, 3, 0});
    ASSERT_TRUE(appr::ChooseUnits(f.voice, p));
    EXPECT_EQ(p[1].unit_length, c.want_length);
    EXPECT_EQ(p[1].part, 1);
    for (size_t k = 0; k < c.offsets.size(); ++k) EXPECT_EQ(p[1].offset[k], c.offsets[k]);
    EXPECT_EQ(p[2].unit_length, 0);
    EXPECT_EQ(p[3].unit_length, 2);
    // A compressed diphone: its signal offset, then plus its mark.
    if (c.compressed) {
      EXPECT_EQ(p[3].offset[0], 5);
      EXPECT_EQ(p[3].offset[1], 5 + 13);
    }
  }
}

TEST_F(ApprTest, CryptoPolyphonesFoundThroughTheIndex) {
  Fixture f;
  // Listed longest first: the index orders them by length; the tree holds
  // both, and the four-phone unit covers a0..d0 most cheaply.
  ASSERT_TRUE(f.Build({{0, 1, 2, 0, 0}, {1, 2, 3, 0, 0}, {3, 4, 4, 0, 0}, {4, 0, 5, 0, 0}},
                      {{{1, 2, 3, 4}, 20, {}, 3}, {{1, 2, 3}, 21, {}, 4}, {{1, 2}, 22, {}, 0}}, false, ""));
  EXPECT_NE(Trace().find("l'unite est deja presente dans l'arbre d'acces"), std::string::npos);
  std::vector<Unit> units;
  const int16_t seq[] = {1, 2, 3, 4, 0};
  f.voice.axm.Candidates(seq, 5, &units);
  ASSERT_EQ(units.size(), 3u);
  EXPECT_EQ(units[0].number, 3u);  // the diphone stays, not the duplicate crypto 22
  EXPECT_EQ(units[1].number, 21u);
  EXPECT_EQ(units[2].number, 20u);
  std::vector<Phone> p = Seq({0, 1, 2, 3, 4, 0});
  ASSERT_TRUE(appr::ChooseUnits(f.voice, p));
  EXPECT_EQ(p[1].unit_length, 4);
  EXPECT_EQ(p[1].part, 3);
  EXPECT_EQ(p[4].unit_length, 2);
}

TEST_F(ApprTest, AccessTableFaultsAreReported) {
  Fixture f;
  ASSERT_TRUE(f.Build({{0, 1, 2, 0, 0}}, {}, false, ""));
  // A file shorter than the matrix.
  f.WriteFile("short.axm", std::vector<uint8_t>(100, 0));
  SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, (f.dir + "/short.axm").c_str(), {});
  appr::AxmArg arg{appr_fixture::kPhones, DICO_DIPHONE, 0, nullptr};
  EXPECT_EQ(SycLoadStad(appr::LoadAxm, &arg, rec, nullptr), 0);
  EXPECT_NE(Trace().find("trop court"), std::string::npos);
  // A triphone dictionary is not handled.
  arg.unit_type = DICO_TRIPHONE;
  SycStadFile* rec2 = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, (f.dir + "/t.axm").c_str(), {});
  rec2->state = SYC_STAD_NOT_LOADED;
  EXPECT_EQ(SycLoadStad(appr::LoadAxm, &arg, rec2, nullptr), 0);
  EXPECT_NE(Trace().find("traitement specifique aux dictionnaires diphones ou de cryptos"), std::string::npos);
}

TEST_F(ApprTest, PitchJoins) {
  struct Case {
    const char* what;
    Phone a, b;
    int a_p0, b_p0;
    int a_last_change, b_first_change;
  };
  const Case cases[] = {
      // 110 then 120: both meet at 115; b's first point keeps its pitch 130.
      {"voiced-voiced", MakePhone(1, 100, {{50, 10}}), MakePhone(2, 120, {{60, 10}}), 100, 115, 15, 15},
      // Unvoiced a (P0 0) before b at 120: a carries the last-pitch flag.
      {"unvoiced-voiced", MakePhone(1, 0, {{50, 0}}), MakePhone(2, 120, {{60, 0}}), 8192 + 120, 120, 0, 0},
      // Voiced a ending at 110 before unvoiced b: b starts at 110, flagged.
      {"voiced-unvoiced", MakePhone(1, 100, {{50, 10}}), MakePhone(2, 0, {{40, 0}}), 100, 24576 + 110, 10, 0},
      // a flagged first-pitch 100 before b at 140: a glides to 140.
      {"glide", MakePhone(1, 24576 + 100, {{50, 0}, {50, 0}}), MakePhone(2, 140, {{60, 0}}), 100, 140, 20, 0},
      // b without points: nothing changes.
      {"no points", MakePhone(1, 100, {{50, 10}}), MakePhone(0, 0), 100, 0, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Phone> p = {c.a, c.b};
    appr::SmoothPitch(p);
    EXPECT_EQ(p[0].proso.p0, c.a_p0);
    EXPECT_EQ(p[1].proso.p0, c.b_p0);
    if (p[0].proso.n > 0) EXPECT_EQ(p[0].proso.point[p[0].proso.n - 1].pitch, c.a_last_change);
    if (p[1].proso.n > 0) EXPECT_EQ(p[1].proso.point[0].pitch, c.b_first_change);
  }
}

TEST_F(ApprTest, PhonemeRulesRewriteWithProsodyAndBindings) {
  Fixture f;
  ASSERT_TRUE(f.Build({}, {}, false,
                      "EXTERNE_PHONEMES xx\n"
                      "PHONEMES\n"
                      "xx := a0 ( [ +10 , _ ] /2 [ _ , _ ] ) + b0 ;\n"
                      "c0 + d0 $1 := $1 ;\n"
                      "e0 := _ + _ ;\n"));
  const int xx = appr_fixture::kPhones;  // the first external phoneme
  std::vector<Phone> p = {MakePhone(0), MakePhone(xx, 100, {{80, 20}, {40, 0}}), MakePhone(3, 0, {{30, 0}}),
                          MakePhone(4, 150, {{70, 5}}), MakePhone(0)};
  p[1].entry = 1, p[2].entry = 2, p[3].entry = 3;
  ASSERT_TRUE(appr::ApplyPhonemeRules(f.voice, p, false));
  ASSERT_EQ(p.size(), 5u);
  // xx: a0, pitch +10 at the start, first point's position halved (80 -> 40,
  // pitch kept at 120), only one point left; b0 inserted with xx's prosody.
  EXPECT_EQ(p[1].phone, 1);
  EXPECT_EQ(p[1].proso.p0, 110);
  ASSERT_EQ(p[1].proso.n, 1);
  EXPECT_EQ(p[1].proso.point[0].duration, 40);
  EXPECT_EQ(p[1].proso.point[0].pitch, 10);
  EXPECT_EQ(p[2].phone, 2);
  EXPECT_EQ(p[2].entry, 1);
  EXPECT_EQ(p[2].proso.n, 2);
  EXPECT_EQ(std::string(p[2].proso.phoneme, 2), "b0");
  // c0 d0: c0 dropped, d0 kept with its prosody, in d0's... first matched entry.
  EXPECT_EQ(p[3].phone, 4);
  EXPECT_EQ(p[3].proso.p0, 150);
  // "_" cannot be inserted: the stretch fails.
  std::vector<Phone> q = {MakePhone(5, 100, {{50, 0}})};
  EXPECT_FALSE(appr::ApplyPhonemeRules(f.voice, q, false));
}

// A rule is tried on every phone its object can start with: either side of
// an alternative, any member of a group, the first part of a sequence.
TEST_F(ApprTest, PhonemeRulesStartOnEveryPhoneTheirObjectCan) {
  Fixture f;
  ASSERT_TRUE(f.Build({}, {}, false,
                      "GROUPES\nG { c0 d0 }\n"
                      "PHONEMES\n"
                      "a0 || b0 := e0 ;\n"
                      "G + a0 := f0 ;\n"));
  const struct {
    std::vector<int16_t> in, out;
  } cases[] = {{{1}, {5}}, {{2}, {5}}, {{3, 1}, {6}}, {{4, 1, 2}, {6, 5}}, {{4, 3}, {4, 3}}};
  for (const auto& c : cases) {
    std::vector<Phone> p;
    for (int16_t ph : c.in) p.push_back(MakePhone(ph, 100, {{50, 0}}));
    ASSERT_TRUE(appr::ApplyPhonemeRules(f.voice, p, false));
    std::vector<int16_t> got;
    for (const Phone& x : p) got.push_back(x.phone);
    EXPECT_EQ(got, c.out) << ::testing::PrintToString(c.in);
  }
}

TEST_F(ApprTest, UnitRulesReplaceADiphone) {
  Fixture f;
  ASSERT_TRUE(f.Build({}, {}, false, "UNITES\na0 + b0 := c0 + d0 ;\nc0 + d0 := e0 + f0 ;\nb0 + a0 := c0 + d0 ;\n"));
  uint8_t pair[2] = {1, 2};
  EXPECT_TRUE(appr::ApplyUnitRules(f.voice, pair));
  // Every matching rule in turn: a0 b0 -> c0 d0 -> e0 f0.
  EXPECT_EQ(pair[0], 5);
  EXPECT_EQ(pair[1], 6);
  uint8_t other[2] = {3, 1};
  EXPECT_FALSE(appr::ApplyUnitRules(f.voice, other));
}

// The buffer through the module's item handling, on a task whose output is
// closed (puts are counted and dropped).
class ApprBufferTest : public ApprTest {
 protected:
  void Start(Fixture& f) {
    st_.task = &task_;
    st_.active = true;
    st_.voice = f.voice;
  }
  void TearDown() override {
    appr::ClearBuffers(st_);
    for (appr::Out& o : st_.out)
      if (o.item.length < 0) std::free(o.item.data);
    if (st_.held && st_.held_item.length < 0) std::free(st_.held_item.data);
    ApprTest::TearDown();
  }
  void Pho(int phone, int duration) {
    SycPhoRecord r = MakePhone(phone, 0, {{duration, 0}}).proso;
    void* block = std::malloc(sizeof r);
    std::memcpy(block, &r, sizeof r);
    appr::Handle(st_, SycPayload(SYC_PHO, block, -static_cast<int>(sizeof r)));
  }
  int Count(uint16_t code, uint32_t* value = nullptr) {
    int n = 0;
    for (const appr::Out& o : st_.out) {
      if (o.item.code != code) continue;
      ++n;
      if (value) *value = o.item.value;
    }
    return n;
  }
  SycTask task_;
  appr::State st_;
};

TEST_F(ApprBufferTest, SilencesMergeAndEndTheStretch) {
  Fixture f;
  ASSERT_TRUE(f.Build({{0, 1, 2, 0, 0}, {1, 0, 3, 0, 0}, {0, 2, 4, 0, 0}, {2, 0, 5, 0, 0}}, {}, false, ""));
  Start(f);
  Pho(1, 50);
  Pho(0, 30);
  Pho(0, 20);  // merged: 50 ms of silence
  EXPECT_EQ(Count(SYC_PHO), 0);
  Pho(2, 40);  // ends the stretch, then waits
  uint32_t sil = 0;
  EXPECT_EQ(Count(SYC_SIL, &sil), 1);
  EXPECT_EQ(sil, 50u);
  EXPECT_EQ(Count(SYC_PHO), 3);     // silence, a0, silence
  EXPECT_EQ(Count(SYC_UAC_ID), 2);  // pa-a0, a0-pa
  EXPECT_EQ(Count(SYC_PHO_PROSO), 3);
  EXPECT_TRUE(st_.held);
}

TEST_F(ApprBufferTest, The248thPhonemeCutsTheStretch) {
  Fixture f;
  ASSERT_TRUE(f.Build({{0, 1, 2, 0, 0}, {1, 1, 3, 0, 0}, {1, 0, 4, 0, 0}}, {}, false, ""));
  Start(f);
  for (int i = 0; i < 247; ++i) Pho(1, 10);
  EXPECT_EQ(Count(SYC_PHO), 0);
  EXPECT_EQ(st_.fill.phonemes, 248);
  Pho(1, 10);
  uint32_t sil = 99;
  EXPECT_EQ(Count(SYC_SIL, &sil), 1);
  EXPECT_EQ(sil, 0u);
  EXPECT_EQ(Count(SYC_PHO), 249);  // silence, 247 phones, silence
  EXPECT_EQ(Count(SYC_UAC_ID), 248);
  EXPECT_EQ(st_.fill.phonemes, 2);  // the new stretch: silence, the 248th
  EXPECT_GE(st_.fill.capacity, size_t{appr::kBufferStart});
}

TEST_F(ApprBufferTest, ForeignLanguageWarnsAndIsNotPassedOn) {
  Fixture f;
  ASSERT_TRUE(f.Build({}, {}, false, ""));
  Start(f);
  appr::Handle(st_, SycImmediate(SYC_LANG, SYC_LANG_FRENCH));
  EXPECT_TRUE(st_.out.empty());
  EXPECT_NE(Trace().find("incompatibilite entre les codes phonetiques"), std::string::npos);
}

}  // namespace

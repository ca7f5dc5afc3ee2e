#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <list>
#include <cstring>
#include <vector>

#include "appl/dico_test_util.h"
#include "kernel/trace_capture_test_util.h"
#include "modules/rgl/rgl_task.h"

namespace {

using rgl::Diphone;

constexpr int kRate = 16000;

// A .seg record: marks (position, voiced) with the boundary index.
std::vector<uint8_t> Record(uint32_t start, uint32_t end, const std::vector<int32_t>& pos, int boundary,
                            const std::vector<int16_t>& attr) {
  std::vector<uint8_t> r(rgl::kSegRecord, 0);
  SycSet32(r.data(), rgl::kSegStart, start);
  SycSet32(r.data(), rgl::kSegEnd, end);
  SycSet32(r.data(), rgl::kSegFirst, 0);
  SycSet32(r.data(), rgl::kSegBoundary, boundary);
  SycSet32(r.data(), rgl::kSegLast, static_cast<int>(pos.size()) - 1);
  for (size_t i = 0; i < pos.size(); ++i) {
    SycSet32(r.data(), rgl::kSegMarks + 8 * i, pos[i]);
    SycSet16(r.data(), rgl::kSegMarks + 8 * i + 4, attr[i]);
  }
  return r;
}

class RglTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rgl::Modules() = rgl::Module{};
    rgl::Modules().inline_from = 1;  // part 0 is named by its number
    dico_.frequency = kRate;
    dico_.coding = DICO_LINEAR;
    dico_.parts = 1;
    dico_.per10ms = 160;
    dico_.per100ms = 1600;
    // Three diphones of 9 marks 160 samples apart, boundary at mark 4.
    std::vector<int32_t> pos;
    for (int i = 0; i < 9; ++i) pos.push_back(160 * i);
    std::vector<int16_t> voiced(9, 1);
    for (int k = 0; k < 3; ++k) {
      auto r = Record(static_cast<uint32_t>(10 * k), static_cast<uint32_t>(10 * k + 5), pos, 4, voiced);
      seg_.insert(seg_.end(), r.begin(), r.end());
    }
    st_.dico = &dico_;
    st_.active = true;
    st_.voices.current = 0;
    whole_ = seg_;
    UseRecords();
    st_.seg[0].records = 3;
  }
  // The segmentation as loaded: the whole records kept short.
  void UseRecords() {
    seg_ = ShortRecords(whole_);
    st_.seg[0].bytes = seg_.data();
    st_.seg[0].size = static_cast<uint32_t>(seg_.size());
  }
  // Replaces record i (a whole record) of the segmentation.
  void SetRecord(size_t i, const std::vector<uint8_t>& r) {
    std::copy(r.begin(), r.end(), whole_.begin() + static_cast<long>(i * rgl::kSegRecord));
    UseRecords();
  }
  void TearDown() override {
    rgl::Modules() = rgl::Module{};
  }
  std::string Trace() { return trace_.Text(); }
  // Feeds an item; payloads stay in the caller's buffers.
  int Feed(SycItem it) {
    int end = 0;
    return rgl::Handle(st_, it, &end);
  }
  void Pho(const char* code, int p0, std::vector<std::pair<int, int>> points) {
    auto& b = keep_.emplace_back(8 + 4 * points.size(), 0);
    SycSet16(b.data(), 0, static_cast<int>(points.size()));
    b[2] = static_cast<uint8_t>(code[0]);
    b[3] = static_cast<uint8_t>(code[1] ? code[1] : ' ');
    SycSet16(b.data(), 4, p0);
    for (size_t k = 0; k < points.size(); ++k) {
      b[8 + 4 * k] = static_cast<uint8_t>(points[k].first);
      b[9 + 4 * k] = static_cast<uint8_t>(static_cast<int8_t>(points[k].second));
    }
    Feed(SycPayload(SYC_PHO, b.data(), static_cast<int>(b.size())));
  }
  void Unit(int n, int part = 0) {
    auto& b = keep_.emplace_back(sizeof(SycUacId), 0);
    SycSet16(b.data(), 0, n);
    SycSet16(b.data(), 2, part);
    for (int k = 0; k < n && k < SYC_UAC_ID_MAX; ++k) SycSet32(b.data(), 4 + 4 * k, rgl::kSegRecord * k);
    Feed(SycPayload(SYC_UAC_ID, b.data(), static_cast<int>(b.size())));
  }
  std::vector<SycUacFacView> Facs() {
    std::vector<SycUacFacView> v;
    for (const SycItem& it : st_.out) {
      SycUacFacView f;
      if (it.code == SYC_UAC_FAC && SycUacFacView::Open(it, &f)) v.push_back(f);
    }
    return v;
  }
  void TearOut() {
    for (SycItem& it : st_.out)
      if (it.length < 0) std::free(it.data);
    st_.out.clear();
  }
  TraceCapture trace_;
  rgl::Dico dico_;
  std::vector<uint8_t> whole_, seg_;
  std::list<std::vector<uint8_t>> keep_;
  rgl::State st_;
};

TEST_F(RglTest, PitchMapOfTheDictionaryOntoTheVoice) {
  rgl::Dico d;
  d.pitch_min = 80, d.pitch_med = 120, d.pitch_max = 200;
  const int32_t pitch[3] = {100, 150, 300}, speed[2] = {0, 0};
  rgl::VoiceSlot s;
  rgl::VoiceParameters(d, pitch, speed, &s);
  EXPECT_EQ(s.map.kind, 120);
  for (auto [in, out] : std::vector<std::pair<double, double>>{{120, 150}, {200, 300}, {80, 100}, {100, 125}, {160, 225}})
    EXPECT_NEAR(s.map.Apply(in), out, 1e-9) << in;
  // Medium only: one map through the origin; none given: no map.
  const int32_t med[3] = {0, 90, 0}, none[3] = {0, 0, 0};
  rgl::VoiceParameters(d, med, speed, &s);
  EXPECT_EQ(s.map.kind, 0);
  EXPECT_NEAR(s.map.Apply(120), 90, 1e-9);
  rgl::VoiceParameters(d, none, speed, &s);
  EXPECT_EQ(s.map.kind, -1);
  // Speeds: phone and silence; silence only gives both.
  d.speed = 100;
  const int32_t both[2] = {200, 50}, sil_only[2] = {0, 50};
  rgl::VoiceParameters(d, none, both, &s);
  EXPECT_DOUBLE_EQ(s.phone_factor, 0.5);
  EXPECT_DOUBLE_EQ(s.silence_factor, 2.0);
  rgl::VoiceParameters(d, none, sil_only, &s);
  EXPECT_DOUBLE_EQ(s.phone_factor, 2.0);
}

TEST_F(RglTest, ParametersChangeTheMapAndTheDurations) {
  rgl::VoiceSlot& slot = rgl::Modules().slots[0];
  rgl::Dico d;
  d.pitch_min = 80, d.pitch_med = 120, d.pitch_max = 200;
  const int32_t pitch[3] = {100, 150, 300}, speed[2] = {0, 0};
  rgl::VoiceParameters(d, pitch, speed, &slot);
  rgl::ResetFactors(st_);
  EXPECT_EQ(rgl::ApplyParam(st_, MOD_PITCH, 20, false), 120);
  EXPECT_NEAR(st_.f.map.Apply(200), 360, 1e-9);
  EXPECT_NEAR(st_.f.map.Apply(80), 120, 1e-9);
  EXPECT_EQ(rgl::ApplyParam(st_, MOD_PITCH, 0, false), 100);
  EXPECT_NEAR(st_.f.map.Apply(200), 300, 1e-9);
  struct Case {
    int param, value;
    double phone;
    int32_t note;
  } cases[] = {{17, 200, 0.5, 5000}, {17, 10, 5.0, 50000}, {16, 50, 0.5, 50}, {MOD_DUREE, -50, 0.5, 50},
               {MOD_DUREE, 0, 1.0, 100}, {16, 900, 5.0, 500}, {17, 0, 1.0, 10000}};
  for (const Case& c : cases) {
    EXPECT_EQ(rgl::ApplyParam(st_, c.param, c.value, false), c.note) << c.param << " " << c.value;
    EXPECT_DOUBLE_EQ(st_.f.phone, c.phone) << c.param << " " << c.value;
  }
  EXPECT_EQ(rgl::ApplyParam(st_, 12, 10, false), INT32_MIN);  // not the regulator's
  // Parameter 13: the voice's map is no longer used.
  rgl::ApplyParam(st_, 13, 0, false);
  EXPECT_EQ(st_.f.map.kind, -1);
  // An absolute pitch of 600 % on no map: a single map limited at 5.0.
  rgl::ApplyParam(st_, 18, 600, false);
  EXPECT_DOUBLE_EQ(st_.f.map.up_slope, 5.0);
}

TEST_F(RglTest, PackedRecordsExpandToTheMarksOfTheUncompressedRecord) {
  // Linear coding, signal bytes 1000..2000: last sample 499. Header words
  // h = 5 inner marks, boundary - 1 = 2; list: 2 unvoiced marks of 10 ms,
  // then 3 intervals 150, -170 (unvoiced), 140.
  std::vector<int16_t> words = {2, 5, 2, -2, 3, 150, -170, 140};
  std::vector<uint8_t> packed(8 + 2 * words.size());
  SycSet32(packed.data(), 0, 1000);
  SycSet32(packed.data(), 4, -2000);  // last mark unvoiced
  for (size_t i = 0; i < words.size(); ++i) SycSet16(packed.data(), 8 + 2 * i, words[i]);
  uint8_t out[rgl::kSegRecord];
  ASSERT_TRUE(rgl::ExpandPacked(packed.data(), static_cast<uint32_t>(packed.size()), DICO_LINEAR, kRate, out));
  Diphone a, b;
  ASSERT_TRUE(rgl::MarksOfRecord(out, &a));
  auto plain = Record(1000, 2000, {0, 160, 320, 470, 640, 780, 499}, 3, {1, 0, 0, 1, 0, 1, 0});
  ASSERT_TRUE(rgl::MarksOfRecord(plain.data(), &b));
  ASSERT_EQ(a.count, b.count);
  EXPECT_EQ(a.boundary, b.boundary);
  EXPECT_EQ(a.start, b.start);
  EXPECT_EQ(a.end, b.end);
  for (int i = 0; i < a.count; ++i) {
    EXPECT_EQ(a.pos[i], b.pos[i]) << i;
    EXPECT_EQ(a.attr[i] != 0, b.attr[i] != 0) << i;
  }
  // A list that ends before its marks, and a boundary beyond them, are refused.
  EXPECT_FALSE(rgl::ExpandPacked(packed.data(), static_cast<uint32_t>(packed.size()) - 2, DICO_LINEAR, kRate, out));
  SycSet16(packed.data(), 12, 9);
  EXPECT_FALSE(rgl::ExpandPacked(packed.data(), static_cast<uint32_t>(packed.size()), DICO_LINEAR, kRate, out));
}

// The phone's intervals last its duration, and each pitch factor is the
// interval's length over the target period.
TEST_F(RglTest, FactorsRealiseTheDurationAndThePitch) {
  Pho("pa", 0, {});
  Unit(3);
  Pho("a", 100, {{50, 50}, {50, 0}});  // 100 -> 150 Hz over 50 ms, then 150 Hz
  Pho("b", 0, {});
  Feed(SycImmediate(SYC_FLUSH, 0));
  auto facs = Facs();
  ASSERT_EQ(facs.size(), 2u);
  EXPECT_EQ(facs[0].continuation(), 2);
  EXPECT_EQ(facs[1].continuation(), 0);
  EXPECT_EQ(facs[0].mode(), 0);
  EXPECT_EQ(facs[1].reference(), 10 * 512 * 1);  // the second diphone's signal, part 0
  double sum = 0;
  int periods_checked = 0;
  for (int h = 0; h < 2; ++h) {
    const SycUacFacView& f = facs[static_cast<size_t>(h)];
    const int from = h == 0 ? f.boundary() : 0, to = h == 0 ? f.n - 1 : f.boundary();
    for (int i = from; i < to; ++i) {
      const double len = f.mark(i + 1) - f.mark(i);
      sum += len * f.time_factor(i);
      // Periods: 106 (150 Hz) at the end of the phone, 160 at its start.
      EXPECT_GE(len / f.pitch_factor(i), 106.0 - 0.5);
      EXPECT_LE(len / f.pitch_factor(i), 160.0 + 0.5);
      ++periods_checked;
    }
  }
  EXPECT_EQ(periods_checked, 8);
  EXPECT_NEAR(sum, 1600.0, 160.0);
  // The second segment is flat at 150 Hz: the last interval's period is 106.
  EXPECT_NEAR(160.0 / facs[1].pitch_factor(3), 106.0, 0.01);
  // Phones without prosody keep the diphones' own timing.
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(facs[0].time_factor(i), 1.0f);
  TearOut();
}

TEST_F(RglTest, OptionQPlaysEveryPhoneWithFactorsOne) {
  rgl::Modules().no_prosody = true;
  Pho("pa", 0, {});
  Unit(3);
  Pho("a", 100, {{50, 50}, {50, 0}});
  Pho("b", 0, {});
  Feed(SycImmediate(SYC_FLUSH, 0));
  for (const SycUacFacView& f : Facs())
    for (int i = 0; i + 1 < f.n; ++i) {
      EXPECT_FLOAT_EQ(f.time_factor(i), 1.0f);
      EXPECT_FLOAT_EQ(f.pitch_factor(i), 1.0f);
    }
  TearOut();
}

TEST_F(RglTest, UnitsOfLengthOneOrFiftyOneAreRejected) {
  for (int n : {1, 51}) {
    st_.error = 0;
    Pho("pa", 0, {});
    Unit(n);
    EXPECT_EQ(st_.error, rgl::kErrorEnd) << n;
  }
  EXPECT_NE(Trace().find("reception d'uac_id de longueur incorrecte (51)"), std::string::npos);
  EXPECT_NE(Trace().find("reception d'uac_id de longueur incorrecte (1)"), std::string::npos);
  TearOut();
}

TEST_F(RglTest, TheSeventeenthPhoneStopsTheUnit) {
  Pho("pa", 0, {});
  Unit(50);
  for (int i = 0; i < 15; ++i) Pho("a", 0, {});
  EXPECT_EQ(st_.error, 0);
  Pho("a", 0, {});
  EXPECT_EQ(st_.error, rgl::kErrorEnd);
  EXPECT_NE(Trace().find("Depassement de MAX_PHON_UAC. "), std::string::npos);
  EXPECT_NE(Trace().find("Traitement interrompu.\n"), std::string::npos);
  TearOut();
}

TEST_F(RglTest, ASurplusPhoneClosesTheUnitAndAPartBeyondTheDictionaryIsRefused) {
  Pho("pa", 0, {});
  Unit(2);
  Pho("a", 0, {});
  Pho("b", 0, {});
  EXPECT_NE(Trace().find("commande prosodique surnumeraire ignoree"), std::string::npos);
  EXPECT_EQ(Facs().size(), 1u);
  TearOut();
  Pho("pa", 0, {});
  Unit(2, 3);
  Pho("a", 0, {});
  Feed(SycImmediate(SYC_FLUSH, 0));
  EXPECT_EQ(st_.error, rgl::kErrorEnd);
  EXPECT_NE(Trace().find("dictionnaire incorrecte (3)"), std::string::npos);
  TearOut();
}

// Marks are 32-bit positions from the dictionary: an interval between two
// far apart (over 2^31 samples) is measured whole, not wrapped into a
// negative length that would leave the phone's duration unapplied.
TEST_F(RglTest, AnIntervalLongerThanTwoToThe31SamplesIsMeasuredWhole) {
  auto far = Record(10, 15, {-2000000000, 2000000000, 2000000100}, 1, {1, 1, 1});
  SetRecord(1, far);
  Pho("pa", 0, {});
  Unit(3);
  Pho("a", 100, {{50, 50}, {50, 0}});
  Pho("b", 0, {});
  Feed(SycImmediate(SYC_FLUSH, 0));
  const auto facs = Facs();
  ASSERT_EQ(facs.size(), 2u);
  // Phone a lasts 100 ms (1600 samples) over its two halves: 640 samples of
  // the first diphone and 4e9 of the second.
  const double a = 640.0 + 4e9;
  for (int k = 4; k < 8; ++k) EXPECT_NEAR(facs[0].time_factor(k), 1600 / a, 1e-9) << k;
  EXPECT_NEAR(facs[1].time_factor(0), 1600 / a, 1e-9);
  EXPECT_GT(facs[1].time_factor(0), 0.0f);
  TearOut();
}

// A phone whose last segment (6 ms, 50 -> 170 Hz) is shorter than the
// interval that ends it: that interval's period is the segment's, not one
// extrapolated before it (which was negative: 2/320 - 1/94 per sample).
TEST_F(RglTest, AnIntervalLongerThanItsSegmentKeepsAPositivePitch) {
  Pho("pa", 0, {});
  Unit(3);
  Pho("a", 50, {{94, 0}, {6, 120}});
  Pho("b", 0, {});
  Feed(SycImmediate(SYC_FLUSH, 0));
  const auto facs = Facs();
  ASSERT_EQ(facs.size(), 2u);
  for (const SycUacFacView& f : facs)
    for (int k = 0; k + 1 < f.n; ++k) EXPECT_GT(f.pitch_factor(k), 0.0f) << k;
  // The phone's last interval (the second diphone's fourth): 160 samples
  // at the segment's first period, 320 samples (50 Hz).
  EXPECT_NEAR(facs[1].pitch_factor(3), 160.0 / 320.0, 1e-6);
  TearOut();
}

TEST_F(RglTest, SilencesAroundAStretch) {
  // 300 ms after a stretch ending on a silence phone: the phone's half
  // takes part of it, and what lies beyond 100 ms is written at once.
  Pho("pa", 0, {});
  Unit(2);
  Pho("a", 0, {});
  Feed(SycImmediate(SYC_SIL, 300));
  int sil = 0;
  for (const SycItem& it : st_.out)
    if (it.code == SYC_SIL) sil += static_cast<int>(it.value);
  EXPECT_GT(sil, 0);
  EXPECT_LE(st_.pending_silence, 1600);
  TearOut();
  // A unit reference before any phone is dropped.
  rgl::ClearUnit(st_);
  Unit(2);
  EXPECT_NE(Trace().find("SYC_UAC_ID sans SYC_PHO initial"), std::string::npos);
}

}  // namespace

// A packed record whose next offset lies far past the end of the part is
// refused, in memory and from a file kept open, before any buffer of that
// length is made: a damaged offset list must not cost gigabytes.
TEST(RglSeg, AnOffsetPastThePartIsRefusedBeforeItsRecordIsAllocated) {
  TraceCapture trace;
  std::vector<int16_t> words = {2, 5, 2, -2, 3, 150, -170, 140};
  std::vector<uint8_t> packed(8 + 2 * words.size());
  SycSet32(packed.data(), 0, 1000);
  SycSet32(packed.data(), 4, 2000);
  for (size_t i = 0; i < words.size(); ++i) SycSet16(packed.data(), 8 + 2 * i, words[i]);
  FILE* f = std::tmpfile();
  ASSERT_TRUE(f);
  ASSERT_EQ(std::fwrite(packed.data(), 1, packed.size(), f), packed.size());
  std::fflush(f);
  rgl::SegSource mem;
  mem.compressed = true;
  mem.bytes = packed.data();
  mem.size = static_cast<uint32_t>(packed.size());
  rgl::SegSource disk = mem;
  disk.bytes = nullptr;
  disk.size = 0;
  disk.file = f;
  static Diphone d;
  const int32_t whole[] = {0, static_cast<int32_t>(packed.size())};
  const int32_t damaged[] = {0, 0x7ff00000};
  for (const rgl::SegSource* src : {&mem, &disk}) {
    EXPECT_TRUE(rgl::ReadDiphone(*src, whole, 2, 0, &d));
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    EXPECT_FALSE(rgl::ReadDiphone(*src, damaged, 2, 0, &d));
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kilobytes of peak memory grown";
  }
  std::fclose(f);
  EXPECT_NE(trace.Text().find("hors du fichier (offset 0)"), std::string::npos) << trace.Text();
}

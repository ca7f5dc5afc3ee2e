/*
 * Tests of the PSOLA synthesis in tds_synth.h, driven through its item entry points. The fixture
 * starts the static data, points the sink at a vector that keeps every payload item, locates the
 * window table and resets the state at 16000 Hz. A test sends an inline linear reference, then
 * diphone orders built byte by byte, and checks the SYC_SIG samples, the SYC_PHO_SYNC records or
 * the traced refusals. The reference must come before the diphones, and TdsReset between cases
 * drops it along with the earlier speech. The window table, damaged copies of it and the codec
 * tables are checked directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "kernel/static_data.h"
#include "kernel/trace_capture_test_util.h"
#include "modules/tds/tds_codec.h"
#include "modules/tds/tds_synth.h"
#include "modules/tds/tds_window.h"

namespace {

// One item the sink received: its code and its own copy of the bytes.
struct Out {
  uint16_t code;
  std::vector<uint8_t> bytes;
};

// The sink's callback: ctx is the fixture's vector, and returning length counts as success, since
// only a negative result means failure.
int Collect(void* ctx, uint16_t code, const void* data, int length) {
  auto* v = static_cast<std::vector<Out>*>(ctx);
  const auto* b = static_cast<const uint8_t*>(data);
  v->push_back({code, std::vector<uint8_t>(b, b + length)});
  return length;
}

// A diphone over the inline signal: marks, factors, continuation.
std::vector<uint8_t> Fac(const std::vector<int32_t>& marks, float t, float p, int cont, int boundary = 1,
                         const char* phone = "a ") {
  // n marks bound m = n - 1 intervals, each with one time and one pitch factor.
  const int n = static_cast<int>(marks.size()), m = n - 1;
  std::vector<uint8_t> b(static_cast<size_t>(SycUacFacLength(n)), 0);
  // The same byte holds the reference mode in the trame tests.
  b[4] = 5;
  b[5] = static_cast<uint8_t>(cont);
  SycSet16(b.data(), 6, n);
  SycSet16(b.data(), 14, 1);
  // The m time factors start at offset 16 and the m pitch factors follow them. The n marks start
  // at 16 + 8m, so for 9 marks they begin at byte 80.
  for (int k = 0; k < m; ++k) {
    std::memcpy(&b[16 + 4 * k], &t, 4);
    std::memcpy(&b[16 + 4 * m + 4 * k], &p, 4);
  }
  for (int k = 0; k < n; ++k) SycSet32(b.data(), 16 + 8 * m + 4 * k, marks[static_cast<size_t>(k)]);
  // The boundary and the two phone characters are at 14n + 8, 14n + 10 and 14n + 11; for 9 marks
  // that is 134, 136 and 137.
  SycSet16(b.data(), 14 * n + 8, boundary);
  b[14 * n + 10] = static_cast<uint8_t>(phone[0]);
  b[14 * n + 11] = static_cast<uint8_t>(phone[1]);
  return b;
}

class TdsTest : public ::testing::Test {
 protected:
  // The voice rate is set before TdsReset, which keeps the voice and the sink and clears
  // everything else.
  void SetUp() override {
    SycStaticDataReset();
    ASSERT_TRUE(SycStaticDataStart(nullptr, nullptr, 0, 0));
    st_.sink = {&out_, Collect};
    st_.win.block = TdsWindowsLocate();
    ASSERT_NE(st_.win.block, nullptr);
    st_.active = true;
    st_.voice.rate = 16000;
    TdsReset(st_);
  }
  void TearDown() override {
    TdsReset(st_);
    SycStaticDataReset();
  }
  std::string Trace() { return trace_.Text(); }
  // An inline reference of a linear signal.
  int Ref(const std::vector<int16_t>& sig, int coding = SYC_CODING_LINEAR, int rate = 16000) {
    // Layout: kind at byte 0, coding at 2, rate at 4, then the samples in memory order from byte
    // 8; 1200 samples make 2408 bytes. Returns TdsRef's result, 0 or TDS_ERROR.
    std::vector<uint8_t> b(8 + 2 * sig.size());
    SycSet16(b.data(), 0, SYC_REF_INLINE);
    SycSet16(b.data(), 2, coding);
    SycSet32(b.data(), 4, rate);
    std::memcpy(b.data() + 8, sig.data(), 2 * sig.size());
    return TdsRef(st_, b.data(), static_cast<int>(b.size()));
  }
  // fac is held by value, so the bytes the item points at outlive the TdsFac call.
  int Send(std::vector<uint8_t> fac) {
    SycItem it = SycPayload(SYC_UAC_FAC, fac.data(), static_cast<int>(fac.size()));
    return TdsFac(st_, it);
  }
  // Joins the bytes of every SYC_SIG item, in order of arrival, into one run of 16-bit samples.
  std::vector<int16_t> Samples() const {
    std::vector<int16_t> s;
    for (const Out& o : out_)
      if (o.code == SYC_SIG) {
        const size_t at = s.size();
        s.resize(at + o.bytes.size() / 2);
        std::memcpy(&s[at], o.bytes.data(), o.bytes.size());
      }
    return s;
  }
  std::vector<SycPhoSync> Syncs() const {
    std::vector<SycPhoSync> v;
    for (const Out& o : out_)
      if (o.code == SYC_PHO_SYNC) {
        SycPhoSync s;
        std::memcpy(&s, o.bytes.data(), sizeof s);
        v.push_back(s);
      }
    return v;
  }
  TraceCapture trace_;
  TdsState st_;
  std::vector<Out> out_;
};

// A sine of amplitude 1000 plus an 8000 pulse at each multiple of period. Pulses(1200, 100) pulses
// at 0, 100, ..., 1100, and no value goes past 9000.
std::vector<int16_t> Pulses(int n, int period) {
  std::vector<int16_t> s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<int16_t>(1000 * std::sin(i * 0.3) + (i % period == 0 ? 8000 : 0));
  return s;
}

// Evenly spaced marks: Marks(100, 100, 9) gives 100, 200, ..., 900.
std::vector<int32_t> Marks(int first, int period, int count) {
  std::vector<int32_t> m;
  for (int k = 0; k < count; ++k) m.push_back(first + k * period);
  return m;
}

TEST_F(TdsTest, WindowTableLayoutAndInBetweenLengths) {
  const uint8_t* b = st_.win.block;
  uint32_t size;
  // The first four bytes of the table hold its size.
  std::memcpy(&size, b, 4);
  EXPECT_EQ(size, 11328u);
  // A stored length: ones, cosine of the previous length, zeros.
  const float* w24 = st_.win.Get(24);
  EXPECT_FLOAT_EQ(w24[0], 1.0f);
  EXPECT_FLOAT_EQ(w24[1], 1.0f);
  EXPECT_FLOAT_EQ(w24[2], 1.0f);
  // The 20-value cosine starts at index 2, so index 12 is its midpoint: (1 + cos(pi * 10 / 20)) /
  // 2 = 0.5.
  EXPECT_NEAR(w24[2 + 10], 0.5f, 1e-6);
  // Length 22 (u = 20, c = 3, k = 2): one 1.0, the 20 cosine values of
  // period 20, one zero.
  const float* w22 = st_.win.Get(22);
  EXPECT_FLOAT_EQ(w22[0], 1.0f);
  EXPECT_FLOAT_EQ(w22[1], 1.0f);
  // w22[1] is the cosine's first value, 1, and w22[2] its second.
  EXPECT_NEAR(w22[2], (1 + std::cos(M_PI / 20)) / 2, 1e-6);
  EXPECT_FLOAT_EQ(w22[21], 0.0f);
  // Computed lengths.
  const float* w10 = st_.win.Get(10);
  EXPECT_FLOAT_EQ(w10[0], 1.0f);
  EXPECT_NEAR(w10[9], 0.0f, 1e-6);
  // Length 0 has no window.
  EXPECT_EQ(st_.win.Get(0), nullptr);
  EXPECT_NE(Trace().find("17 fenetres pre-calculees"), std::string::npos);
}

// The windows are read in place, as floats: a table from a damaged image
// that would put one off its alignment, or past the table, is refused.
TEST_F(TdsTest, DamagedWindowTablesAreRefused) {
  // Every case starts from a copy of the table as built.
  const std::vector<uint8_t> good(st_.win.block, st_.win.block + TDS_WINDOW_BYTES);
  // The offset of each window is stored from byte 8, four bytes per length counted from
  // TDS_WINDOW_MIN.
  auto put = [](std::vector<uint8_t>* b, int n, uint32_t delta) {  // moves the window of length n
    uint32_t at;
    std::memcpy(&at, b->data() + 8 + 4 * (n - TDS_WINDOW_MIN), 4);
    at += delta;
    std::memcpy(b->data() + 8 + 4 * (n - TDS_WINDOW_MIN), &at, 4);
  };
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>*)> damage;
    uint32_t shift;  // bytes the table is moved off the allocation's start
    bool sound;
  } cases[] = {
      {"as built", nullptr, 0, true},
      {"another size", [](auto* b) { (*b)[0] ^= 4; }, 0, false},
      {"a window past the table", [&](auto* b) { put(b, 399, 8); }, 0, false},
      {"a window off its alignment", [&](auto* b) { put(b, 20, 2); }, 0, false},
      {"the table off its alignment", nullptr, 2, false},
  };
  // A record through which each copy is presented to TdsWindowsOf as a loaded table.
  SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, "damaged windows", {});
  ASSERT_NE(rec, nullptr);
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = good;
    if (c.damage) c.damage(&bad);
    // Four spare bytes leave room for a copy shifted by 2.
    const SycOff off = SycStaticDataMalloc(SYC_AREA_EXEC, TDS_WINDOW_BYTES + 4);
    ASSERT_NE(off, 0u);
    std::memcpy(SycStaticPtr<uint8_t>(SYC_AREA_EXEC, off) + c.shift, bad.data(), bad.size());
    // For the last case the table starts 2 bytes past the allocation, so its floats are no longer
    // on 4-byte boundaries.
    rec->data = off + c.shift;
    rec->state = SYC_STAD_LOADED;
    EXPECT_EQ(TdsWindowsOf(rec) != nullptr, c.sound) << c.what;
  }
}

TEST_F(TdsTest, CodecTables) {
  EXPECT_EQ(TdsMulaw(128), 32256);
  EXPECT_EQ(TdsMulaw(0), -32256);
  EXPECT_EQ(TdsMulaw(255), 0);
  EXPECT_EQ(TdsMulaw(128 + 16 * 3 + 2), 3659);
  EXPECT_EQ(TdsAlaw(0xD5), 8);
  EXPECT_EQ(TdsAlaw(0x55), -8);
  EXPECT_EQ(TdsAlaw(0xAA), 32256);
}

TEST_F(TdsTest, FactorsOneReproduceTheDiphoneBetweenItsMarks) {
  const auto sig = Pulses(1200, 100);
  ASSERT_EQ(Ref(sig), 0);
  // Two diphones of one unit; the first's inner intervals are ordinary.
  ASSERT_EQ(Send(Fac(Marks(100, 100, 9), 1.0f, 1.0f, 2, 4)), 0);
  ASSERT_EQ(Send(Fac(Marks(100, 100, 9), 1.0f, 1.0f, 0, 4)), 0);
  const auto s = Samples();
  // Away from the fade-in, ordinary periods add the two halves of a window
  // that sum to about 1 (the stored windows of in-between lengths are not
  // exact complements): the signal comes back within 3 percent.
  ASSERT_GE(s.size(), 1400u);
  // Output starts at the first mark, 100, so output sample i matches input sample i + 100.
  for (int i = 150; i < 700; ++i) EXPECT_NEAR(s[static_cast<size_t>(i)], sig[static_cast<size_t>(i + 100)], 3 + std::abs(sig[static_cast<size_t>(i + 100)]) * 0.03) << i;
  // Each interval gives one period of its length.
  EXPECT_EQ(s.size(), 1600u);
}

TEST_F(TdsTest, TimeAndPitchFactors) {
  struct Case {
    float t, p;
    size_t samples;
  } cases[] = {  // the last interval of a stretch gives its first period only
      {1.0f, 1.0f, 800}, {2.0f, 1.0f, 1500}, {1.0f, 2.0f, 800}, {0.5f, 1.0f, 400}};
  for (const Case& c : cases) {
    // Labels each case with one number: t = 1, p = 2 shows as 21.
    SCOPED_TRACE(c.t + 10 * c.p);
    out_.clear();
    TdsReset(st_);
    ASSERT_EQ(Ref(Pulses(1200, 100)), 0);
    ASSERT_EQ(Send(Fac(Marks(100, 100, 9), c.t, c.p, 0)), 0);
    EXPECT_NEAR(static_cast<double>(Samples().size()), static_cast<double>(c.samples), 60.0);
  }
}

TEST_F(TdsTest, PitchTooLowGivesOne800SamplePeriod) {
  ASSERT_EQ(Ref(Pulses(4000, 900)), 0);
  // Intervals of 900 and 901 samples exceed TDS_MAX_PERIOD, so each one gives a single period of
  // 800: 1600 samples in all.
  ASSERT_EQ(Send(Fac({0, 900, 1801}, 1.0f, 1.0f, 0)), 0);
  EXPECT_NE(Trace().find("tds: pitch trop bas"), std::string::npos);
  EXPECT_EQ(Samples().size(), 1600u);
}

TEST_F(TdsTest, FadeInAndFadeOut) {
  std::vector<int16_t> flat(1000, 10000);
  ASSERT_EQ(Ref(flat), 0);
  // A flat signal over 4 intervals gives 400 samples, so the ends show the fade windows and the
  // middle keeps close to the level.
  ASSERT_EQ(Send(Fac(Marks(100, 100, 5), 1.0f, 1.0f, 0)), 0);
  const auto s = Samples();
  ASSERT_EQ(s.size(), 400u);
  EXPECT_LT(std::abs(s[0]), 100);        // faded in
  EXPECT_LT(std::abs(s.back()), 100);    // faded out
  EXPECT_GT(s[150], 9000);
}

TEST_F(TdsTest, BlocksOf4000WithThePhoneSync) {
  ASSERT_EQ(Ref(Pulses(10000, 100)), 0);
  // 95 marks from 0 bound 94 intervals of 100, which makes 9400 samples.
  ASSERT_EQ(Send(Fac(Marks(0, 100, 95), 1.0f, 1.0f, 0, 50, "aa")), 0);
  size_t total = 0;
  int blocks = 0;
  for (const Out& o : out_)
    if (o.code == SYC_SIG) {
      // TDS_BLOCK samples of two bytes each, so 9400 samples need at least 3 blocks.
      EXPECT_LE(o.bytes.size(), 8000u);
      total += o.bytes.size() / 2;
      ++blocks;
    }
  EXPECT_EQ(total, 9400u);
  EXPECT_GE(blocks, 3);
  const auto sy = Syncs();
  ASSERT_EQ(sy.size(), 1u);
  EXPECT_EQ(sy[0].phoneme[0], 'a');
  // 5000 is the position of the boundary mark: 50 intervals of 100 from the first mark at 0.
  EXPECT_EQ(sy[0].samples, 5000);
}

TEST_F(TdsTest, SilenceIsCountedAndReportedAsHashAtTheFinish) {
  ASSERT_EQ(Ref(Pulses(1200, 100)), 0);
  // Marks 100 to 500 with the boundary at mark 1, which is sample 200.
  ASSERT_EQ(Send(Fac(Marks(100, 100, 5), 1.0f, 1.0f, 0, 1)), 0);
  TdsSilence(st_, 100);
  ASSERT_EQ(TdsFinish(st_), 0);
  const auto sy = Syncs();
  ASSERT_EQ(sy.size(), 2u);
  EXPECT_EQ(sy[1].phoneme[0], '#');
  // From the boundary at 200 to the last mark at 500 is 300 samples. The silence adds 100 ms at
  // 16000 Hz, 1600 samples.
  EXPECT_EQ(sy[1].samples, 1600 + 300);
}

TEST_F(TdsTest, FlushAfterAJoinDropsThePendingIntervalAndTheNextStretchFadesIn) {
  std::vector<int16_t> flat(1000, 10000);
  ASSERT_EQ(Ref(flat), 0);
  // Continuation 2 holds back the last interval, and TdsFinish then drops it, so only 3 of the 4
  // intervals are written.
  ASSERT_EQ(Send(Fac(Marks(100, 100, 5), 1.0f, 1.0f, 2)), 0);
  ASSERT_EQ(TdsFinish(st_), 0);
  EXPECT_EQ(Samples().size(), 300u);  // the last interval was pending
  out_.clear();
  ASSERT_EQ(Send(Fac(Marks(100, 100, 5), 1.0f, 1.0f, 0)), 0);
  const auto s = Samples();
  ASSERT_FALSE(s.empty());
  // After the flush the next stretch opens with a fade-in, so its first sample is near zero.
  EXPECT_LT(std::abs(s[0]), 100);
}

TEST_F(TdsTest, TransitionPulsesAreTheMeanOfBothUnits) {
  std::vector<int16_t> sig(1200, 0);
  for (int i = 0; i < 600; ++i) sig[static_cast<size_t>(i)] = 8000;
  for (int i = 600; i < 1200; ++i) sig[static_cast<size_t>(i)] = -4000;
  ASSERT_EQ(Ref(sig), 0);
  // The first unit lies wholly in the 8000 half and the second, below, in the -4000 half. Each has
  // 3 intervals, so the output is 600 samples.
  ASSERT_EQ(Send(Fac({100, 200, 300, 400}, 1.0f, 1.0f, 1)), 0);
  ASSERT_EQ(Send(Fac({700, 800, 900, 1000}, 1.0f, 1.0f, 0)), 0);
  const auto s = Samples();
  ASSERT_EQ(s.size(), 600u);
  // The period of the transition mixes 8000 and -4000 around 2000.
  bool mixed = false;
  // The mean of the two levels is (8000 - 4000) / 2 = 2000.
  for (int i = 200; i < 400; ++i) mixed |= std::abs(s[static_cast<size_t>(i)] - 2000) < 300;
  EXPECT_TRUE(mixed);
}

TEST_F(TdsTest, BadReferencesAndMarks) {
  std::vector<uint8_t> b(8, 0);
  SycSet16(b.data(), 0, SYC_REF_INLINE);
  // Coding 7 is not one the module accepts, so the reference is refused with TDS_ERROR.
  SycSet16(b.data(), 2, 7);
  EXPECT_EQ(TdsRef(st_, b.data(), 8), TDS_ERROR);
  EXPECT_NE(Trace().find("tds ne traite que du signal code lineairement, loi A ou loi u!"), std::string::npos);
  ASSERT_EQ(Ref(Pulses(100, 50)), 0);
  // Marks beyond the inline signal.
  EXPECT_EQ(Send(Fac({0, 50, 500}, 1.0f, 1.0f, 0)), TDS_ERROR);
  // Decreasing marks: the diphone is dropped with a message.
  EXPECT_EQ(Send(Fac({50, 20, 60}, 1.0f, 1.0f, 0)), 0);
  EXPECT_NE(Trace().find("dicophone douteux"), std::string::npos);
  EXPECT_TRUE(Samples().empty());
}

// Where the two window halves sum to slightly more than 1, full-scale samples go past 32767;
// clipping keeps them there instead of wrapping to negative values.
TEST_F(TdsTest, SamplesClipRatherThanWrap) {
  std::vector<int16_t> loud(1000, 32767);
  ASSERT_EQ(Ref(loud), 0);
  ASSERT_EQ(Send(Fac(Marks(100, 100, 6), 1.0f, 1.0f, 0)), 0);
  for (int16_t v : Samples()) EXPECT_GE(v, 0);
}

}  // namespace

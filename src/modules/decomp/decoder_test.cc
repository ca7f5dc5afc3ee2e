#include "modules/decomp/decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "modules/decomp/decomp_test_util.h"

namespace {

// The inverse MLT written as its sum: y(n) = 2 sqrt 2 (w(n) xt(n) +
// w(n + M) xp(n + M)).
std::vector<double> DirectImlt(const std::vector<double>& cur, const std::vector<double>& prev) {
  const double pi = std::numbers::pi;
  const size_t m = cur.size(), l = 2 * m;
  auto xt = [&](const std::vector<double>& x, size_t n) {
    double s = 0;
    for (size_t k = 0; k < m; ++k) s += x[k] * std::cos(pi / double(m) * (double(n) + 0.5 + double(m) / 2) * (double(k) + 0.5));
    return s;
  };
  auto w = [&](size_t n) { return std::sin((double(n) + 0.5) * pi / double(l)); };
  std::vector<double> y(m);
  for (size_t n = 0; n < m; ++n) y[n] = 2 * std::sqrt(2.0) * (w(n) * xt(cur, n) + w(n + m) * xt(prev, n + m));
  return y;
}

// 32 bytes from a string of bits ('0'/'1', others ignored), zero-padded.
std::vector<uint8_t> Frame(const std::string& bits) {
  std::vector<uint8_t> f(DECOMP_FRAME_BYTES, 0);
  int i = 0;
  for (char c : bits) {
    if (c != '0' && c != '1') continue;
    if (c == '1') f[size_t(i / 8)] |= uint8_t(0x80 >> (i % 8));
    ++i;
  }
  return f;
}

TEST(Decoder, DigitsInBaseC) {
  struct Case {
    int32_t symbol;
    int c, n;
    bool ok;
    std::vector<int16_t> digits;
  } cases[] = {
      {7, 2, 3, true, {1, 1, 1}}, {5, 2, 3, true, {1, 0, 1}}, {0, 2, 3, true, {0, 0, 0}},
      {23, 5, 2, true, {4, 3}},   {8, 2, 3, false, {}},        {-1, 2, 3, false, {}},
      {25, 5, 2, false, {}},      {3, 4, 1, true, {3}},
  };
  for (const Case& c : cases) {
    int16_t d[16];
    ASSERT_EQ(DecompDigits(c.symbol, c.c, c.n, d), c.ok) << c.symbol;
    for (size_t i = 0; i < c.digits.size(); ++i) EXPECT_EQ(d[i], c.digits[i]) << c.symbol << " " << i;
  }
}

TEST(Decoder, RoundsHalfAwayFromZeroAndLimits) {
  const std::pair<double, int> cases[] = {{-0.5, -1},      {0.5, 1},         {0.49, 0},
                                          {-1.5, -2},      {2.5, 3},         {32767.4, 32767},
                                          {32767.5, 32767}, {40000, 32767},  {-32768.4, -32768},
                                          {-32768.6, -32768}, {-1e9, -32768}, {NAN, 32767}};
  for (auto [v, want] : cases) EXPECT_EQ(DecompRound(v), want) << v;
}

TEST(Decoder, NoiseGeneratorFollowsItsRecurrence) {
  DecompSetNoiseState(0);
  uint32_t s = 0;
  for (int i = 0; i < 100; ++i) {
    s = s * 1103515245u + 12345u;
    EXPECT_EQ(DecompNoise(), (s >> 30) & 1 ? 1 : -1);
  }
  EXPECT_EQ(DecompNoiseState(), s);
}

// Band 0: energy index 1 (bit 1), band 1: delta +1 then index 2 would be
// out of range, so delta 0 (bit 0). Category 0 coefficients: symbols of
// two bits, digits in base 2, a sign after each non-zero digit.
TEST(Decoder, TwoFramesThroughTheOverlapMatchTheSum) {
  DecompState st;
  std::string why;
  ASSERT_TRUE(SmallTables(std::string("\x00\x00", 2), &st, &why)) << why;
  // Frame 1: energies 1,0 -> index 1 for both (amplitude 10).
  // band 0: symbol 3 (11) -> digits 1,1, signs 0 (+), 1 (-); symbol 2 (10)
  // -> 1,0 sign 0 (+); band 1: symbol 1 (01) -> 0,1 sign 1 (-); symbol 0.
  auto f1 = Frame("1 0  11 0 1  10 0  01 1  00");
  // Frame 2: band 0 index 1, band 1 index 1; symbols 01 0, 00, 10 1, 11 0 0.
  auto f2 = Frame("1 0  01 0  00  10 1  11 0 0");
  std::vector<uint8_t> frames = f1;
  frames.insert(frames.end(), f2.begin(), f2.end());
  DecompResetTransform(16);
  int16_t out[16];
  ASSERT_EQ(DecodeFrames(&st, frames.data(), 0, 2, out, 16), 16);
  std::vector<double> x1 = {10, -10, 10, 0, 0, -10, 0, 0}, x2 = {0, 10, 0, 0, -10, 0, 10, 10};
  auto y1 = DirectImlt(x1, std::vector<double>(8, 0)), y2 = DirectImlt(x2, x1);
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(out[n], DecompRound(y1[size_t(n)])) << n;
    EXPECT_EQ(out[8 + n], DecompRound(y2[size_t(n)])) << n;
  }
  // The second frame alone, after a silent frame, gives other samples.
  std::vector<uint8_t> silent_then_f2 = Frame("0 0");
  silent_then_f2.insert(silent_then_f2.end(), f2.begin(), f2.end());
  int16_t alone[16];
  DecompResetTransform(16);
  ASSERT_EQ(DecodeFrames(&st, silent_then_f2.data(), 0, 2, alone, 16), 16);
  EXPECT_FALSE(std::equal(out + 8, out + 16, alone + 8));
}

TEST(Decoder, CategorySevenBandsAreNoiseScaledByTheirEnergy) {
  DecompState st;
  std::string why;
  ASSERT_TRUE(SmallTables("\x77\x77", &st, &why)) << why;
  // Only the two energy bits are read: whatever follows does not matter.
  auto a = Frame("1 0"), b = Frame("1 0 1111 0101 1111 0000 1111");
  int16_t out_a[8], out_b[8];
  DecompResetTransform(16);
  DecompSetNoiseState(0);
  ASSERT_EQ(DecodeFrames(&st, a.data(), 0, 1, out_a, 8), 8);
  DecompResetTransform(16);
  DecompSetNoiseState(0);
  ASSERT_EQ(DecodeFrames(&st, b.data(), 1, 1, out_b, 8), 8);
  EXPECT_TRUE(std::equal(out_a, out_a + 8, out_b));
  DecompSetNoiseState(0);
  std::vector<double> x(8);
  for (double& v : x) v = DecompNoise() * 0.5 * 10;
  auto y = DirectImlt(x, std::vector<double>(8, 0));
  for (int n = 0; n < 8; ++n) EXPECT_EQ(out_a[n], DecompRound(y[size_t(n)])) << n;
}

TEST(Decoder, WholeFramesOnlyWhileTheyFit) {
  DecompState st;
  std::string why;
  ASSERT_TRUE(SmallTables(std::string(3, '\0'), &st, &why)) << why;
  std::vector<uint8_t> frames(3 * DECOMP_FRAME_BYTES, 0);
  int16_t out[24] = {};
  EXPECT_EQ(DecodeFrames(&st, frames.data(), 0, 3, out, 20), 16);
  EXPECT_EQ(DecodeFrames(&st, frames.data(), 0, 3, out, 24), 24);
  EXPECT_EQ(DecodeFrames(&st, frames.data(), 0, 2, out, 24), 16);
}

TEST(Decoder, BadFramesBecomeZeroCoefficients) {
  DecompState st;
  std::string why;
  ASSERT_TRUE(SmallTables(std::string(2, '\0'), &st, &why)) << why;
  std::vector<uint8_t> frames(2 * DECOMP_FRAME_BYTES, 0xFF);
  int16_t out[16];
  DecompResetTransform(16);
  // Sequence index 2 lies outside the table of two entries; index 1 energy
  // bits 1,1 give index 2, beyond the two energies of the quantizer.
  EXPECT_EQ(DecodeFrames(&st, frames.data(), 1, 2, out, 16), 16);
  EXPECT_EQ(st.frames_refused, 2);
  for (int16_t v : out) EXPECT_EQ(v, 0);
}

TEST(Decoder, FetchDropsTheFrameValueSamples) {
  DecompState st;
  std::string why;
  ASSERT_TRUE(SmallTables(std::string(4, '\0'), &st, &why)) << why;
  auto f = Frame("1 0  11 0 1  10 0  01 1  00");
  std::vector<uint8_t> frames;
  for (int i = 0; i < 4; ++i) frames.insert(frames.end(), f.begin(), f.end());
  std::vector<int16_t> whole(32), got;
  DecompResetTransform(16);
  ASSERT_EQ(DecodeFrames(&st, frames.data(), 0, 3, whole.data(), 24), 24);
  DecompResetTransform(16);
  // 8 x ((5 + 10 + 1) / 8 + 1) = 24 samples, 5 dropped.
  ASSERT_EQ(DecompFetchDiphone(&st, frames.data(), frames.size(), 0, 5, 10, &got), 19);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin() + 5));
  // Fewer bytes than frames: the missing frame is silence, reported.
  DecompResetTransform(16);
  ASSERT_EQ(DecompFetchDiphone(&st, frames.data(), 2 * DECOMP_FRAME_BYTES, 0, 5, 10, &got), 19);
  for (size_t i = 11; i < 19; ++i) EXPECT_EQ(got[i], 0);
  EXPECT_EQ(DecompFetchDiphone(&st, frames.data(), frames.size(), 0, -1, 10, &got), -1);
}

}  // namespace

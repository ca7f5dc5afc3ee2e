/*
 * Checks the lag search and segmental SNR on sine waves: an exact shifted copy, an added error of
 * a tenth the amplitude, and a half-silent reference.
 */
#include "sigsnr.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<int16_t> Sine(int n, double amplitude, double period) {
  std::vector<int16_t> s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * i / period)));
  return s;
}

TEST(SigSnr, AShiftedCopyIsFoundAtItsLagAndMatchesExactly) {
  const std::vector<int16_t> ref = Sine(4096, 8000, 37.3);
  // Three leading zeros make ref[n] equal test[n + 3], so all 16 frames of 256 match exactly and
  // hit 35 dB, while lag 0 misaligns them.
  std::vector<int16_t> test(3, 0);
  test.insert(test.end(), ref.begin(), ref.end());
  const int lag = SnrBestLag(ref, test, 16);
  EXPECT_EQ(lag, 3);
  const SegSnr snr = SegmentalSnr(ref, test, lag, 256);
  EXPECT_EQ(snr.frames, 16);
  EXPECT_DOUBLE_EQ(snr.db, 35.0);
  EXPECT_LT(SegmentalSnr(ref, test, 0, 256).db, 10.0);
}

TEST(SigSnr, AnErrorTenTimesWeakerGivesTwentyDecibels) {
  // Amplitude ratio 10 is an energy ratio of 100, and 10 log10(100) = 20 dB.
  const std::vector<int16_t> ref = Sine(4096, 10000, 64);
  const std::vector<int16_t> err = Sine(4096, 1000, 16);
  std::vector<int16_t> test(ref.size());
  for (size_t i = 0; i < ref.size(); ++i) test[i] = static_cast<int16_t>(ref[i] + err[i]);
  const SegSnr snr = SegmentalSnr(ref, test, 0, 256);
  EXPECT_NEAR(snr.db, 20.0, 0.1);
}

TEST(SigSnr, SilentFramesOfTheReferenceAreNotCounted) {
  std::vector<int16_t> ref = Sine(2048, 8000, 50);
  // Only the first 2048 samples, 8 frames, are audible; an all-zero test makes noise equal energy,
  // 0 dB.
  ref.resize(4096, 0);
  const std::vector<int16_t> test(ref.size(), 0);
  const SegSnr snr = SegmentalSnr(ref, test, 0, 256);
  EXPECT_EQ(snr.frames, 8);
  EXPECT_NEAR(snr.db, 0.0, 1e-9);  // nothing of the signal in the test
}

}  // namespace

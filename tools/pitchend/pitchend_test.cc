/*
 * Checks the tracker and the end trend on synthetic tones at 16000 Hz. For a rise, a fall and a
 * flat pitch, the fitted end must land near the final frequency. When the pitch moves, end must
 * differ from start by more than 5 Hz in that direction. An all-zero signal must give no trend.
 */
#include "pitchend/pitchend.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A pulse-rich tone gliding from f1 to f2 Hz over the last half of 1 s.
std::vector<int16_t> Glide(double f1, double f2, int rate) {
  std::vector<int16_t> s(static_cast<size_t>(rate));
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double f = t < 0.5 ? f1 : f1 + (f2 - f1) * (t - 0.5) / 0.5;
    phase += 2 * M_PI * f / rate;
    // Harmonics 2 and 3 make the wave pulse-rich, and accumulating the phase keeps the glide free
    // of jumps.
    s[i] = static_cast<int16_t>(8000 * (std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.3 * std::sin(3 * phase)));
  }
  return s;
}

TEST(PitchEnd, RisesFallsAndStays) {
  const struct {
    double f1, f2;
    double end_lo, end_hi;
  } cases[] = {{100, 140, 130, 145}, {140, 95, 90, 105}, {120, 120, 115, 125}};
  for (const auto& c : cases) {
    double start, end;
    ASSERT_TRUE(pitchend::EndTrend(pitchend::Track(Glide(c.f1, c.f2, 16000), 16000), 0.2, &start, &end));
    EXPECT_GE(end, c.end_lo) << c.f1 << "->" << c.f2;
    EXPECT_LE(end, c.end_hi) << c.f1 << "->" << c.f2;
    if (c.f2 > c.f1) EXPECT_GT(end, start + 5);
    if (c.f2 < c.f1) EXPECT_LT(end, start - 5);
  }
  double a, b;
  EXPECT_FALSE(pitchend::EndTrend(pitchend::Track(std::vector<int16_t>(16000, 0), 16000), 0.2, &a, &b));
}

}  // namespace

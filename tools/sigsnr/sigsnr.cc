/*
 * Aligns and compares two sample vectors. SnrBestLag tries every lag in a range and keeps the best
 * normalised correlation over the overlap. SegmentalSnr averages per-frame SNR of the reference
 * against the test shifted by that lag, reading samples past either end as 0 through At.
 */
#include "sigsnr.h"

#include <algorithm>
#include <cmath>

namespace {

double At(const std::vector<int16_t>& s, int64_t i) {
  return i >= 0 && i < static_cast<int64_t>(s.size()) ? s[static_cast<size_t>(i)] : 0.0;
}

}  // namespace

int SnrBestLag(const std::vector<int16_t>& ref, const std::vector<int16_t>& test, int max_lag) {
  int best = 0;
  // The start lies below any score, so some lag is always chosen. A lag with a silent side scores
  // -1, and ties within 1e-12 go to the smaller |d|, so two silent signals give 0.
  double best_score = -2.0;
  for (int d = -max_lag; d <= max_lag; ++d) {
    double xy = 0, xx = 0, yy = 0;
    for (int64_t n = 0; n < static_cast<int64_t>(ref.size()); ++n) {
      const int64_t m = n + d;
      if (m < 0 || m >= static_cast<int64_t>(test.size())) continue;
      const double x = ref[static_cast<size_t>(n)], y = test[static_cast<size_t>(m)];
      xy += x * y;
      xx += x * x;
      yy += y * y;
    }
    const double score = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : -1.0;
    if (score > best_score + 1e-12 || (std::abs(score - best_score) <= 1e-12 && std::abs(d) < std::abs(best))) {
      best_score = score;
      best = d;
    }
  }
  return best;
}

SegSnr SegmentalSnr(const std::vector<int16_t>& ref, const std::vector<int16_t>& test, int lag, int frame) {
  SegSnr r;
  if (frame <= 0) return r;
  // A trailing part shorter than a frame is not measured; with no counted frames db stays 0.
  const int64_t count = static_cast<int64_t>(ref.size()) / frame;
  std::vector<double> energy(static_cast<size_t>(count), 0.0);
  double loudest = 0;
  for (int64_t f = 0; f < count; ++f) {
    double e = 0;
    for (int64_t n = f * frame; n < (f + 1) * frame; ++n) e += At(ref, n) * At(ref, n);
    energy[static_cast<size_t>(f)] = e;
    loudest = std::max(loudest, e);
  }
  double sum = 0;
  for (int64_t f = 0; f < count; ++f) {
    const double e = energy[static_cast<size_t>(f)];
    // loudest * 1e-4 is 40 dB below the loudest frame.
    if (e <= 0 || e < loudest * 1e-4) continue;
    double noise = 0;
    for (int64_t n = f * frame; n < (f + 1) * frame; ++n) {
      const double d = At(ref, n) - At(test, n + lag);
      noise += d * d;
    }
    // A frame matched exactly has no noise and scores the 35 dB limit.
    const double db = noise > 0 ? 10.0 * std::log10(e / noise) : 35.0;
    sum += std::clamp(db, -10.0, 35.0);
    ++r.frames;
  }
  r.db = r.frames ? sum / r.frames : 0.0;
  return r;
}

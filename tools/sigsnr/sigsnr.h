// Comparing two renderings of the same speech: the lag that best aligns a
// test signal with a reference, and the segmental signal-to-noise ratio of
// the test against the reference (the mean over the reference's audible
// frames of each frame's SNR, limited to -10..35 dB as is usual).
#pragma once

#include <cstdint>
#include <vector>

// The lag d in -max_lag..max_lag maximising the normalised correlation of
// ref[n] with test[n + d] over their overlap.
int SnrBestLag(const std::vector<int16_t>& ref, const std::vector<int16_t>& test, int max_lag);

struct SegSnr {
  double db = 0.0;  // mean frame SNR
  int frames = 0;   // frames counted
};

// Frames of `frame` samples of ref, compared with test shifted by lag
// (test samples outside it count as 0). Frames more than 40 dB below the
// loudest frame of ref are silence and not counted.
SegSnr SegmentalSnr(const std::vector<int16_t>& ref, const std::vector<int16_t>& test, int lag, int frame);

// A small pitch tracker: normalised autocorrelation on 40 ms frames every
// 10 ms, 60 to 400 Hz; a frame is voiced when its correlation peak passes
// 0.6 and its energy is above a tenth of the mean energy of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pitchend {

struct Frame {
  double time;   // seconds, frame centre
  double pitch;  // Hz, 0 when unvoiced
};

std::vector<Frame> Track(const std::vector<int16_t>& samples, int rate);

// The pitch trend over the last `span` seconds of voiced frames: the
// least-squares line through their pitch (frames more than 12% away from
// their median left out), given by its values at the first and the last of
// those frames. False when fewer than 5 frames remain.
bool EndTrend(const std::vector<Frame>& frames, double span, double* start, double* end);

// Samples of a 16-bit PCM mono WAV file's bytes; false with *error.
bool ReadWav(const std::vector<uint8_t>& bytes, std::vector<int16_t>* samples, int* rate, std::string* error);

}  // namespace pitchend

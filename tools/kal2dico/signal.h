// Signal helpers of the converter: LPC resynthesis of a diphone from its
// residual, G.711 coding and a low-pass decimator.
#pragma once

#include <cstdint>
#include <vector>

#include "group.h"

namespace kal {

// Expands one G.711 mu-law byte to a linear value (-32124..32124).
int MuLawDecode(uint8_t u);
uint8_t MuLawEncode(int16_t s);
uint8_t ALawEncode(int16_t s);
int ALawDecode(uint8_t a);

// Rebuilds the diphone's waveform: the expanded residual excites the
// all-pole filter of the frame whose period holds each sample (frame k
// covers the samples from frame k-1's time up to its own time; the first
// from sample 0, the last to the end of the signal).
std::vector<float> Resynthesize(const GroupDiphone& d);

// Halves the sample rate: a windowed-sinc low-pass (cut near 3.7 kHz at a
// 16 kHz input) and every second sample kept.
std::vector<float> Decimate2(const std::vector<float>& in);

// Rounds to 16 bits with clipping.
int16_t ToSample(float v);

}  // namespace kal

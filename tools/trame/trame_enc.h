// The frame encoder of trame-coded dictionaries: a forward MLT matching the
// decoder's inverse, band energies, per-frame category choice within the
// 256 bits of a frame, and quantizers and Huffman codes trained on the
// signal it codes. It writes the nine table files and the descriptor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trame {

constexpr int kHalf = 256;          // M: samples a frame yields
constexpr int kLength = 2 * kHalf;  // L
constexpr int kBands = 14;
constexpr int kWidth = 16;
constexpr int kCoded = kBands * kWidth;  // K
constexpr int kCategories = 8;

// The MLT coefficients (kHalf) of the kLength samples at seg, scaled so
// that the decoder's inverse gives the samples back.
void ForwardMlt(const float* seg, double* x);

// Huffman code lengths for the counts (every symbol gets a code), none
// longer than max_length; and the canonical code values for lengths.
std::vector<int> HuffmanLengths(const std::vector<double>& counts, int max_length);
std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lengths);

// One diphone to code: its samples from its first mark on (more may follow
// its last mark), the frames are made from them.
struct Signal {
  std::vector<float> samples;
  int32_t last = 0;  // last sample index the diphone needs
};

struct Coded {
  std::vector<uint8_t> frames;       // 32 bytes a frame
  std::vector<int32_t> first_frame;  // per signal
  int32_t frame_value = kHalf;       // samples dropped at the first frame
  // The table files, by the names of the descriptor.
  std::string seq, qmlt, qrms, hmlt, hrms, noise, qvec1, qvec2, qnf;
  double bits_used = 0;              // mean bits a frame
};

// Codes every signal: frames (signal.last + kHalf) / kHalf + 2 of them
// each, the first one a lead-in whose samples are dropped.
Coded Encode(const std::vector<Signal>& signals);

// The descriptor text naming the table files base_*.txt.
std::string DescriptorText(const std::string& base);
extern const char* const kTableSuffix[9];  // in the descriptor's order

}  // namespace trame

// The frame decoder: turns 32-byte frames into 16-bit samples. Each frame
// holds band energies and quantized MLT coefficients; the categories of its
// bands come from the sequence table; the inverse MLT overlaps each frame
// with the one decoded before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "modules/decomp/decomp_compiled.h"
#include "modules/decomp/huffman.h"

// One dictionary's decoder: views of its compiled tables and its work buffers.
struct DecompState {
  DecompBlocks tables;
  bool ready = false;       // DecompInit succeeded
  int coded = 0;            // K coefficients coded per frame
  int length = 0;           // L, the MLT length; a frame yields L / 2 samples
  int bands = 0, width = 0; // B bands of W coefficients
  DecompQuantView quant[DECOMP_MAX_QMLT];
  bool usable[16] = {};     // categories the tables decode (those the sequence uses)
  // Work buffers of one frame.
  std::vector<uint8_t> bits;
  std::vector<int32_t> energy;
  std::vector<int16_t> index;
  std::vector<int8_t> sign;
  std::vector<double> coef;
  long frames_refused = 0;  // frames replaced by zero coefficients
};

// Checks the tables against one another and the descriptor, takes the
// quantizers the sequence uses and the work buffers, and clears the
// process's overlap memory; the transform's tables are compiled here only
// when no block of them was given. Returns false, with the reason in *why,
// on tables the decoder cannot use.
bool DecompInit(DecompState* st, std::string* why);

// Decodes count frames (count x 32 bytes at frames; frame i uses sequence
// entry first_seq + i) into out, writing whole frames of L / 2 samples while
// they fit in wanted. Returns the number of samples written. A frame that
// cannot be decoded is reported and decoded as all-zero coefficients.
int DecodeFrames(DecompState* st, const uint8_t* frames, int32_t first_seq, int count, int16_t* out,
                 int wanted);

// A diphone's signal, the trame way: from its first frame (sequence index
// frame_start, bytes available from frames), decodes
// L/2 x ((frame_value + last_mark + 1) / (L/2) + 1) samples and drops the
// first frame_value of them. Returns the number of samples left in out
// (at least last_mark + 1), or -1 after a report when the request is
// unusable. Frames missing from the data are decoded as silence, reported.
int DecompFetchDiphone(DecompState* st, const uint8_t* frames, size_t bytes, int32_t frame_start,
                       int32_t frame_value, int32_t last_mark, std::vector<int16_t>* out);

// The process-wide transform state: the overlap memory and the noise
// generator persist from frame to frame and call to call. The reset
// clears the overlap memory for a transform of that length.
void DecompResetTransform(int length);
uint32_t DecompNoiseState();
void DecompSetNoiseState(uint32_t s);
// One draw of the noise generator: +1 or -1.
int DecompNoise();

// Rounds half away from zero and limits to 16 bits.
int16_t DecompRound(double v);

// Splits a symbol into n digits in base c, most significant first. Returns
// false when the first digit does not fit (symbol >= c^n) or is negative.
bool DecompDigits(int32_t symbol, int c, int n, int16_t* digits);

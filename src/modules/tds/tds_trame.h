// The synthesizer's side of trame-coded dictionaries: the hook that fetches
// a diphone's signal from its frames, and the loading of a dictionary's
// decompression data. The hook is the frame decoder's own fetch unless a
// test replaces it; without a hook, trame-coded signals are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes a diphone of a trame dictionary: from the coded bytes (frames,
// bytes available from there), the first sequence index frame_start,
// drops frame_value samples and leaves in out the samples from the
// diphone's first mark on (at least last_mark + 1). state is the voice's
// decompression state (null when none). Returns the samples left, or -1
// after a report.
using TdsTrameDecode = int (*)(void* state, const uint8_t* frames, size_t bytes, int32_t frame_start,
                               int32_t frame_value, int32_t last_mark, std::vector<int16_t>* out);

// The hook in use (null: trame coding not supported).
TdsTrameDecode TdsTrameDecoder();
void TdsSetTrameDecoder(TdsTrameDecode decode);

// The bytes of coded frames a diphone needs from its first frame on, for a
// voice's decompression state (0 without one).
uint64_t TdsTrameBytes(const void* state, int32_t frame_value, int32_t last_mark);

// The seam between the synthesizer and the trame decoder: a hook that
// decodes whole frames of 256 samples of a trame-coded diphone. Until a
// decoder sets it, trame-coded signals are refused.
#pragma once

#include <cstdint>

// Decodes `frames` frames of 256 samples into out (room for 256 x frames),
// from the coded bytes of the diphone (data, size), the first sequence
// index being first_frame; voice is the voice's decompression state (null
// when none). Returns the samples written, or -1 on failure.
using TdsTrameDecode = int (*)(const void* voice, const uint8_t* data, uint32_t size, int32_t first_frame,
                               int frames, int16_t* out);

// The hook in use (null: trame coding not supported).
TdsTrameDecode TdsTrameDecoder();
void TdsSetTrameDecoder(TdsTrameDecode decode);

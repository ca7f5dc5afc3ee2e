// The signal of a byte-stream item file: the samples of its SYC_SIG blocks,
// decoded as the SYC_C_SIG before them says, and their WAV form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SigSamples {
  int rate = 0;        // of the last SYC_C_SIG; 0 when there was none
  int rates = 0;       // SYC_C_SIG items announcing a rate different from the one before
  int blocks = 0;      // SYC_SIG items read
  std::vector<int16_t> samples;
};

// Reads the items of a byte stream (code, length, then the 4-byte value or
// the payload; SYC_C_BOUT sets the byte order of what follows). Every
// length is checked against the bytes that remain. False with *error set
// when the stream is truncated, a block comes before any SYC_C_SIG, or a
// coding is not one of linear 16 bits, A-law or mu-law.
bool SigFromByteStream(const uint8_t* data, size_t size, SigSamples* out, std::string* error);

// A RIFF/WAVE file of 16-bit mono linear samples.
std::vector<uint8_t> SigWavBytes(const std::vector<int16_t>& samples, int rate);

// 16-bit mono samples from one rate to another, as they come (libsamplerate,
// its medium sinc converter: about 97 dB of signal to noise, more than 16-bit
// samples hold, at a fraction of the best converter's cost).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SRC_STATE_tag;

class Resampler {
 public:
  Resampler() = default;
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Ready to turn samples at in_rate into samples at out_rate (each from
  // 1000 to 384000 Hz); false with *error set.
  bool Open(int in_rate, int out_rate, std::string* error);
  // Converts n samples and appends what is ready to *out; `last` flushes
  // what the converter still holds (the end of the audio). False with
  // *error set.
  bool Convert(const int16_t* in, size_t n, bool last, std::vector<int16_t>* out, std::string* error);

 private:
  SRC_STATE_tag* state_ = nullptr;
  double ratio_ = 1;
  std::vector<float> in_, out_;
};

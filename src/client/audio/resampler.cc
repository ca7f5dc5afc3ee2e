/*
 * Converts 16-bit mono samples from one rate to another through libsamplerate, a chunk at a time.
 * Open checks both rates, makes the converter state and sizes two float buffers: one for a chunk
 * of input and one for its converted output. Convert, which fails until Open has succeeded, turns
 * each chunk into floats, runs it through the converter and appends the result to the caller's
 * vector as 16-bit samples. The destructor frees the state.
 */
#include "client/audio/resampler.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;
constexpr size_t kChunk = 4096;  // samples converted at a time

}  // namespace

Resampler::~Resampler() {
  if (state_ != nullptr) src_delete(state_);
}

bool Resampler::Open(int in_rate, int out_rate, std::string* error) {
  if (in_rate < kMinRate || in_rate > kMaxRate || out_rate < kMinRate || out_rate > kMaxRate) {
    *error = "a sample rate must be from " + std::to_string(kMinRate) + " to " + std::to_string(kMaxRate) + " Hz";
    return false;
  }
  int err = 0;
  state_ = src_new(SRC_SINC_MEDIUM_QUALITY, 1, &err);
  if (state_ == nullptr) {
    *error = std::string("cannot start the resampler: ") + src_strerror(err);
    return false;
  }
  ratio_ = static_cast<double>(out_rate) / in_rate;
  in_.resize(kChunk);
  // Room for one chunk's output at the ratio plus 64 spare; for example, 8000 to 16000 Hz gives
  // ratio 2 and 8192 + 64 = 8256 floats.
  out_.resize(static_cast<size_t>(std::ceil(kChunk * ratio_)) + 64);
  return true;
}

bool Resampler::Convert(const int16_t* in, size_t n, bool last, std::vector<int16_t>* out, std::string* error) {
  if (state_ == nullptr) {
    *error = "the resampler is not open";
    return false;
  }
  size_t done = 0;
  // At the end, empty input is fed until the converter gives nothing more.
  for (;;) {
    const size_t take = std::min(kChunk, n - done);
    src_short_to_float_array(in + done, in_.data(), static_cast<int>(take));
    SRC_DATA d{};
    d.data_in = in_.data();
    d.input_frames = static_cast<long>(take);
    d.data_out = out_.data();
    d.output_frames = static_cast<long>(out_.size());
    // Only the call whose chunk reaches the last sample of a final batch marks the end; the empty
    // calls after it keep that mark.
    d.end_of_input = last && done + take == n;
    d.src_ratio = ratio_;
    const int err = src_process(state_, &d);
    if (err != 0) {
      *error = std::string("resampling failed: ") + src_strerror(err);
      return false;
    }
    const size_t at = out->size();
    out->resize(at + static_cast<size_t>(d.output_frames_gen));
    src_float_to_short_array(out_.data(), out->data() + at, static_cast<int>(d.output_frames_gen));
    done += static_cast<size_t>(d.input_frames_used);
    if (done < n) {
      // Stops a loop that would otherwise spin forever when the converter neither takes input nor
      // gives output.
      if (d.input_frames_used == 0 && d.output_frames_gen == 0) {
        *error = "the resampler took no samples";
        return false;
      }
      continue;
    }
    // Input that is not the last returns once all of it is taken; with `last`, empty input is fed
    // until a call gives no samples.
    if (!d.end_of_input || d.output_frames_gen == 0) return true;
  }
}

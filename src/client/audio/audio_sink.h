// Where `talivo say` puts its audio: a file (WAV, FLAC, Ogg Vorbis or raw
// 16-bit little-endian PCM, through libsndfile) or a descriptor that cannot
// seek (the standard output into a pipe, a player), written as the audio
// comes, at the voice's rate or resampled to another.
//
// On a descriptor that cannot seek, a WAV gets an open-ended header (its
// sizes the largest a WAV can say, as readers of a stream expect) and its
// samples after it; FLAC and Ogg Vorbis are streams by nature (a FLAC
// header says no total: what the encoder writes after asking to go back to
// it is left out, never appended to the stream).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/audio/resampler.h"

enum class AudioFormat { kWav, kFlac, kOgg, kRaw };

// The format named by --format ("wav", "flac", "ogg", "raw"); false for
// another name.
bool AudioFormatNamed(std::string_view name, AudioFormat* format);
// The format of a file's suffix (.wav, .flac, .ogg or .oga, .raw or .pcm,
// in any case); false for another suffix or none.
bool AudioFormatOfPath(std::string_view path, AudioFormat* format);

struct sf_private_tag;

class AudioSink {
 public:
  AudioSink() = default;
  ~AudioSink();
  AudioSink(const AudioSink&) = delete;
  AudioSink& operator=(const AudioSink&) = delete;

  // Creates the file (replacing one of that name) for audio of in_rate
  // samples a second, written at out_rate. False with *error set.
  bool OpenFile(const std::string& path, AudioFormat format, int in_rate, int out_rate, std::string* error);
  // Writes on the descriptor, which stays the caller's: a regular file is
  // written as OpenFile would, anything else as a stream.
  bool OpenDescriptor(int fd, AudioFormat format, int in_rate, int out_rate, std::string* error);
  // Writes a block of 16-bit little-endian samples (a block may end inside
  // a sample: its byte waits for the next block). False once a write failed
  // (error() says why).
  bool Write(const uint8_t* p, size_t n);
  // Writes what the resampler and the encoder still hold and closes; false
  // when a write failed (error() says why). A sink not closed is closed by
  // the destructor.
  bool Close();
  bool open() const { return file_ != nullptr || fd_ >= 0; }
  // Samples written, at the output rate.
  uint64_t frames() const { return frames_; }
  const std::string& error() const { return error_; }
  // Whether a write failed because the reader of a pipe had gone.
  bool reader_gone() const { return write_errno_ == EPIPE; }

 private:
  friend struct AudioSinkStreamIo;
  bool Start(int in_rate, int out_rate, std::string* error);
  bool Put(const int16_t* s, size_t n);

  // A descriptor that cannot seek, as libsndfile writes it.
  struct Stream {
    int fd = -1;
    int64_t pos = 0;          // bytes written
    bool went_back = false;   // asked to write before pos: writes are left out
    int err = 0;              // errno of a failed write
  };

  sf_private_tag* file_ = nullptr;  // libsndfile's SNDFILE
  std::unique_ptr<Stream> stream_;
  int fd_ = -1;  // a WAV or raw stream written directly
  int write_errno_ = 0;  // errno of the first failed write
  // The open-ended WAV header, written with the first samples (a reader
  // that finds the header alone in the pipe may take it for a short file).
  std::vector<uint8_t> header_;
  AudioFormat format_ = AudioFormat::kWav;
  std::unique_ptr<Resampler> resampler_;  // null: the voice's rate
  std::vector<int16_t> samples_, resampled_;
  std::vector<uint8_t> bytes_;  // a block with the byte left by the one before
  uint64_t frames_ = 0;
  bool failed_ = false;
  std::string error_;
};

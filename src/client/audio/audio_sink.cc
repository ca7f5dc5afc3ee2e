/*
 * Writes mono 16-bit audio to a file or a descriptor, turning the byte blocks it receives into
 * samples and, when the rates differ, resampling them. A regular file goes through libsndfile on a
 * path or a descriptor. A WAV or raw stream on a descriptor that cannot seek is written directly,
 * and a FLAC or Ogg stream goes through libsndfile's virtual I/O to a Stream that refuses to seek
 * back. Write carries an odd trailing byte over to the next block and passes samples to Put. Put
 * chooses the libsndfile path or the direct path, and Close drains the resampler, writes any
 * header still pending and closes the libsndfile handle without closing the descriptor.
 */
#include "client/audio/audio_sink.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

// Looked up by AudioFormatNamed with an exact, case-sensitive match.
constexpr struct {
  const char* name;
  AudioFormat format;
} kNames[] = {{"wav", AudioFormat::kWav}, {"flac", AudioFormat::kFlac}, {"ogg", AudioFormat::kOgg},
              {"raw", AudioFormat::kRaw}};

// Compared against a lower-cased suffix that includes its dot; .oga also means Ogg and .pcm also
// means raw.
constexpr struct {
  const char* suffix;
  AudioFormat format;
} kSuffixes[] = {{".wav", AudioFormat::kWav}, {".flac", AudioFormat::kFlac}, {".ogg", AudioFormat::kOgg},
                 {".oga", AudioFormat::kOgg}, {".raw", AudioFormat::kRaw}, {".pcm", AudioFormat::kRaw}};

// The largest data chunk a WAV file's 32-bit sizes can describe.
constexpr uint64_t kWavMaxBytes = 0xFFFFFFFFu - 36;

// Every format except Ogg is 16-bit PCM, and raw states little-endian explicitly because it has no
// header to say so.
int SfFormat(AudioFormat f) {
  switch (f) {
    case AudioFormat::kWav: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case AudioFormat::kFlac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case AudioFormat::kOgg: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case AudioFormat::kRaw: return SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
  }
  // Reached only for a value outside the four enumerators.
  return 0;
}

// write may store fewer bytes than asked, so the loop continues from where it stopped; a call cut
// short by a signal (EINTR) is retried, and any other failure returns false.
bool WriteAll(int fd, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// The header of a WAV stream of 16-bit mono samples whose length is not
// known: both sizes as large as they go.
void OpenEndedWavHeader(uint8_t h[44], int rate) {
  // memcpy stores each value in the host's byte order at the given offset of the 44-byte header.
  auto put32 = [&](int off, uint32_t v) { std::memcpy(h + off, &v, 4); };
  auto put16 = [&](int off, uint16_t v) { std::memcpy(h + off, &v, 2); };
  std::memcpy(h, "RIFF", 4);
  // The RIFF chunk size is set as large as it can go, because the length of the stream is not
  // known.
  put32(4, 0xFFFFFFFFu);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);  // PCM
  put16(22, 1);  // mono
  put32(24, static_cast<uint32_t>(rate));
  // Byte rate is rate times 2 bytes for each mono 16-bit sample, for example 16000 gives 32000.
  put32(28, static_cast<uint32_t>(rate) * 2);
  // Block align is 2 bytes and bits per sample is 16, to match the byte rate above.
  put16(32, 2);
  put16(34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(40, 0xFFFFFFFFu);
}

}  // namespace

// libsndfile's calls on a stream (AudioSink::Stream); the file is never read.
struct AudioSinkStreamIo {
  using Stream = AudioSink::Stream;
  // Reports the bytes written so far as the length, since nothing exists past pos.
  static sf_count_t Length(void* u) { return static_cast<Stream*>(u)->pos; }
  // Only a seek that lands on pos succeeds, and any whence other than SEEK_SET counts from pos.
  // For example, a seek to 0 after 5000 bytes sets went_back and returns -1, and a later seek back
  // to pos clears it.
  static sf_count_t Seek(sf_count_t offset, int whence, void* u) {
    auto* st = static_cast<Stream*>(u);
    const sf_count_t to = whence == SEEK_SET ? offset : st->pos + offset;
    st->went_back = to != st->pos;
    return st->went_back ? -1 : st->pos;
  }
  // Nothing is ever read back, so each read returns no bytes.
  static sf_count_t Read(void*, sf_count_t, void*) { return 0; }
  // While went_back is set, the write reports success without writing anything, so bytes that the
  // encoder means for an earlier position never reach the stream. A failed write keeps errno for
  // Put and returns 0.
  static sf_count_t Write(const void* p, sf_count_t n, void* u) {
    auto* st = static_cast<Stream*>(u);
    if (st->went_back) return n;
    if (!WriteAll(st->fd, p, static_cast<size_t>(n))) {
      st->err = errno;
      return 0;
    }
    st->pos += n;
    return n;
  }
  static sf_count_t Tell(void* u) { return static_cast<Stream*>(u)->pos; }
};

// On false, *format is left unchanged.
bool AudioFormatNamed(std::string_view name, AudioFormat* format) {
  for (const auto& n : kNames)
    if (name == n.name) {
      *format = n.format;
      return true;
    }
  return false;
}

// The dot has to come after the last slash: for "dir.wav/noext" the '.' is found, but a '/'
// follows it, so the result is false.
bool AudioFormatOfPath(std::string_view path, AudioFormat* format) {
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return false;
  std::string suffix(path.substr(dot));
  // Lower-casing lets "a.WAV" match ".wav".
  for (char& ch : suffix) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (const auto& s : kSuffixes)
    if (suffix == s.suffix) {
      *format = s.format;
      return true;
    }
  return false;
}

AudioSink::~AudioSink() {
  if (open()) Close();
}

// With equal rates no resampler is made and samples pass through as they are; otherwise
// Resampler::Open decides whether the pair of rates is accepted.
bool AudioSink::Start(int in_rate, int out_rate, std::string* error) {
  if (in_rate == out_rate) return true;
  resampler_ = std::make_unique<Resampler>();
  return resampler_->Open(in_rate, out_rate, error);
}

bool AudioSink::OpenFile(const std::string& path, AudioFormat format, int in_rate, int out_rate,
                         std::string* error) {
  if (!Start(in_rate, out_rate, error)) return false;
  SF_INFO info{};
  info.samplerate = out_rate;
  info.channels = 1;
  info.format = SfFormat(format);
  // sf_open replaces the file at the path and opens it for writing mono audio at out_rate.
  file_ = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file_ == nullptr) {
    *error = "cannot create " + path + ": " + sf_strerror(nullptr);
    return false;
  }
  format_ = format;
  return true;
}

bool AudioSink::OpenDescriptor(int fd, AudioFormat format, int in_rate, int out_rate, std::string* error) {
  if (!Start(in_rate, out_rate, error)) return false;
  format_ = format;
  struct stat st{};
  // Only a regular file on which lseek works counts as seekable; a pipe fails the S_ISREG test.
  const bool seekable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && lseek(fd, 0, SEEK_CUR) >= 0;
  // WAV and raw on a stream skip libsndfile entirely: Put writes them to fd_, and a WAV first gets
  // its header, which waits in header_.
  if (!seekable && (format == AudioFormat::kWav || format == AudioFormat::kRaw)) {
    if (format == AudioFormat::kWav) {
      header_.resize(44);
      OpenEndedWavHeader(header_.data(), out_rate);
    }
    fd_ = fd;
    return true;
  }
  SF_INFO info{};
  info.samplerate = out_rate;
  info.channels = 1;
  info.format = SfFormat(format);
  if (seekable) {
    // SF_FALSE tells libsndfile not to close the descriptor in sf_close, so it stays the caller's.
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
  } else {
    // One static table is shared by every sink; each sink's own state reaches the callbacks
    // through stream_.get() as user data.
    static SF_VIRTUAL_IO io = {AudioSinkStreamIo::Length, AudioSinkStreamIo::Seek, AudioSinkStreamIo::Read,
                               AudioSinkStreamIo::Write, AudioSinkStreamIo::Tell};
    stream_ = std::make_unique<Stream>();
    stream_->fd = fd;
    file_ = sf_open_virtual(&io, SFM_WRITE, &info, stream_.get());
  }
  if (file_ == nullptr) {
    *error = std::string("cannot write the audio: ") + sf_strerror(nullptr);
    return false;
  }
  return true;
}

bool AudioSink::Put(const int16_t* s, size_t n) {
  if (n == 0) return true;
  // Only the libsndfile path checks the WAV size limit; the open-ended stream header already
  // claims the largest sizes.
  if (file_ != nullptr && format_ == AudioFormat::kWav && (frames_ + n) * 2 > kWavMaxBytes) {
    error_ = "the audio does not fit a WAV file (4 GiB): write FLAC, Ogg or raw PCM";
    failed_ = true;
    return false;
  }
  bool ok;
  if (file_ != nullptr) {
    // errno is cleared so that a value left from an earlier call is not reported as this write's
    // reason.
    errno = 0;
    ok = sf_write_short(file_, s, static_cast<sf_count_t>(n)) == static_cast<sf_count_t>(n);
    // The Ogg encoder reports a failed write as an internal error of its
    // own: the system's reason says more (a full disk, the file-size limit).
    const int write_err = errno;
    if (!ok) {
      // The reason is chosen in order: the Stream's own errno, then the system errno when
      // libsndfile did not report a system error itself, then libsndfile's own text.
      write_errno_ = stream_ && stream_->err ? stream_->err : write_err;
      error_ = std::string("cannot write the audio: ") +
               (stream_ && stream_->err                         ? std::strerror(stream_->err)
                : sf_error(file_) != SF_ERR_SYSTEM && write_err ? std::strerror(write_err)
                                                                : sf_strerror(file_));
    }
  } else {
    const size_t bytes = n * sizeof *s;
    // The pending header and the first samples go out in a single WriteAll. header_ is emptied
    // afterward, even when the write failed.
    if (!header_.empty()) {
      header_.resize(header_.size() + bytes);
      std::memcpy(header_.data() + header_.size() - bytes, s, bytes);
      ok = WriteAll(fd_, header_.data(), header_.size());
      header_ = {};
    } else {
      ok = WriteAll(fd_, s, bytes);
    }
    if (!ok) {
      write_errno_ = errno;
      error_ = std::string("cannot write the audio: ") + std::strerror(errno);
    }
  }
  // frames_ counts only samples that were written successfully.
  failed_ = !ok;
  if (ok) frames_ += n;
  return ok;
}

bool AudioSink::Write(const uint8_t* p, size_t n) {
  if (failed_ || !open()) return false;
  // For example, a 1001-byte block gives 500 samples and keeps 1 byte; the next 6000 bytes make
  // 6001, which gives 3000 samples and again keeps 1 byte.
  if (bytes_.size() == 1) {  // the first byte of a sample, from the block before
    bytes_.insert(bytes_.end(), p, p + n);
    p = bytes_.data();
    n = bytes_.size();
  }
  samples_.resize(n / 2);
  std::memcpy(samples_.data(), p, samples_.size() * 2);
  if (n % 2 == 1) {
    // The odd byte is copied out before assign, because p may point into bytes_, which assign
    // overwrites.
    const uint8_t odd = p[n - 1];
    bytes_.assign(1, odd);
  } else {
    bytes_.clear();
  }
  if (!resampler_) return Put(samples_.data(), samples_.size());
  resampled_.clear();
  // A false end flag lets the resampler hold back the samples it still needs; Close asks for them
  // at the end.
  if (!resampler_->Convert(samples_.data(), samples_.size(), false, &resampled_, &error_)) {
    failed_ = true;
    return false;
  }
  return Put(resampled_.data(), resampled_.size());
}

bool AudioSink::Close() {
  // A second Close returns the result of the first one.
  if (!open()) return !failed_;
  if (!failed_ && resampler_) {
    resampled_.clear();
    // The end flag drains what the resampler held back, and the result of Put is recorded in
    // failed_.
    if (resampler_->Convert(nullptr, 0, true, &resampled_, &error_))
      Put(resampled_.data(), resampled_.size());
    else
      failed_ = true;
  }
  // A header still pending means no samples came, so it is written alone, giving a 44-byte stream.
  if (!failed_ && !header_.empty() && !WriteAll(fd_, header_.data(), header_.size())) {
    write_errno_ = errno;
    error_ = std::string("cannot write the audio: ") + std::strerror(errno);
    failed_ = true;
  }
  header_ = {};
  if (file_ != nullptr) {
    // A FLAC encoder starts at the first samples: with none, the header is
    // asked for, so that the file says it has no audio.
    if (frames_ == 0 && format_ == AudioFormat::kFlac) sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    const int err = sf_close(file_);
    // An error from sf_close is reported only when nothing failed earlier, which keeps the first
    // reason.
    if (err != 0 && !failed_) {
      error_ = std::string("cannot write the audio: ") + sf_error_number(err);
      failed_ = true;
    }
  }
  file_ = nullptr;
  // fd_ is cleared without being closed, because the descriptor belongs to the caller.
  fd_ = -1;
  return !failed_;
}

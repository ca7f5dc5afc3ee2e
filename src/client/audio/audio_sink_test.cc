/*
 * Tests AudioSink by writing a one-second 440 Hz tone in uneven blocks, then reading the result
 * back with libsndfile. Each format is checked for its rate, its sample count, a frequency
 * measured from zero crossings and, for lossless output at the tone's own rate, the exact samples.
 * Further tests cover pipes (audio must flow before Close and nothing may be appended), outputs
 * with no audio, lookup by format name and suffix, and failures whose reasons appear in the error
 * text.
 */
#include "client/audio/audio_sink.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The rate the tone is generated at and the sinks' input rate in every test.
constexpr int kRate = 16000;

// One second of a 440 Hz tone at kRate, as little-endian bytes.
std::vector<uint8_t> Tone() {
  std::vector<int16_t> s(kRate);
  // An amplitude of 8000 stays well inside the 16-bit range, so resampling and Vorbis do not clip.
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / kRate));
  std::vector<uint8_t> b(s.size() * 2);
  std::memcpy(b.data(), s.data(), b.size());
  return b;
}

// Writes the tone in uneven blocks (one of an odd size).
void WriteTone(AudioSink* sink) {
  const std::vector<uint8_t> tone = Tone();
  for (size_t at = 0; at < tone.size();) {
    // The first block is 1001 bytes, so a byte is carried over; the rest go in 6000-byte blocks,
    // 32000 bytes in all.
    const size_t n = std::min<size_t>(at == 0 ? 1001 : 6000, tone.size() - at);
    ASSERT_TRUE(sink->Write(tone.data() + at, n)) << sink->error();
    at += n;
  }
}

struct ReadBack {
  int rate = 0;
  std::vector<short> samples;
};

ReadBack Read(const std::string& path, bool raw, int raw_rate = kRate) {
  SF_INFO info{};
  // A raw file has no header, so its rate, channels and encoding must be given before opening.
  if (raw) info = {0, raw_rate, 1, SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, 0, 0};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
  ReadBack r;
  if (f == nullptr) return r;
  r.rate = info.samplerate;
  short buf[4096];
  for (sf_count_t n; (n = sf_read_short(f, buf, 4096)) > 0;) r.samples.insert(r.samples.end(), buf, buf + n);
  sf_close(f);
  return r;
}

// Rising zero crossings a second: the tone's frequency.
double Frequency(const ReadBack& r) {
  int rising = 0;
  for (size_t i = 1; i < r.samples.size(); ++i) rising += r.samples[i - 1] < 0 && r.samples[i] >= 0;
  // For example, 440 rising crossings in 16000 samples at 16000 Hz give 440.
  return rising * static_cast<double>(r.rate) / static_cast<double>(r.samples.size());
}

std::string TempPath(const std::string& name) {
  // The process ID in the name keeps concurrent test runs from sharing a file.
  return testing::TempDir() + "/audio_sink_" + std::to_string(getpid()) + "_" + name;
}

TEST(AudioSink, EachFormatReadsBackAtItsRate) {
  const struct {
    const char* suffix;
    int rate;
    bool exact;  // lossless: the samples themselves come back
  } cases[] = {{".wav", kRate, true},     {".flac", kRate, true},  {".ogg", kRate, false},
               {".raw", kRate, true},     {".wav", 44100, false},  {".flac", 8000, false},
               {".ogg", 22050, false}};
  const std::vector<uint8_t> tone = Tone();
  for (const auto& c : cases) {
    const std::string name = std::string(c.suffix) + " at " + std::to_string(c.rate);
    const std::string path = TempPath(std::to_string(c.rate) + c.suffix);
    AudioFormat f;
    ASSERT_TRUE(AudioFormatOfPath(path, &f)) << name;
    AudioSink sink;
    std::string error;
    ASSERT_TRUE(sink.OpenFile(path, f, kRate, c.rate, &error)) << name << ": " << error;
    WriteTone(&sink);
    ASSERT_TRUE(sink.Close()) << name << ": " << sink.error();
    const ReadBack r = Read(path, f == AudioFormat::kRaw, c.rate);
    EXPECT_EQ(r.rate, c.rate) << name;
    EXPECT_EQ(sink.frames(), r.samples.size()) << name;
    // A 1% tolerance on the count, for example 44100 plus or minus 441, allows for the resampler's
    // edges.
    EXPECT_NEAR(static_cast<double>(r.samples.size()), c.rate, c.rate * 0.01) << name;
    EXPECT_NEAR(Frequency(r), 440, 5) << name;
    // Exact only for lossless formats at kRate, where no resampler runs.
    if (c.exact) EXPECT_EQ(0, std::memcmp(r.samples.data(), tone.data(), tone.size())) << name;
    unlink(path.c_str());
  }
}

TEST(AudioSink, StreamsOnAPipeAsTheAudioComes) {
  for (AudioFormat f : {AudioFormat::kWav, AudioFormat::kFlac, AudioFormat::kOgg, AudioFormat::kRaw}) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    AudioSink sink;
    std::string error;
    ASSERT_TRUE(sink.OpenDescriptor(p[1], f, kRate, kRate, &error)) << error;
    WriteTone(&sink);
    // Audio is in the pipe before the end (an encoder keeps only its last
    // block until then).
    int waiting = 0;
    // FIONREAD gives the bytes waiting in the pipe; more than 1000 shows audio arrived before
    // Close.
    ASSERT_EQ(ioctl(p[0], FIONREAD, &waiting), 0);
    EXPECT_GT(waiting, 1000) << static_cast<int>(f);
    ASSERT_TRUE(sink.Close()) << sink.error();
    close(p[1]);
    std::vector<uint8_t> bytes(1 << 20);
    size_t got = 0;
    // The write end was closed first, so read reaches end of file once the pipe is empty.
    for (ssize_t n; (n = read(p[0], bytes.data() + got, bytes.size() - got)) > 0;) got += static_cast<size_t>(n);
    close(p[0]);
    bytes.resize(got);
    const std::string path = TempPath("stream");
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    if (f == AudioFormat::kWav) {
      // Open-ended: both sizes as large as they go, the samples after.
      ASSERT_EQ(bytes.size(), 44 + Tone().size());
      EXPECT_EQ(0, std::memcmp(bytes.data(), "RIFF\xFF\xFF\xFF\xFFWAVE", 12));
      EXPECT_EQ(0, std::memcmp(bytes.data() + 36, "data\xFF\xFF\xFF\xFF", 8));
      EXPECT_EQ(0, std::memcmp(bytes.data() + 44, Tone().data(), Tone().size()));
    } else {
      // Nothing appended by an encoder that wanted to go back: the stream
      // decodes to the whole tone and no more.
      const ReadBack r = Read(path, f == AudioFormat::kRaw);
      EXPECT_NEAR(static_cast<double>(r.samples.size()), kRate, kRate * 0.01) << static_cast<int>(f);
      EXPECT_NEAR(Frequency(r), 440, 5);
      // FLAC is lossless and keeps its count even though its header gives no total.
      if (f == AudioFormat::kFlac) EXPECT_EQ(r.samples.size(), static_cast<size_t>(kRate));
    }
    unlink(path.c_str());
  }
}

TEST(AudioSink, NoAudioGivesAnEmptyFileOrStream) {
  for (AudioFormat f : {AudioFormat::kWav, AudioFormat::kFlac, AudioFormat::kOgg}) {
    const std::string path = TempPath("empty");
    AudioSink sink;
    std::string error;
    ASSERT_TRUE(sink.OpenFile(path, f, kRate, kRate, &error)) << error;
    ASSERT_TRUE(sink.Close()) << sink.error();
    if (f == AudioFormat::kFlac) {
      // libsndfile reads no FLAC without frames: the header is checked,
      // with its rate (20 bits from byte 18).
      uint8_t h[42] = {};
      FILE* in = std::fopen(path.c_str(), "rb");
      ASSERT_NE(in, nullptr);
      EXPECT_EQ(std::fread(h, 1, sizeof h, in), sizeof h);
      std::fclose(in);
      EXPECT_EQ(0, std::memcmp(h, "fLaC", 4));
      // 16000 is 0x3E80: h[18] is 0x03, h[19] is 0xE8 and the top nibble of h[20] is 0, so 0x3000
      // plus 0xE80 gives 0x3E80.
      EXPECT_EQ((h[18] << 12) | (h[19] << 4) | (h[20] >> 4), kRate);
    } else {
      const ReadBack r = Read(path, false);
      EXPECT_EQ(r.rate, kRate) << static_cast<int>(f);
      EXPECT_EQ(r.samples.size(), 0u) << static_cast<int>(f);
    }
    unlink(path.c_str());
  }
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  AudioSink sink;
  std::string error;
  ASSERT_TRUE(sink.OpenDescriptor(p[1], AudioFormat::kWav, kRate, kRate, &error)) << error;
  ASSERT_TRUE(sink.Close()) << sink.error();
  close(p[1]);
  uint8_t h[64];
  // The open-ended header is written by Close even with no samples.
  EXPECT_EQ(read(p[0], h, sizeof h), 44);  // the header alone
  close(p[0]);
}

TEST(AudioSink, FormatsByNameAndSuffix) {
  AudioFormat f;
  EXPECT_TRUE(AudioFormatNamed("ogg", &f));
  EXPECT_EQ(f, AudioFormat::kOgg);
  EXPECT_FALSE(AudioFormatNamed("mp3", &f));
  const struct {
    const char* path;
    bool known;
    AudioFormat format;
  } cases[] = {{"a.WAV", true, AudioFormat::kWav},   {"dir.x/b.flac", true, AudioFormat::kFlac},
               {"c.oga", true, AudioFormat::kOgg},   {"d.pcm", true, AudioFormat::kRaw},
               {"e.mp3", false, AudioFormat::kWav},  {"dir.wav/noext", false, AudioFormat::kWav},
               {"noext", false, AudioFormat::kWav}};
  for (const auto& c : cases) {
    f = AudioFormat::kWav;
    EXPECT_EQ(AudioFormatOfPath(c.path, &f), c.known) << c.path;
    if (c.known) EXPECT_EQ(f, c.format) << c.path;
  }
}

TEST(AudioSink, FailuresAreSaid) {
  AudioSink sink;
  std::string error;
  EXPECT_FALSE(sink.OpenFile("/nonexistent/dir/a.wav", AudioFormat::kWav, kRate, kRate, &error));
  EXPECT_NE(error.find("cannot create /nonexistent/dir/a.wav"), std::string::npos) << error;
  error.clear();
  // An output rate of 500 is refused when the resampler is opened, and the message names the
  // sample rate.
  EXPECT_FALSE(sink.OpenFile(TempPath("r.wav"), AudioFormat::kWav, kRate, 500, &error));
  EXPECT_NE(error.find("sample rate"), std::string::npos) << error;
  // A reader that has gone: the write fails with a reason, not a signal.
  signal(SIGPIPE, SIG_IGN);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  AudioSink gone;
  ASSERT_TRUE(gone.OpenDescriptor(p[1], AudioFormat::kRaw, kRate, kRate, &error)) << error;
  const std::vector<uint8_t> tone = Tone();
  EXPECT_FALSE(gone.Write(tone.data(), tone.size()));
  EXPECT_NE(gone.error().find("Broken pipe"), std::string::npos) << gone.error();
  // Close still reports the earlier failure.
  EXPECT_FALSE(gone.Close());
  close(p[1]);
}

}  // namespace

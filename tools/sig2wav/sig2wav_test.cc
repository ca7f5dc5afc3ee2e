/*
 * Tests the byte-stream reader and the WAV writer on streams built by Stream, which writes each
 * number in its current byte order. Valid streams mix byte orders, codings and immediate items,
 * and must give exactly the expected samples and last rate. Broken streams must fail with a
 * message naming the problem and its byte offset. The WAV test checks header fields and sample
 * bytes.
 */
#include "sig2wav.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/item.h"

namespace {

// Builds a byte stream in either byte order.
struct Stream {
  bool little = true;
  std::vector<uint8_t> b;
  void N(uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * (little ? i : bytes - 1 - i))));
  }
  // The SYC_C_BOUT item is written in the old order and only then does the builder switch, which
  // is how the reader applies it.
  Stream& Order(bool to_little) {
    N(SYC_C_BOUT, 2);
    N(0, 2);
    N(to_little ? 1 : 0, 4);
    little = to_little;
    return *this;
  }
  // Seven 4-byte words, 28 bytes: rate, bytes per sample, 1, bits per sample, byte order, coding,
  // 1.
  Stream& Desc(int rate, int coding, int bytes_per_sample, int byte_order) {
    N(SYC_C_SIG, 2);
    N(28, 2);
    for (int w : {rate, bytes_per_sample, 1, bytes_per_sample * 8, byte_order, coding, 1}) N(static_cast<uint32_t>(w), 4);
    return *this;
  }
  Stream& Raw(uint16_t code, const std::vector<uint8_t>& payload) {
    N(code, 2);
    N(static_cast<uint32_t>(payload.size()), 2);
    b.insert(b.end(), payload.begin(), payload.end());
    return *this;
  }
  Stream& Imm(uint16_t code, uint32_t value) {
    N(code, 2);
    N(0, 2);
    N(value, 4);
    return *this;
  }
};

// In the first case the little-endian pairs 01 00, ff ff and 00 80 are 1, -1 and -32768, with the
// SYC_FLUSH between blocks skipped. The big-endian case writes its description big-endian with
// sample order 0, so 01 02 is 0x0102.
TEST(Sig2Wav, ReadsTheBlocksOfEveryCoding) {
  struct Case {
    const char* name;
    Stream s;
    std::vector<int16_t> want;
    int rate;
  } cases[] = {
      {"linear little-endian",
       Stream{}.Order(true).Desc(16000, SYC_CODING_LINEAR, 2, 1).Raw(SYC_SIG, {0x01, 0x00, 0xff, 0xff}).Imm(SYC_FLUSH, 0)
           .Raw(SYC_SIG, {0x00, 0x80}),
       {1, -1, -32768}, 16000},
      {"big-endian stream and samples",
       Stream{}.Order(false).Desc(8000, SYC_CODING_LINEAR, 2, 0).Raw(SYC_SIG, {0x01, 0x02}),
       {0x0102}, 8000},
      {"A-law and mu-law blocks, last rate wins",
       Stream{}.Desc(8000, SYC_CODING_ALAW, 1, 1).Raw(SYC_SIG, {0xD5, 0x55}).Desc(16000, SYC_CODING_MULAW, 1, 1)
           .Raw(SYC_SIG, {128, 0, 255}),
       {8, -8, 32256, -32256, 0}, 16000},
      {"no signal at all", Stream{}.Imm(SYC_FLUSH, 0), {}, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    SigSamples sig;
    std::string error;
    ASSERT_TRUE(SigFromByteStream(c.s.b.data(), c.s.b.size(), &sig, &error)) << error;
    EXPECT_EQ(sig.samples, c.want);
    EXPECT_EQ(sig.rate, c.rate);
  }
}

// The immediate-value case has a zero length and 1 byte left where 4 are needed; in the negative
// case the length bytes fe ff read as -2.
TEST(Sig2Wav, RefusesBrokenStreamsWithTheirPlace) {
  Stream good;
  good.Desc(16000, SYC_CODING_LINEAR, 2, 1).Raw(SYC_SIG, {1, 0, 2, 0, 3, 0, 4, 0});
  // good is 44 bytes: a 32-byte description item, then the SYC_SIG header at byte 32 and 8 payload
  // bytes; cutting 3 leaves 5 of them.
  std::vector<uint8_t> short_payload(good.b.begin(), good.b.end() - 3);
  // 34 bytes stop 2 bytes into the SYC_SIG header at byte 32.
  std::vector<uint8_t> short_header(good.b.begin(), good.b.begin() + 4 + 28 + 2);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"payload cut", short_payload, "truncated SYC_SIG: 8 bytes announced, 5 left at byte 32"},
      {"header cut", short_header, "truncated item header at byte 32"},
      {"immediate value cut", {0x01, 0x01, 0x00, 0x00, 0x01}, "bytes announced, 1 left at byte 0"},
      {"block before its description", Stream{}.Raw(SYC_SIG, {0, 0}).b, "SYC_SIG before any SYC_C_SIG at byte 0"},
      {"negative length", {50, 0, 0xfe, 0xff}, "negative length -2 of SYC_SIG at byte 0"},
      {"odd linear block", Stream{}.Desc(16000, SYC_CODING_LINEAR, 2, 1).Raw(SYC_SIG, {0, 0, 0}).b,
       "not whole 16-bit samples"},
      {"unread coding", Stream{}.Desc(16000, SYC_CODING_TRAME, 2, 1).Raw(SYC_SIG, {0, 0}).b, "SYC_SIG in coding 80"},
      {"short description", Stream{}.Raw(SYC_C_SIG, std::vector<uint8_t>(12, 0)).b, "SYC_C_SIG of 12 bytes"},
      {"zero rate", Stream{}.Desc(0, SYC_CODING_LINEAR, 2, 1).b, "SYC_C_SIG with rate 0"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    SigSamples sig;
    std::string error;
    EXPECT_FALSE(SigFromByteStream(c.bytes.data(), c.bytes.size(), &sig, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(Sig2Wav, WavHeaderAndSamples) {
  const auto w = SigWavBytes({1, -2}, 16000);
  // 44 header bytes plus two 16-bit samples; the RIFF size is 48 - 8 = 40 and the data size 4.
  ASSERT_EQ(w.size(), 48u);
  EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(w.begin() + 8, w.begin() + 16), "WAVEfmt ");
  uint32_t riff, rate, data;
  std::memcpy(&riff, &w[4], 4);
  std::memcpy(&rate, &w[24], 4);
  std::memcpy(&data, &w[40], 4);
  EXPECT_EQ(riff, 40u);
  EXPECT_EQ(rate, 16000u);
  EXPECT_EQ(data, 4u);
  // Samples are little-endian: 1 is 01 00 and -2 is fe ff.
  EXPECT_EQ(w[44], 1);
  EXPECT_EQ(w[46], 0xfe);
  EXPECT_EQ(w[47], 0xff);
}

}  // namespace

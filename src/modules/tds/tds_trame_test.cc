// The synthesizer's trame path: what the hook receives from a diphone's
// order (its first frame, the frame value, its last mark, the bytes from the
// first frame on), the refusals, and the frame decoder as the default hook.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/static_data.h"
#include "kernel/trace_capture_test_util.h"
#include "modules/decomp/decomp_test_util.h"
#include "modules/tds/tds_synth.h"
#include "modules/tds/tds_trame.h"

namespace {

// Keeps only the codes; the payload bytes are not looked at.
int Collect(void* ctx, uint16_t code, const void*, int length) {
  static_cast<std::vector<uint16_t>*>(ctx)->push_back(code);
  return length;
}

// A diphone in reference mode `mode`, reference ref, frame start and value.
std::vector<uint8_t> Fac(const std::vector<int32_t>& marks, int mode, int32_t ref, int32_t frame_start,
                         int16_t frame_value) {
  // The same layout as the synthesis tests' orders, with the reference at byte 0, the mode byte at
  // 4, the frame start at 8 and the frame value at 12. Every factor is 1.0.
  const int n = static_cast<int>(marks.size()), m = n - 1;
  std::vector<uint8_t> b(static_cast<size_t>(SycUacFacLength(n)), 0);
  SycSet32(b.data(), 0, ref);
  b[4] = static_cast<uint8_t>(static_cast<int8_t>(mode));
  SycSet16(b.data(), 6, n);
  SycSet32(b.data(), 8, frame_start);
  SycSet16(b.data(), 12, frame_value);
  SycSet16(b.data(), 14, 1);
  const float one = 1.0f;
  for (int k = 0; k < m; ++k) {
    std::memcpy(&b[16 + 4 * static_cast<size_t>(k)], &one, 4);
    std::memcpy(&b[16 + 4 * static_cast<size_t>(m + k)], &one, 4);
  }
  for (int k = 0; k < n; ++k)
    SycSet32(b.data(), 16 + 8 * static_cast<size_t>(m) + 4 * static_cast<size_t>(k), marks[static_cast<size_t>(k)]);
  SycSet16(b.data(), 14 * static_cast<size_t>(n) + 8, 1);
  b[14 * static_cast<size_t>(n) + 10] = 'a';
  b[14 * static_cast<size_t>(n) + 11] = ' ';
  return b;
}

// What the fake decoder was given; it answers with `answer` samples.
struct Call {
  const uint8_t* frames = nullptr;
  size_t bytes = 0;
  int32_t frame_start = -1, frame_value = -1, last_mark = -1;
  int calls = 0;
  int answer = -1;  // -1: last_mark + 1
};
// A plain function hook has no context of its own (its state argument is the voice's decompression
// state), so the fake records into this global.
Call g_call;

int FakeDecode(void*, const uint8_t* frames, size_t bytes, int32_t frame_start, int32_t frame_value,
               int32_t last_mark, std::vector<int16_t>* out) {
  g_call.frames = frames;
  g_call.bytes = bytes;
  g_call.frame_start = frame_start;
  g_call.frame_value = frame_value;
  g_call.last_mark = last_mark;
  ++g_call.calls;
  // By default the answer is exactly last_mark + 1 samples, the fewest the hook may return; each
  // one is set to 1000.
  const int n = g_call.answer < 0 ? last_mark + 1 : g_call.answer;
  out->assign(static_cast<size_t>(n), 1000);
  return n;
}

class TdsTrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hook is saved here and restored in TearDown, so a test's replacement does not outlast
    // it.
    saved_ = TdsTrameDecoder();
    g_call = Call{};
    SycStaticDataReset();
    ASSERT_TRUE(SycStaticDataStart(nullptr, nullptr, 0, 0));
    st_.sink = {&out_, Collect};
    st_.win.block = TdsWindowsLocate();
    ASSERT_NE(st_.win.block, nullptr);
    st_.active = true;
    st_.voice.rate = 16000;
    st_.voice.coding = SYC_CODING_TRAME;
    st_.voice.trame = &decoder_;
    // Part 0 holds 10 frames of 32 bytes, 320 bytes in all.
    frames_.assign(10 * 32, 0);
    st_.voice.part[0] = frames_.data();
    st_.voice.part_size[0] = static_cast<uint32_t>(frames_.size());
    TdsReset(st_);
  }
  void TearDown() override {
    TdsSetTrameDecoder(saved_);
    TdsReset(st_);
    SycStaticDataReset();
  }
  std::string Trace() { return trace_.Text(); }
  // A reference of the dictionary's part signals, trame-coded.
  int Ref() {
    // A dictionary reference carries no samples; the signals come from the voice's parts.
    std::vector<uint8_t> b(8);
    SycSet16(b.data(), 0, SYC_REF_DICO);
    SycSet16(b.data(), 2, SYC_CODING_TRAME);
    SycSet32(b.data(), 4, 16000);
    return TdsRef(st_, b.data(), static_cast<int>(b.size()));
  }
  int Send(std::vector<uint8_t> fac) {
    SycItem it = SycPayload(SYC_UAC_FAC, fac.data(), static_cast<int>(fac.size()));
    return TdsFac(st_, it);
  }
  TdsTrameDecode saved_ = nullptr;
  TraceCapture trace_;
  DecompState decoder_;
  std::vector<uint8_t> frames_;
  TdsState st_;
  std::vector<uint16_t> out_;
};

TEST_F(TdsTrameTest, TheDecoderGetsTheDiphonesFirstFrameItsValueAndLastMark) {
  TdsSetTrameDecoder(FakeDecode);
  ASSERT_EQ(Ref(), 0);
  // The reference counts frames of 32 bytes: frame 3 of part 0.
  ASSERT_EQ(Send(Fac({0, 100, 200, 300}, 0, 3, 1234, 256)), 0);
  EXPECT_EQ(g_call.calls, 1);
  // Frame 3 starts at byte 3 × 32 = 96, which leaves 320 - 96 = 224 bytes.
  EXPECT_EQ(g_call.frames, frames_.data() + 3 * 32);
  EXPECT_EQ(g_call.bytes, frames_.size() - 3 * 32);
  EXPECT_EQ(g_call.frame_start, 1234);
  EXPECT_EQ(g_call.frame_value, 256);
  EXPECT_EQ(g_call.last_mark, 300);
  EXPECT_TRUE(st_.has_prev);  // the decoded diphone received periods
  // The diphone keeps the decoder's 301 samples, last mark 300 plus one.
  EXPECT_EQ(st_.prev.sig.size(), 301u);
}

TEST_F(TdsTrameTest, UnusableTrameDiphonesAreRefusedWithTheirMessage) {
  struct Case {
    const char* name;
    TdsTrameDecode hook;
    bool state;
    int answer;
    int32_t ref;
    const char* message;
  } cases[] = {
      {"no decoder", nullptr, true, -1, 0, "Codage du dico non reconnu\n"},
      {"no decompression state", FakeDecode, false, -1, 0, "Codage du dico non reconnu\n"},
      {"fewer samples than marks", FakeDecode, true, 100, 0, "reference tds incorrecte (erreur interne)\n"},
      {"first frame past the signal", FakeDecode, true, -1, 11, "reference tds incorrecte (erreur interne)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh fixture, and its earlier hook is restored first.
    TearDown();
    SetUp();
    TdsSetTrameDecoder(c.hook);
    if (!c.state) st_.voice.trame = nullptr;
    // An answer of 100 samples falls short of last mark 200 plus one.
    g_call.answer = c.answer;
    ASSERT_EQ(Ref(), 0);
    // Reference 11 starts at byte 352, past the 320 bytes of part 0.
    EXPECT_EQ(Send(Fac({0, 100, 200}, 0, c.ref, 0, 0)), TDS_ERROR);
    EXPECT_NE(Trace().find(c.message), std::string::npos) << Trace();
    EXPECT_FALSE(st_.has_prev);
  }
}

TEST_F(TdsTrameTest, TheDefaultHookIsTheFrameDecoder) {
  // Small tables: frames of 8 samples; three frames of category 0.
  std::string why;
  ASSERT_TRUE(SmallTables(std::string(3, '\0'), &decoder_, &why)) << why;
  // With frames of 8 samples, 16 samples of frame value plus last mark plus one make 3 frames.
  EXPECT_EQ(TdsTrameBytes(&decoder_, 5, 10), 3u * 32);  // (5 + 10 + 1) / 8 + 1 frames
  EXPECT_EQ(TdsTrameBytes(nullptr, 5, 10), 0u);
  // A byte pattern that is not uniform gives the decoder something to decode.
  for (size_t i = 0; i < frames_.size(); ++i) frames_[i] = static_cast<uint8_t>(i * 37 + 11);
  ASSERT_EQ(Ref(), 0);
  // The transform and the noise state are reset before each decode, so both decodes start from the
  // same state and must match.
  DecompResetTransform(16);
  DecompSetNoiseState(0);
  ASSERT_EQ(Send(Fac({0, 4, 10}, 0, 0, 0, 5)), 0);
  ASSERT_TRUE(st_.has_prev);
  std::vector<int16_t> direct;
  DecompResetTransform(16);
  DecompSetNoiseState(0);
  ASSERT_EQ(DecompFetchDiphone(&decoder_, frames_.data(), frames_.size(), 0, 5, 10, &direct), 19);
  EXPECT_EQ(st_.prev.sig, direct);
}

}  // namespace

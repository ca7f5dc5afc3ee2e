/*
 * Tests that EproPhoRecord splits a phoneme into timed pitch segments from its turning points, and
 * that ill-defined phonemes are refused with a traced message. Show prints each record as a
 * compact string that every case is compared with. EproPhoDuration must give back the whole
 * duration, truncated.
 */
#include "modules/epro/epro_pho.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/trace_capture_test_util.h"

namespace {

// "code p0 dur:change ..."
std::string Show(const SycPhoRecord& r) {
  // The phoneme code is exactly two characters and is not null-terminated, so it is copied by
  // length, with a space padding a single-letter label such as "s ".
  std::string out = std::string(r.phoneme, 2) + " " + std::to_string(r.p0);
  for (int k = 0; k < r.n; ++k)
    out += " " + std::to_string(r.point[k].duration) + ":" + std::to_string(r.point[k].pitch);
  return out;
}

TEST(EproPho, SegmentsFromTurningPoints) {
  // In the 200 ms case with points at 0.5 and 1.0, the first 100 ms rises by 20 to 120 and the
  // next 100 ms falls by 10 to 110, so each pitch is a change from the previous value.
  const struct {
    const char* label;
    double duration, f0;
    bool voiced;
    std::vector<EproPoint> points;
    const char* record;
  } cases[] = {
      {"a", 180, 100, true, {{1.0, 100}}, "aa 100 180:0"},
      {"a", 600, 100, true, {{1.0, 130}}, "aa 100 200:10 200:10 200:10"},  // pieces of at most 255 ms
      {"a", 100, 100, true, {{0.95, 100}, {1.0, 100}}, "aa 100 100:0"},    // 5 ms joins the segment before
      {"a", 200, 100, true, {{0.5, 120}, {1.0, 110}}, "aa 100 100:20 100:-10"},
      {"a", 200, 100.4, true, {{0.002, 130}, {1.0, 110}}, "aa 100 200:10"},  // under 1 ms: carried on
      {"s", 80, 120, false, {{0.5, 130}, {1.0, 140}}, "s  0 40:0 40:0"},   // unvoiced: no pitch
      {"|t", 60, 99.6, false, {}, "|t 0 60:0"},
      {"a", 120, 100, true, {}, "aa 100 120:0"},                           // no point: one segment
  };
  for (const auto& c : cases) {
    SycPhoRecord r;
    ASSERT_TRUE(EproPhoRecord(c.label, c.duration, c.f0, c.voiced, c.points.data(),
                              static_cast<int>(c.points.size()), &r))
        << c.record;
    EXPECT_EQ(Show(r), c.record);
    // The segment durations must add up to the input duration after integer truncation, including
    // when a long phoneme is cut into several pieces.
    EXPECT_EQ(EproPhoDuration(r), static_cast<int>(c.duration)) << c.record;
  }
}

// The refused cases are the label "xx", a zero or negative duration, and a pitch of 0.4.
TEST(EproPho, IllDefinedPhonemesAreReported) {
  const struct {
    const char* label;
    double duration, f0;
  } cases[] = {{"xx", 100, 100}, {"a", 0, 100}, {"a", 100, 0.4}, {"a", -5, 100}};
  for (const auto& c : cases) {
    // The capture is made inside the loop, so each case's messages are checked on their own.
    TraceCapture trace;
    SycPhoRecord r;
    const EproPoint end{1.0, 100};
    EXPECT_FALSE(EproPhoRecord(c.label, c.duration, c.f0, true, &end, 1, &r));
    EXPECT_NE(trace.Text().find(std::string("not well defined")), std::string::npos) << c.label;
    // The message must quote the label right before the word "duration".
    EXPECT_NE(trace.Text().find(std::string("(MRPA label ") + c.label + " duration"), std::string::npos);
  }
}

}  // namespace

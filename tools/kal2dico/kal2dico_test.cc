/*
 * Tests the converter on a small group file built in memory. TinyGroup writes a header, an index
 * and two diphones' tracks and signals, with offsets counted from the end of the index. The parser
 * tests read it back, then damage it in specific ways and check each failure reason. The
 * dictionary tests run BuildDico and WriteDico and read record fields, block positions and
 * access-table cells with Get32. Other tests cover the cluster-pair fallback, ked's reduced phone
 * set, voicing decisions and the G.711 and decimation helpers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "dico.h"
#include "group.h"
#include "phones.h"
#include "signal.h"

namespace kal {
namespace {

// Appends a float's little-endian bit pattern, the form ParseTrack reads; Be32 below appends a
// big-endian word, the form ParseSignal reads.
void Le32f(std::string* s, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  for (int i = 0; i < 4; ++i) s->push_back(char(u >> (8 * i)));
}
void Be32(std::string* s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s->push_back(char(v >> (8 * i)));
}

// One diphone's track and signal: `frames` marks 160 samples apart and a
// residual of `samples` mu-law bytes.
std::string Body(int frames, int samples, std::string* track_part) {
  // Header values chosen to pass ParseTrack: binary data, byte order 01, breaks present and 17
  // channels.
  std::string t = "EST_File Track\nDataType binary\nNumFrames " + std::to_string(frames) +
                  "\nByteOrder 01\nNumChannels 17\nBreaksPresent true\nEST_Header_End\n";
  for (int i = 0; i < frames; ++i) {
    // Frame i sits at 160 * (i + 1) / 16000 s, so the marks fall at 160, 320, ... and every
    // interval is 160 samples. Then come the word ParseTrack skips, the power and the
    // coefficients.
    Le32f(&t, float(160 * (i + 1)) / 16000.0f);
    Le32f(&t, 1.0f);
    Le32f(&t, 1000.0f);
    for (int k = 0; k < 16; ++k) Le32f(&t, k == 0 ? 0.5f : 0.0f);
  }
  *track_part = t;
  // 24-byte header: data right after it, the sample count, encoding 1, 16000 Hz and one channel.
  std::string s = ".snd";
  Be32(&s, 24);
  Be32(&s, uint32_t(samples));
  Be32(&s, 1);
  Be32(&s, 16000);
  Be32(&s, 1);
  for (int i = 0; i < samples; ++i) s.push_back(char(i % 7 == 0 ? 0x80 : 0xFF));
  return s;
}

// A group file with the diphones pau-s (1000 samples) and s-aa (1300).
std::string TinyGroup() {
  std::string t1, t2;
  std::string s1 = Body(5, 1000, &t1), s2 = Body(7, 1300, &t2);
  std::string data = t1 + s1 + t2 + s2;
  // Offsets count from the start of data, which ParseGroup takes to be the byte after the index.
  size_t o1 = 0, o2 = t1.size(), o3 = t1.size() + s1.size(), o4 = o3 + t2.size();
  return "EST_File index\nDataType ascii\nNumEntries 2\nEST_Header_End\n"
         "pau-s " + std::to_string(o1) + " " + std::to_string(o2) + " 2\n"
         "s-aa " + std::to_string(o3) + " " + std::to_string(o4) + " 3\n" + data;
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

TEST(GroupFile, ParsesIndexTracksAndSignals) {
  GroupFile g;
  std::string err;
  ASSERT_TRUE(ParseGroup(TinyGroup(), &g, &err)) << err;
  ASSERT_EQ(g.diphones.size(), 2u);
  EXPECT_EQ(g.diphones[0].left, "pau");
  EXPECT_EQ(g.diphones[1].right, "aa");
  EXPECT_EQ(g.diphones[1].mid_frame, 3);
  EXPECT_EQ(g.diphones[1].frames.size(), 7u);
  // Frame 1 sits at 320 / 16000 = 0.02 s.
  EXPECT_FLOAT_EQ(g.diphones[1].frames[1].time, 0.02f);
  EXPECT_FLOAT_EQ(g.diphones[1].frames[1].coef[0], 0.5f);
  EXPECT_EQ(g.diphones[1].residual.size(), 1300u);
}

TEST(GroupFile, RejectsDamagedFilesWithAReason) {
  const std::string good = TinyGroup();
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"truncated in the last signal", good.substr(0, good.size() - 10), "s-aa: signal data runs past"},
      {"truncated in the index", good.substr(0, 70), "index ends after"},
      {"no header", "hello\n", "missing \"EST_File index\""},
      {"bad index line", [&] { std::string b = good; b.replace(b.find("pau-s 0"), 7, "pau-s x"); return b; }(),
       "bad index line 1"},
      {"boundary beyond the track", [&] { std::string b = good; b.replace(b.find(" 2\n", b.find("pau-s")), 2, " 9"); return b; }(),
       "pau-s: boundary frame beyond"},
      {"offset beyond the file", [&] { std::string b = good; b.replace(b.find("pau-s 0"), 7, "pau-s 99999999"); return b; }(),
       "pau-s: track offset beyond"},
      {"not mu-law", [&] { std::string b = good; b[b.find(".snd") + 15] = 3; return b; }(), "not mono 8-bit mu-law"},
  };
  for (const Case& c : cases) {
    GroupFile g;
    std::string err;
    EXPECT_FALSE(ParseGroup(c.bytes, &g, &err)) << c.what;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
  }
}

TEST(Dico, RecordsSignalsAndAccessTable) {
  GroupFile g;
  std::string err;
  ASSERT_TRUE(ParseGroup(TinyGroup(), &g, &err)) << err;
  Dico d;
  ASSERT_TRUE(BuildDico(g, -1.0, &d, &err)) << err;
  // BuildDico's single gain puts the loudest sample at -1 dBFS.
  EXPECT_NEAR(20 * std::log10(d.peak / 32767.0), -1.0, 0.01);
  DicoFiles f = WriteDico(d, Coding::kLinear, "tiny", "tiny.seg", "tiny.ana", "tiny.axm");
  ASSERT_EQ(f.seg.size(), 2 * kSegRecordSize);
  EXPECT_EQ(f.ana.size() % kSignalBlock, 0u);
  // pau-s: 1000 samples (+ room after the last mark) = 2000 bytes, blocks 0..3;
  // s-aa starts on the next block.
  EXPECT_EQ(Get32(f.seg, kSegSignalStart), 0u);
  EXPECT_EQ(Get32(f.seg, kSegSignalEnd), 3u);
  const size_t r = kSegRecordSize;
  EXPECT_EQ(Get32(f.seg, r + kSegSignalStart), 4u);
  EXPECT_EQ(Get32(f.seg, r + kSegFirstMark), 0u);
  // The boundary is the mid frame given in the index; 7 frames make the last mark index 6, and the
  // third mark is 3 * 160 = 480.
  EXPECT_EQ(Get32(f.seg, r + kSegBoundaryMark), 3u);
  EXPECT_EQ(Get32(f.seg, r + kSegLastMark), 6u);
  EXPECT_EQ(Get32(f.seg, r + kSegMarks + 8 * 2), 480u);
  EXPECT_EQ(f.seg[r + kSegMarks + 8 * 2 + 4], 0);       // s: unvoiced
  EXPECT_EQ(f.seg[r + kSegMarks + 8 * 4 + 4], 0);       // aa, but evenly spaced marks
  const size_t n = KalPhones().size();
  auto cell = [&](const char* a, const char* b) {
    return (size_t(KalPhoneIndex(a)) * n + size_t(KalPhoneIndex(b))) * 4;
  };
  EXPECT_EQ(f.axm.size(), n * n * 4);
  // Read as one little-endian word, part 0 fills the low half and the unit the high half, so unit
  // 1 reads as 1 << 16.
  EXPECT_EQ(Get32(f.axm, cell("pau", "s")), 1u << 16);  // part 0, unit 1
  EXPECT_EQ(Get32(f.axm, cell("s", "aa")), 2u << 16);
  // The database has no aa-s, so the cell's part is still 0xFFFF.
  EXPECT_EQ(Get32(f.axm, cell("aa", "s")) & 0xFFFF, 0xFFFFu);

  DicoFiles a = WriteDico(d, Coding::kALaw, "tiny", "tiny.seg", "tiny.ana", "tiny.axm");
  // A-law takes one byte a sample, so pau-s fits in 2 blocks.
  EXPECT_EQ(Get32(a.seg, r + kSegSignalStart), 2u);    // one byte a sample
  EXPECT_NE(a.dsc.find("\nCODE_LOIA\n"), std::string::npos);
  Dico half = HalfRate(d);
  EXPECT_EQ(half.rate, 8000);
  // 480 halved gives 240.
  EXPECT_EQ(half.diphones[1].marks[2], 240);
}

TEST(Dico, PlainPairWithoutItsOwnDiphoneGetsTheClusterOne) {
  // s-aa becomes the cluster diphone hh_-_y; the database has no plain hh-y,
  // so that cell points at the cluster diphone too. A plain diphone of its
  // own keeps its cell.
  std::string bytes = TinyGroup();
  bytes.replace(bytes.find("s-aa "), 5, "hh_-_y ");
  GroupFile g;
  std::string err;
  ASSERT_TRUE(ParseGroup(bytes, &g, &err)) << err;
  // Copies of pau-s become unit 3 (s_-_t) and unit 4 (plain s-t).
  g.diphones.push_back(g.diphones[0]);
  g.diphones[2].name = "s_-_t";
  g.diphones[2].left = "s_";
  g.diphones[2].right = "_t";
  g.diphones.push_back(g.diphones[0]);
  g.diphones[3].name = "s-t";
  g.diphones[3].left = "s";
  g.diphones[3].right = "t";
  Dico d;
  ASSERT_TRUE(BuildDico(g, -1.0, &d, &err)) << err;
  DicoFiles f = WriteDico(d, Coding::kLinear, "tiny", "tiny.seg", "tiny.ana", "tiny.axm");
  const size_t n = KalPhones().size();
  auto cell = [&](const char* a, const char* b) {
    return Get32(f.axm, (size_t(KalPhoneIndex(a)) * n + size_t(KalPhoneIndex(b))) * 4);
  };
  EXPECT_EQ(cell("hh_", "_y"), 2u << 16);
  EXPECT_EQ(cell("hh", "y"), 2u << 16);
  // s-t keeps unit 4 even though s_-_t comes first, because plain diphones fill their cells in the
  // first pass.
  EXPECT_EQ(cell("s_", "_t"), 3u << 16);
  EXPECT_EQ(cell("s", "t"), 4u << 16);
  // Only a pair that is plain on both sides gets the fallback; the mixed pair hh-_y stays empty.
  EXPECT_EQ(cell("hh", "_y") & 0xFFFF, 0xFFFFu);
  EXPECT_EQ(KalPlainPhone(KalPhoneIndex("hh_")), KalPhoneIndex("hh"));
  EXPECT_EQ(KalPlainPhone(KalPhoneIndex("pau")), KalPhoneIndex("pau"));
}

// ked: kal's phones and symbols (but er's) less the cluster members it lacks; its
// diphones of the phones left out are skipped and counted, an unknown phone
// still stops the conversion; its descriptor names ked's notice, its phone
// numbers and access table are those of ked's inventory.
TEST(Dico, KedKeepsKalSymbolsAndSkipsItsOwnPhones) {
  const Speaker* ked = FindSpeaker("ked");
  ASSERT_NE(ked, nullptr);
  EXPECT_EQ(FindSpeaker("kdl"), nullptr);
  const PhoneSet& kp = KedPhones();
  // ked has five fewer phones than kal.
  EXPECT_EQ(kp.size() + 5, KalPhones().size());
  for (const KalPhone& k : kp) {
    int i = KalPhoneIndex(k.name);
    ASSERT_GE(i, 0) << k.name;
    EXPECT_STREQ(k.name == std::string("er") ? "eR" : KalPhones()[size_t(i)].symbol, k.symbol) << k.name;
  }
  EXPECT_EQ(PhoneIndex(kp, "hh_"), -1);
  EXPECT_TRUE(LeftOut(*ked, "dx"));
  EXPECT_FALSE(LeftOut(*FindSpeaker("kal"), "dx"));

  std::string bytes = TinyGroup();
  // dx is left out for ked, so ax-dx is skipped and counted.
  bytes.replace(bytes.find("pau-s "), 6, "ax-dx ");
  GroupFile g;
  std::string err;
  ASSERT_TRUE(ParseGroup(bytes, &g, &err)) << err;
  g.diphones.push_back(g.diphones[1]);
  g.diphones[2].name = "t_-_r";
  g.diphones[2].left = "t_";
  g.diphones[2].right = "_r";
  Dico d;
  ASSERT_TRUE(BuildDico(g, *ked, -1.0, &d, &err)) << err;
  EXPECT_EQ(d.left_out, 1u);
  ASSERT_EQ(d.diphones.size(), 2u);
  // ax-dx was skipped, so the copy of s-aa renamed t_-_r is the second kept diphone, unit 2.
  EXPECT_EQ(d.diphones[1].left, PhoneIndex(kp, "t_"));
  DicoFiles f = WriteDico(d, Coding::kLinear, "ked", "ked.seg", "ked.ana", "ked.axm");
  const size_t n = kp.size();
  EXPECT_EQ(f.axm.size(), n * n * 4);
  // The plain pair t-r reaches unit 2 through the cluster fallback.
  EXPECT_EQ(Get32(f.axm, (size_t(PhoneIndex(kp, "t")) * n + size_t(PhoneIndex(kp, "r"))) * 4), 2u << 16);
  EXPECT_NE(f.dsc.find("Acoustic dictionary ked: the ked"), std::string::npos);
  EXPECT_NE(f.dsc.find("COPYING.ked"), std::string::npos);
  EXPECT_EQ(f.dsc.find("COPYING.kal"), std::string::npos);

  // The same file as kal's has an unknown phone.
  Dico k;
  // kal neither leaves out dx nor knows it, so the same file fails.
  EXPECT_FALSE(BuildDico(g, -1.0, &k, &err));
  EXPECT_NE(err.find("ax-dx: unknown phone"), std::string::npos) << err;
  g.diphones[0].name = "ax-zz";
  g.diphones[0].right = "zz";
  // zz is not one of ked's left-out phones, so it is still an error.
  EXPECT_FALSE(BuildDico(g, *ked, -1.0, &k, &err));
  EXPECT_NE(err.find("ax-zz: unknown phone"), std::string::npos) << err;
}

TEST(Dico, VoicingFollowsPhonesAndMarkRegularity) {
  // Irregular marks near 100 Hz: voiced in a voiced phone only.
  std::vector<int32_t> marks = {0, 150, 310, 455, 620, 790, 950};
  auto v = DecideVoicing(marks, 3, false, true, 16000);
  EXPECT_EQ(v, (std::vector<uint16_t>{0, 0, 0, 1, 1, 1, 1}));
  // Evenly spaced marks are an unvoiced stretch even in a vowel.
  std::vector<int32_t> even = {0, 161, 322, 483, 645, 806, 967};
  // Intervals of 161 and 162 stay within one sample, so every interval is steady and every mark
  // stays 0.
  EXPECT_EQ(DecideVoicing(even, 3, true, true, 16000), std::vector<uint16_t>(7, 0));
}

TEST(Signal, G711RoundTripsAndDecimatorRemovesTheUpperBand) {
  for (int s : {0, 1, -1, 100, -100, 1000, -5000, 32767, -32768}) {
    // The allowed error grows with the magnitude, as the coding steps widen.
    EXPECT_NEAR(MuLawDecode(MuLawEncode(int16_t(s))), s, std::abs(s) / 16 + 8) << s;
    EXPECT_NEAR(ALawDecode(ALawEncode(int16_t(s))), s, std::abs(s) / 16 + 16) << s;
  }
  std::vector<float> low(1600), high(1600);
  for (size_t i = 0; i < low.size(); ++i) {
    low[i] = 10000 * std::sin(2 * M_PI * 1000 * double(i) / 16000);
    // 6 kHz lies above the 4 kHz limit of the 8 kHz output.
    high[i] = 10000 * std::sin(2 * M_PI * 6000 * double(i) / 16000);
  }
  auto peak = [](const std::vector<float>& x) {
    float p = 0;
    // Skips 100 samples at each end, where the filter starts and stops.
    for (size_t i = 100; i + 100 < x.size(); ++i) p = std::max(p, std::fabs(x[i]));
    return p;
  };
  EXPECT_NEAR(peak(Decimate2(low)), 10000, 300);
  EXPECT_LT(peak(Decimate2(high)), 100);
}

}  // namespace
}  // namespace kal

// The synthesizer on the kal voice of the build (build*/data): diphones taken
// straight from the .seg records and the .ana signals of the linear, A-law
// and mu-law dictionaries, sent as inline references with their orders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/static_data.h"
#include "kernel/trace_capture_test_util.h"
#include "modules/tds/tds_synth.h"

namespace {

constexpr size_t kRecord = 2112, kStart = 16, kEnd = 20, kFirst = 36, kBoundary = 40, kLast = 44, kMarks = 64;
constexpr size_t kBlock = 512;

std::vector<uint8_t> Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) return {};
  std::vector<uint8_t> b(static_cast<size_t>(f.tellg()));
  f.seekg(0);
  f.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return f ? b : std::vector<uint8_t>{};
}

struct Voice {
  int coding = SYC_CODING_LINEAR;
  std::vector<uint8_t> seg, ana;
  bool Load(const char* name, int c) {
    coding = c;
    const std::string base = std::string(TALIVO_BINARY_DIR) + "/data/" + name;
    seg = Slurp(base + ".seg");
    ana = Slurp(base + ".ana");
    return !seg.empty() && seg.size() % kRecord == 0 && !ana.empty();
  }
  size_t Records() const { return seg.size() / kRecord; }
};

// One diphone of a .seg record: its marks, boundary and the bytes of its
// signal in the .ana.
struct Record {
  std::vector<int32_t> marks;
  int boundary = 0;
  size_t from = 0, bytes = 0;
};

bool ReadRecord(const Voice& v, size_t k, Record* r) {
  const uint8_t* p = v.seg.data() + k * kRecord;
  const uint32_t start = static_cast<uint32_t>(SycGet32(p, kStart)), end = static_cast<uint32_t>(SycGet32(p, kEnd));
  const int first = SycGet32(p, kFirst), last = SycGet32(p, kLast);
  if (end < start || first < 0 || last <= first || last > 255) return false;
  r->boundary = SycGet32(p, kBoundary) - first;
  r->marks.clear();
  for (int i = first; i <= last; ++i) r->marks.push_back(SycGet32(p, kMarks + 8 * static_cast<size_t>(i)));
  r->from = start * kBlock;
  r->bytes = (size_t{end} - start + 1) * kBlock;
  return r->from + r->bytes <= v.ana.size();
}

// The SYC_UAC_FAC of a diphone in reference mode 5 (inline), with one time
// and one pitch factor for every interval.
std::vector<uint8_t> Fac(const Record& r, float t, float p, int cont) {
  const int n = static_cast<int>(r.marks.size()), m = n - 1;
  std::vector<uint8_t> b(static_cast<size_t>(SycUacFacLength(n)), 0);
  b[4] = 5;
  b[5] = static_cast<uint8_t>(cont);
  SycSet16(b.data(), 6, n);
  SycSet16(b.data(), 14, 1);
  for (int k = 0; k < m; ++k) {
    std::memcpy(&b[16 + 4 * static_cast<size_t>(k)], &t, 4);
    std::memcpy(&b[16 + 4 * static_cast<size_t>(m + k)], &p, 4);
  }
  for (int k = 0; k < n; ++k) SycSet32(b.data(), 16 + 8 * static_cast<size_t>(m) + 4 * static_cast<size_t>(k), r.marks[static_cast<size_t>(k)]);
  SycSet16(b.data(), 14 * static_cast<size_t>(n) + 8, r.boundary);
  b[14 * static_cast<size_t>(n) + 10] = 'a';
  b[14 * static_cast<size_t>(n) + 11] = ' ';
  return b;
}

int Collect(void* ctx, uint16_t code, const void* data, int length) {
  auto* out = static_cast<std::vector<int16_t>*>(ctx);
  if (code == SYC_SIG) {
    const size_t at = out->size();
    out->resize(at + static_cast<size_t>(length) / 2);
    std::memcpy(&(*out)[at], data, static_cast<size_t>(length));
  }
  return length;
}

class KalVoice : public ::testing::Test {
 protected:
  void SetUp() override {
    SycStaticDataReset();
    ASSERT_TRUE(SycStaticDataStart(nullptr, nullptr, 0, 0));
    st_.sink = {&out_, Collect};
    st_.win.block = TdsWindowsLocate();
    ASSERT_NE(st_.win.block, nullptr);
    st_.active = true;
    st_.voice.rate = 16000;
    ASSERT_TRUE(lin_.Load("kal", SYC_CODING_LINEAR)) << "the build writes the kal voice to data/";
  }
  void TearDown() override {
    TdsReset(st_);
    SycStaticDataReset();
  }
  // Synthesizes one diphone of a voice as a stretch of its own; its samples.
  std::vector<int16_t> Speak(const Voice& v, const Record& r, float t, float p) {
    out_.clear();
    TdsReset(st_);
    std::vector<uint8_t> ref(8 + r.bytes);
    SycSet16(ref.data(), 0, SYC_REF_INLINE);
    SycSet16(ref.data(), 2, v.coding);
    SycSet32(ref.data(), 4, 16000);
    std::memcpy(ref.data() + 8, v.ana.data() + r.from, r.bytes);
    EXPECT_EQ(TdsRef(st_, ref.data(), static_cast<int>(ref.size())), 0);
    std::vector<uint8_t> fac = Fac(r, t, p, 0);
    SycItem it = SycPayload(SYC_UAC_FAC, fac.data(), static_cast<int>(fac.size()));
    EXPECT_EQ(TdsFac(st_, it), 0);
    EXPECT_EQ(TdsFinish(st_), 0);
    return out_;
  }
  TraceCapture trace_;
  TdsState st_;
  std::vector<int16_t> out_;
  Voice lin_;
};

double Db(double signal, double noise) { return 10.0 * std::log10(signal / (noise > 0 ? noise : 1e-9)); }

// Every 37th diphone of the dictionary (about 50 of them, every phone class).
constexpr size_t kStep = 37;

TEST_F(KalVoice, FactorsOneReproduceEachDiphoneBetweenItsMarks) {
  double worst = 1e9, signal = 0, noise = 0;
  int tested = 0;
  for (size_t k = 0; k < lin_.Records(); k += kStep) {
    Record r;
    ASSERT_TRUE(ReadRecord(lin_, k, &r)) << k;
    if (r.marks.size() < 4) continue;
    SCOPED_TRACE(k);
    const auto s = Speak(lin_, r, 1.0f, 1.0f);
    const int m0 = r.marks.front(), n = static_cast<int>(r.marks.size());
    // One period per interval: the diphone's span, first mark to last.
    ASSERT_EQ(static_cast<int>(s.size()), r.marks.back() - m0);
    // Between the faded first and last periods, the original samples.
    const auto* x = reinterpret_cast<const int16_t*>(lin_.ana.data() + r.from);
    double sig = 0, err = 0;
    for (int i = r.marks[1] - m0; i < r.marks[static_cast<size_t>(n) - 2] - m0; ++i) {
      const double a = x[m0 + i], d = a - s[static_cast<size_t>(i)];
      sig += a * a;
      err += d * d;
    }
    if (sig <= 0) continue;
    ++tested;
    signal += sig;
    noise += err;
    worst = std::min(worst, Db(sig, err));
  }
  std::printf("reproduction of %d kal diphones at factors 1.0: SNR %.1f dB overall, worst diphone %.1f dB\n",
              tested, Db(signal, noise), worst);
  EXPECT_GE(tested, 40);
  // The two half windows of a period add to 1 within a few percent (the
  // in-between lengths are read from the next longer stored window).
  EXPECT_GT(worst, 30.0);
}

TEST_F(KalVoice, ALawAndMuLawVoicesSoundLikeTheLinearOne) {
  struct Case {
    const char* name;
    int coding;
  } cases[] = {{"kala", SYC_CODING_ALAW}, {"kalu", SYC_CODING_MULAW}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Voice coded;
    ASSERT_TRUE(coded.Load(c.name, c.coding));
    ASSERT_EQ(coded.Records(), lin_.Records());
    double signal = 0, noise = 0;
    for (size_t k = 0; k < lin_.Records(); k += kStep) {
      Record a, b;
      ASSERT_TRUE(ReadRecord(lin_, k, &a));
      ASSERT_TRUE(ReadRecord(coded, k, &b));
      ASSERT_EQ(a.marks, b.marks) << k;
      if (a.marks.size() < 2) continue;
      // Slower and higher than recorded: repeated periods and overlaps.
      const auto x = Speak(lin_, a, 1.3f, 1.2f);
      const auto y = Speak(coded, b, 1.3f, 1.2f);
      ASSERT_EQ(x.size(), y.size()) << k;
      for (size_t i = 0; i < x.size(); ++i) {
        const double d = static_cast<double>(x[i]) - y[i];
        signal += static_cast<double>(x[i]) * x[i];
        noise += d * d;
      }
    }
    const double snr = Db(signal, noise);
    std::printf("%s against kal on the same orders: SNR %.1f dB\n", c.name, snr);
    EXPECT_GT(snr, 25.0);
  }
}

}  // namespace

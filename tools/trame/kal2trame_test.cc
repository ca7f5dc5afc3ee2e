// The trame-coded kal voice written by the build: its tables load through
// static data, and every diphone fetched the trame way resembles the same
// diphone of the linear voice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "appl/dico_desc.h"
#include "kernel/static_data.h"
#include "modules/decomp/decomp_load.h"
#include "trame/trame_enc.h"

namespace {

// Tables and voices the build wrote under the binary directory.
const std::string kData = std::string(TALIVO_BINARY_DIR) + "/data";

// An unopenable file reads as an empty vector.
std::vector<uint8_t> Load(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
// Little-endian; no bounds check beyond operator[].
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// Little-endian signed: bytes FE FF give -2.
int16_t Get16(const std::vector<uint8_t>& b, size_t at) { return int16_t(b[at] | b[at + 1] << 8); }

// Static data is started before each test and reset after, so the descriptor loads start clean.
class KalTrame : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SycStaticDataStart(nullptr, nullptr, 0, 0)); }
  void TearDown() override { SycStaticDataReset(); }
};

TEST_F(KalTrame, DiphonesDecodeCloseToTheLinearVoice) {
  DecompEntries e;
  DecompState st;
  std::string why;
  // Locate, load and init must run in this order; DecompInit reports failures through why.
  ASSERT_TRUE(DecompLocate("kalt.dcp", (kData + "/").c_str(), "test", &e));
  ASSERT_TRUE(DecompLoad(&e, &st));
  ASSERT_TRUE(DecompInit(&st, &why)) << why;
  // 512 and 224 match the L and K that DescriptorText writes.
  EXPECT_EQ(st.length, 512);
  EXPECT_EQ(st.coded, 224);

  const auto seg = Load(kData + "/kal.seg"), ana = Load(kData + "/kal.ana");
  const auto pseg = Load(kData + "/kalt.seg"), frames = Load(kData + "/kalt.ana");
  // The linear voice's .seg holds one 2112-byte record per diphone.
  const size_t units = seg.size() / 2112;
  ASSERT_GT(units, 1000u);
  double seg_snr = 0, signal = 0, noise = 0;
  long segments = 0;
  size_t at = 0;
  for (size_t u = 0; u < units; ++u) {
    // Packed record: first frame, end = frame value + last mark, s, h,
    // boundary - 1, frame value, then the intervals.
    ASSERT_LE(at + 16, pseg.size());
    // end is stored signed; its magnitude is used.
    const int32_t first = int32_t(Get32(pseg, at)), end = std::abs(int32_t(Get32(pseg, at + 4)));
    const int h = Get16(pseg, at + 10), fv = Get16(pseg, at + 14);
    // The packed header is 16 bytes, plus 2+2h bytes of intervals when h > 0; h=3 gives 24 bytes.
    at += 16 + (h > 0 ? 2 + 2 * size_t(h) : 0);
    // With end=1000 and fv=256, last is 744, so 745 samples are needed.
    const int32_t last = end - fv;
    std::vector<int16_t> got;
    // Frames are 32 bytes, so this diphone's frames begin at first·32. At least last+1 samples
    // must come back.
    ASSERT_GE(DecompFetchDiphone(&st, frames.data() + size_t(first) * 32, frames.size() - size_t(first) * 32,
                                 first, fv, last, &got),
              last + 1);
    const size_t r = u * 2112;
    // Byte offset of the same diphone's samples in kal.ana, built from the record's fields at 16
    // and 36 and its 8-byte entries from 64.
    const size_t base = size_t(Get32(seg, r + 16)) * 512 + 2 * Get32(seg, r + 64 + 8 * Get32(seg, r + 36));
    // Only whole 256-sample blocks count: 745 samples give blocks at 0 and 256.
    for (int32_t s0 = 0; s0 + 256 <= last + 1; s0 += 256) {
      double es = 0, en = 0;
      for (int32_t i = s0; i < s0 + 256; ++i) {
        double a = Get16(ana, base + 2 * size_t(i)), b = got[size_t(i)];
        es += a * a;
        en += (a - b) * (a - b);
      }
      signal += es;
      noise += en;
      // Blocks with mean square below 100 still add to the overall totals but not to the segmental
      // mean.
      if (es < 256 * 100.0) continue;  // near silence
      // Clamping each block's SNR to [-10, 35] dB keeps single blocks from dominating the mean.
      seg_snr += std::clamp(10 * std::log10(es / std::max(en, 1e-9)), -10.0, 35.0);
      ++segments;
    }
  }
  // Every packed record must be read exactly once.
  EXPECT_EQ(at, pseg.size());
  EXPECT_EQ(st.frames_refused, 0);
  ASSERT_GT(segments, 1000);
  seg_snr /= double(segments);
  const double snr = 10 * std::log10(signal / noise);
  std::printf("kalt: segmental SNR %.2f dB over %ld segments of 256 samples, overall SNR %.2f dB\n", seg_snr,
              segments, snr);
  std::printf("kalt: .ana %zu bytes + .seg %zu bytes against kal %zu + %zu\n", frames.size(), pseg.size(),
              ana.size(), seg.size());
  // Only the segmental SNR is checked; the overall figure is printed.
  EXPECT_GT(seg_snr, 5.0);
  DecompRelease(&e);
}

TEST_F(KalTrame, DescriptorIsACompressedTrameDictionary) {
  // The descriptor goes through the same static-data loader as other dictionaries.
  SycStadFile* rec = SycGetStad(SYC_AREA_INIT, SYC_STAD_COMPILE_ASIS, (kData + "/kalt.dsc").c_str(), {});
  ASSERT_TRUE(SycLoadStad(LoadDicoDesc, nullptr, rec, nullptr));
  const auto* d = SycStaticPtr<DicoDesc>(SYC_AREA_INIT, rec->data);
  EXPECT_EQ(d->coding, 80);
  EXPECT_EQ(d->compression, 1);
  EXPECT_EQ(d->parts, 1);
  EXPECT_STREQ(d->seg[0], "kalt.seg");
  EXPECT_STREQ(d->ana[0], "kalt.ana");
  EXPECT_STREQ(d->axm, "kalt.axm");
  EXPECT_STREQ(d->decomp, "kalt.dcp");
  // The access table: 8-byte entries delimiting the packed records.
  const auto axm = Load(kData + "/kalt.axm"), pseg = Load(kData + "/kalt.seg");
  ASSERT_EQ(axm.size() % 8, 0u);
  int present = 0;
  for (size_t at = 0; at < axm.size(); at += 8) {
    // An entry whose halfword at 6 is 0xFFFF is absent. Otherwise the word at 0 and the halfword
    // at 4 give the record's offset and length.
    if (uint16_t(Get16(axm, at + 6)) == 0xFFFF) continue;
    ++present;
    EXPECT_LE(size_t(Get32(axm, at)) + uint16_t(Get16(axm, at + 4)), pseg.size());
    // 16 is the packed record's fixed header size.
    EXPECT_GE(uint16_t(Get16(axm, at + 4)), 16);
  }
  EXPECT_GT(present, 1000);
}

// The encoder's forward MLT and the decoder's inverse, without
// quantization, give the samples back: two frames a half apart rebuild
// the half they share.
TEST(TrameEncoder, ForwardMltInvertsTheDecodersTransform) {
  const int m = trame::kHalf;
  std::vector<float> x(4 * m);
  // A mix of two sinusoids, 4m samples long, so two half-overlapping windows fit.
  for (size_t i = 0; i < x.size(); ++i) x[i] = float(1000 * std::sin(0.05 * double(i)) + 300 * std::cos(0.31 * double(i)));
  std::vector<double> a(static_cast<size_t>(m)), b(static_cast<size_t>(m));
  trame::ForwardMlt(&x[0], a.data());
  trame::ForwardMlt(&x[size_t(m)], b.data());
  const double pi = 3.14159265358979323846;
  // The decoder's inverse cosine sum, shifted by m/2 in time.
  auto xt = [&](const std::vector<double>& c, int n) {
    double s = 0;
    for (int k = 0; k < m; ++k) s += c[size_t(k)] * std::cos(pi / m * (n + 0.5 + m / 2.0) * (k + 0.5));
    return s;
  };
  auto w = [&](int n) { return std::sin((n + 0.5) * pi / (2 * m)); };
  for (int n = 0; n < m; n += 17) {
    // Sample m+n lies in b's first half (index n) and a's second half (index n+m); windowed
    // overlap-add cancels the aliasing. The factor 2√2 undoes ForwardMlt's 1/(√2·m) scale.
    double y = 2 * std::sqrt(2.0) * (w(n) * xt(b, n) + w(n + m) * xt(a, n + m));
    EXPECT_NEAR(y, x[size_t(m + n)], 1e-6) << n;
  }
}

// The encoder's Huffman codes are complete prefix codes within their
// length limit: the decoder's tree accepts them and decodes every code.
TEST(TrameEncoder, HuffmanCodesAreCompletePrefixCodes) {
  // A skewed set, two symbols, one dominant among ten (its tree would be 9 deep, forcing
  // flattening to fit length 4), and a lone symbol, which gets length 0.
  const std::vector<std::vector<double>> cases = {{5, 1, 1, 3}, {1, 1}, {1000, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {7}};
  for (const auto& counts : cases) {
    auto len = trame::HuffmanLengths(counts, 4);
    auto code = trame::CanonicalCodes(len);
    std::vector<HuffCode> codes;
    for (size_t i = 0; i < len.size(); ++i) {
      EXPECT_LE(len[i], 4);
      codes.push_back({len[i], code[i], int32_t(i)});
    }
    HuffTree tree;
    std::string why;
    ASSERT_TRUE(Mat2Arbre(codes, &tree, &why)) << why;
    for (size_t i = 0; i < len.size(); ++i) {
      std::vector<uint8_t> bits;
      ASSERT_TRUE(CnvCod(code[i], len[i], &bits));
      HuffBits in{bits.data(), int(bits.size()), 0};
      // Each code, decoded alone, must yield its own symbol.
      EXPECT_EQ(HuffDecode(tree.nodes, &in), int32_t(i));
    }
  }
}

}  // namespace

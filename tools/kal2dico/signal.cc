/*
 * Rebuilds diphone waveforms from LPC data and recodes samples. Resynthesize expands each mu-law
 * residual byte with MuLawDecode and feeds it through the all-pole filter of its frame. Decimate2
 * halves the rate with a fixed low-pass table, built once and shared by all calls. ToSample then
 * rounds and clips each value to 16 bits.
 */
#include "signal.h"

#include <algorithm>
#include <cmath>

namespace kal {

int MuLawDecode(uint8_t u) {
  u = uint8_t(~u);
  int t = ((u & 0x0f) << 3) + 0x84;
  // Example: byte 0xFF complements to 0, so t stays 0x84 and the result is 0.
  t <<= (u & 0x70) >> 4;
  return (u & 0x80) ? 0x84 - t : t - 0x84;
}

uint8_t MuLawEncode(int16_t s) {
  int v = s;
  int sign = v < 0 ? 0x80 : 0;
  if (v < 0) v = -v;
  // The clamp keeps v within 15 bits, so the exponent search below stops by bit 7.
  v = std::min(v, 32635) + 0x84;
  int exp = 7;
  for (int mask = 0x4000; (v & mask) == 0 && exp > 0; mask >>= 1) --exp;
  int mant = (v >> (exp + 3)) & 0x0f;
  return uint8_t(~(sign | exp << 4 | mant));
}

uint8_t ALawEncode(int16_t s) {
  int v = s;
  int sign = v >= 0 ? 0x80 : 0;
  // Negative values take magnitude -v-1, so -32768 stays in range.
  if (v < 0) v = -v - 1;
  v = std::min(v, 32767) >> 3;  // 13-bit magnitude
  int code;
  if (v < 32) {
    code = v >> 1;
  } else {
    int exp = 1;
    while (exp < 7 && (v >> (exp + 5)) != 0) ++exp;
    // Example: magnitude 40 gives exp 1 and code 0x14.
    code = exp << 4 | ((v >> exp) & 0x0f);
  }
  return uint8_t((sign | code) ^ 0x55);
}

int ALawDecode(uint8_t a) {
  a ^= 0x55;
  int exp = (a & 0x70) >> 4;
  int mant = a & 0x0f;
  int t = exp == 0 ? (mant << 4) + 8 : ((mant << 4) + 0x108) << (exp - 1);
  // In A-law a set top bit means positive, the reverse of mu-law.
  return (a & 0x80) ? t : -t;
}

std::vector<float> Resynthesize(const GroupDiphone& d) {
  const size_t n = d.residual.size();
  std::vector<float> out(n);
  double hist[kLpcOrder] = {};  // s[n-1] .. s[n-16]
  size_t frame = 0;
  for (size_t i = 0; i < n; ++i) {
    // The frame whose period holds sample i: the first whose time is at or
    // after the sample; the last frame runs to the end.
    while (frame + 1 < d.frames.size() &&
           double(i) >= double(d.frames[frame].time) * d.sample_rate)
      ++frame;
    const float* a = d.frames[frame].coef;
    double s = MuLawDecode(d.residual[i]);
    for (int k = 0; k < kLpcOrder; ++k) s += a[k] * hist[k];
    // The history shifts after use, so hist[0] is always the previous output.
    for (int k = kLpcOrder - 1; k > 0; --k) hist[k] = hist[k - 1];
    hist[0] = s;
    out[i] = float(s);
  }
  return out;
}

std::vector<float> Decimate2(const std::vector<float>& in) {
  // 95-tap low-pass, Blackman window, cut at 0.23 of the input rate.
  constexpr int kTaps = 95;
  constexpr int kHalf = kTaps / 2;
  constexpr double kCut = 0.23;
  static const std::vector<double> h = [] {
    std::vector<double> c(kTaps);
    double sum = 0;
    for (int i = 0; i < kTaps; ++i) {
      int m = i - kHalf;
      double sinc = m == 0 ? 2 * kCut : std::sin(2 * M_PI * kCut * m) / (M_PI * m);
      double w = 0.42 - 0.5 * std::cos(2 * M_PI * i / (kTaps - 1)) +
                 0.08 * std::cos(4 * M_PI * i / (kTaps - 1));
      c[size_t(i)] = sinc * w;
      sum += c[size_t(i)];
    }
    // Normalising to unit sum gives the filter unity gain at DC.
    for (double& v : c) v /= sum;
    return c;
  }();
  // Odd lengths round up: 5 inputs give 3 outputs, centred on 0, 2 and 4.
  std::vector<float> out((in.size() + 1) / 2);
  const long n = long(in.size());
  for (size_t o = 0; o < out.size(); ++o) {
    long centre = long(o) * 2;
    double acc = 0;
    for (int k = 0; k < kTaps; ++k) {
      long j = centre + k - kHalf;
      if (j >= 0 && j < n) acc += h[size_t(k)] * in[size_t(j)];
    }
    out[o] = float(acc);
  }
  return out;
}

int16_t ToSample(float v) {
  float r = std::round(v);
  // Clamping before narrowing keeps out-of-range values from an undefined conversion.
  return int16_t(std::clamp(r, -32768.0f, 32767.0f));
}

}  // namespace kal

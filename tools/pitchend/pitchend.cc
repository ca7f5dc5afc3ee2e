// Autocorrelation pitch tracking and the end trend.
#include "pitchend/pitchend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pitchend {

// Frames are 40 ms every 10 ms, and lags lo..hi span 400 down to 60 Hz; at 16000 Hz that is win
// 640, hop 160 and lags 40 to 266. A frame reads win + hi samples because the lagged copy runs hi
// past the window, so a shorter signal gives no frames.
std::vector<Frame> Track(const std::vector<int16_t>& s, int rate) {
  std::vector<Frame> out;
  const int win = rate * 40 / 1000, hop = rate / 100;
  const int lo = rate / 400, hi = rate / 60;
  if (static_cast<int>(s.size()) < win + hi) return out;
  double mean = 0;
  // mean is the average squared sample of the whole signal, compared with each frame's own average
  // square e0 / win.
  for (int16_t v : s) mean += static_cast<double>(v) * v;
  mean /= static_cast<double>(s.size());
  for (size_t at = 0; at + static_cast<size_t>(win + hi) <= s.size(); at += static_cast<size_t>(hop)) {
    const int16_t* x = s.data() + at;
    double e0 = 0;
    for (int i = 0; i < win; ++i) e0 += static_cast<double>(x[i]) * x[i];
    // The time is the window centre: at 16000 Hz the frame at sample 160 sits at (160 + 320) /
    // 16000 = 0.03 s.
    Frame f{(static_cast<double>(at) + win / 2.0) / rate, 0};
    if (e0 / win > mean / 10) {
      double best = 0;
      int lag = 0;
      for (int k = lo; k <= hi; ++k) {
        double c = 0, ek = 0;
        for (int i = 0; i < win; ++i) {
          c += static_cast<double>(x[i]) * x[i + k];
          ek += static_cast<double>(x[i + k]) * x[i + k];
        }
        // Normalised correlation of the window with its lagged copy; the 1e-9 keeps a silent
        // lagged stretch from dividing by zero.
        const double r = c / std::sqrt(e0 * ek + 1e-9);
        if (r > best) best = r, lag = k;
      }
      // The lag of the best peak gives the pitch, e.g. lag 160 at 16000 Hz is 100 Hz; otherwise
      // pitch stays 0.
      if (best > 0.6) f.pitch = static_cast<double>(rate) / lag;
    }
    out.push_back(f);
  }
  return out;
}

// The first pass finds the time of the last voiced frame; the window keeps the voiced frames no
// more than span seconds before it.
bool EndTrend(const std::vector<Frame>& frames, double span, double* start, double* end) {
  double last = -1;
  for (const Frame& f : frames)
    if (f.pitch > 0) last = f.time;
  if (last < 0) return false;
  std::vector<Frame> window;
  for (const Frame& f : frames)
    if (f.pitch > 0 && f.time >= last - span) window.push_back(f);
  if (window.empty()) return false;
  // Frames more than 12% away from the window's median pitch are tracker
  // slips or transitions that keep a unit's own pitch: left out.
  std::vector<double> p;
  for (const Frame& f : window) p.push_back(f.pitch);
  std::nth_element(p.begin(), p.begin() + static_cast<long>(p.size() / 2), p.end());
  const double median = p[p.size() / 2];
  double n = 0, st = 0, sp = 0, stt = 0, stp = 0, first = last;
  for (const Frame& f : window) {
    if (std::fabs(f.pitch - median) > 0.12 * median) continue;
    n += 1, st += f.time, sp += f.pitch, stt += f.time * f.time, stp += f.time * f.pitch;
    first = std::min(first, f.time);
  }
  if (n < 5) return false;
  // Least-squares slope and intercept at time 0; the line is read at the earliest kept frame and
  // at the last voiced frame, even when the median test dropped that frame.
  const double slope = (n * stp - st * sp) / (n * stt - st * st);
  const double mid = sp / n - slope * st / n;
  *start = mid + slope * first;
  *end = mid + slope * last;
  return true;
}

bool ReadWav(const std::vector<uint8_t>& b, std::vector<int16_t>* samples, int* rate, std::string* error) {
  auto u32 = [&](size_t at) { uint32_t v; std::memcpy(&v, b.data() + at, 4); return v; };
  auto u16 = [&](size_t at) { uint16_t v; std::memcpy(&v, b.data() + at, 2); return v; };
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    *error = "not a WAV file";
    return false;
  }
  bool format = false;
  // Chunks are a 4-byte id and size, then a body padded to an even length. The walk stops at a
  // chunk claiming more bytes than remain, and a data chunk counts only after a valid fmt chunk.
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = u32(at + 4);
    const size_t body = at + 8;
    if (size > b.size() - body) break;
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && size >= 16) {
      if (u16(body) != 1 || u16(body + 2) != 1 || u16(body + 14) != 16) {
        *error = "not 16-bit PCM mono";
        return false;
      }
      *rate = static_cast<int>(u32(body + 4));
      format = *rate > 0;
    } else if (std::memcmp(b.data() + at, "data", 4) == 0 && format) {
      samples->resize(size / 2);
      std::memcpy(samples->data(), b.data() + body, samples->size() * 2);
      return true;
    }
    at = body + size + (size & 1);
  }
  *error = "no format or data chunk";
  return false;
}

}  // namespace pitchend

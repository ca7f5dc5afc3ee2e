// Segments of a phoneme record.
#include "modules/epro/epro_pho.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernel/trace.h"
#include "modules/epro/epro_labels.h"

namespace {

int Round(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// Segments under construction: real durations, whole-Hz changes.
struct Segments {
  int n = 0;
  double dur[SYC_PHO_MAX_POINTS] = {};
  int change[SYC_PHO_MAX_POINTS] = {};

  void Overflow(int line) const {
    SycTraceWhere(nullptr, kEproOutputSource, line);
    SycTrace(SYC_TRACE_ATTENTION, "%s (line %d): duration overflow - MAX_SEGMENT too low?\n", kEproOutputSource,
             line);
  }
  // Stores a segment of d ms and the given change in k pieces; returns the
  // change stored.
  int Store(double d, int delta, bool pause) {
    int k = pause ? 1 : static_cast<int>(d / 256) + 1;
    if (n + k > SYC_PHO_MAX_POINTS) {
      Overflow(__LINE__);
      k = 1;
      if (n == SYC_PHO_MAX_POINTS) {  // no room left: the last segment takes it
        dur[n - 1] += d;
        change[n - 1] += delta;
        return delta;
      }
    }
    for (int i = 0; i < k; ++i) {
      dur[n] = d / k;
      change[n] = delta / k;
      ++n;
    }
    return delta / k * k;
  }
};

}  // namespace

bool EproPhoRecord(const char* label, double duration, double f0, bool voiced, const EproPoint* points,
                   int n_points, SycPhoRecord* rec) {
  const char* code = EproPhoneCode(label);
  const int f0_whole = Round(f0);
  if (!code || !(duration > 0) || f0_whole <= 0) {
    SycTraceWhere(nullptr, kEproOutputSource, __LINE__);
    SycTrace(SYC_TRACE_ATTENTION, "%s (line %d): phoneme (MRPA label %s duration %f f0 %f) not well defined\n",
             kEproOutputSource, __LINE__, label, duration, f0);
    return false;
  }
  const bool pause = code[1] == ' ' && (code[0] == '#' || code[0] == '^');
  Segments s;
  double assigned = 0;
  double pitch = f0;  // pitch reached by the stored segments
  for (int k = 0; k < n_points && k < 3; ++k) {
    const double d = points[k].pos * duration - assigned;
    const int delta = voiced ? Round(points[k].f - pitch) : 0;
    if (std::floor(d) < 1) continue;  // time and change go to the next one
    if (d < 9 && (delta == 0 || std::floor(d) * points[k].f < 2000)) {
      // Too short to be heard on its own (fewer than two pitch periods).
      if (s.n > 0) {
        s.dur[s.n - 1] += d;
        assigned += d;
      }
      continue;
    }
    pitch += s.Store(d, delta, pause);
    assigned += d;
  }
  const double rest = duration - assigned;
  if (std::floor(rest) != 0 || s.n == 0) {
    const double end = n_points > 0 ? points[std::min(n_points, 3) - 1].f : f0;
    s.Store(rest, voiced ? Round(end - pitch) : 0, pause);
  }
  std::memset(rec, 0, sizeof *rec);
  rec->phoneme[0] = code[0];
  rec->phoneme[1] = code[1];
  rec->p0 = static_cast<int16_t>(voiced ? f0_whole : 0);
  int n = 0;
  for (int k = 0; k < s.n; ++k) {
    const int ms = static_cast<int>(std::floor(s.dur[k]));
    if (ms < 1) continue;
    rec->point[n].duration = static_cast<uint8_t>(std::min(ms, 255));
    rec->point[n].pitch = static_cast<int8_t>(std::clamp(s.change[k], -128, 127));
    ++n;
  }
  rec->n = static_cast<int16_t>(n);
  return n > 0;
}

int EproPhoDuration(const SycPhoRecord& rec) {
  int sum = 0;
  for (int k = 0; k < rec.n && k < SYC_PHO_MAX_POINTS; ++k) sum += rec.point[k].duration;
  return sum;
}

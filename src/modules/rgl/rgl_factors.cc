// Voice parameters (duration factors and pitch map from the dictionary's and
// the voice's values) and the current factors a task applies.
#include <algorithm>

#include "kernel/trace.h"
#include "modules/rgl/rgl_state.h"

namespace rgl {

namespace {

// Range for every duration factor and pitch slope: a voice value outside it is replaced by 1.0 on
// reset, and a product is clamped to it.
constexpr double kMin = 0.1, kMax = 5.0;

bool Outside(double x) { return x < kMin || x > kMax; }

// The line through two points; false when they share their abscissa.
bool Line(double x0, double y0, double x1, double y1, double* slope, double* icpt) {
  // Example: the points (100, 80) and (200, 120) give a slope of 0.4 and an intercept of 40.
  if (x1 == x0) return false;
  *slope = (y1 - y0) / (x1 - x0);
  *icpt = y0 - *slope * x0;
  return true;
}

}  // namespace

double PitchMap::Apply(double f) const {
  // kind < 0 leaves F0 as it is; kind 0 uses the upper line alone; a positive kind is the break
  // frequency in Hz, so with kind 120 an F0 of 100 takes the lower line.
  if (kind < 0) return f;
  if (kind > 0 && f <= kind) return low_slope * f + low_icpt;
  return up_slope * f + up_icpt;
}

void VoiceParameters(const Dico& d, const int32_t pitch[3], const int32_t speed[2], VoiceSlot* out) {
  // Durations: the voice's speeds are for phones and for silences.
  const double dspeed = d.speed > 0 ? d.speed : 100;
  // A factor is the dictionary's speed over the voice's speed: 100 / 125 gives 0.8. A missing
  // phone speed takes the silence factor; a missing silence speed gives 1.0.
  const int phone = speed[0], silence = speed[1];
  if (silence > 0) {
    out->silence_factor = dspeed / silence;
    out->phone_factor = phone > 0 ? dspeed / phone : out->silence_factor;
  } else {
    out->phone_factor = phone > 0 ? dspeed / phone : 1.0;
    out->silence_factor = 1.0;
  }
  // Pitch map: the voice's minimum, medium and maximum pitch.
  const int vmin = pitch[0], vmed = pitch[1], vmax = pitch[2];
  PitchMap m;
  // Only a medium pitch scales proportionally (dictionary 100 Hz, voice 120 gives 1.2*F0). Only a
  // minimum and a maximum give one line through both points. All three give two lines meeting at
  // the dictionary's medium pitch.
  if (vmed > 0 && vmin <= 0 && vmax <= 0) {
    if (d.pitch_med > 0) {
      m.kind = 0;
      m.up_slope = static_cast<double>(vmed) / d.pitch_med;
      m.up_icpt = 0.0;
    }
  } else if (vmed <= 0 && vmin > 0 && vmax > 0) {
    if (Line(d.pitch_min, vmin, d.pitch_max, vmax, &m.up_slope, &m.up_icpt)) m.kind = 0;
  } else if (vmed > 0 && vmin > 0 && vmax > 0) {
    if (d.pitch_med > 0 && Line(d.pitch_med, vmed, d.pitch_max, vmax, &m.up_slope, &m.up_icpt) &&
        Line(d.pitch_min, vmin, d.pitch_med, vmed, &m.low_slope, &m.low_icpt))
      m.kind = d.pitch_med;
  }
  // Any other combination, or a failed line, falls back to the whole identity map, discarding
  // slopes a partial Line call may have written.
  if (m.kind < 0) m = PitchMap{};
  out->map = m;
}

void ResetDurations(const VoiceSlot* voice, bool mods, Factors* f) {
  f->phone = f->silence = 1.0;
  // Without a voice, or with modifications off, both factors stay 1.0.
  if (voice && mods) {
    f->phone = Outside(voice->phone_factor) ? 1.0 : voice->phone_factor;
    f->silence = Outside(voice->silence_factor) ? 1.0 : voice->silence_factor;
  }
}

void MultiplyDurations(double x, Factors* f) {
  // A non-positive x only clamps: 0.8 * 2 gives 1.6, while 0.8 * 10 gives 8 and is clamped to 5.0.
  if (x > 0) {
    f->phone *= x;
    f->silence *= x;
  }
  f->phone = std::clamp(f->phone, kMin, kMax);
  f->silence = std::clamp(f->silence, kMin, kMax);
}

void ResetPitch(const VoiceSlot* voice, bool mods, Factors* f) {
  f->map = PitchMap{};
  if (voice && mods) {
    f->map = voice->map;
    // Only the slopes are checked; the intercepts are kept as they are.
    if (Outside(f->map.up_slope)) f->map.up_slope = 1.0;
    if (Outside(f->map.low_slope)) f->map.low_slope = 1.0;
  }
}

void MultiplyPitch(double x, Factors* f) {
  PitchMap& m = f->map;
  if (x > 0) {
    // An identity map becomes x*F0. Otherwise both lines are scaled, which scales the mapped pitch
    // by x. Only a single-line map is then clamped, and its intercept is dropped when that
    // happens.
    if (m.kind < 0) {
      m = PitchMap{};
      m.kind = 0;
      m.up_slope = x;
    } else {
      m.up_slope *= x;
      m.up_icpt *= x;
      m.low_slope *= x;
      m.low_icpt *= x;
    }
  }
  if (m.kind == 0 && Outside(m.up_slope)) {
    m.up_slope = std::clamp(m.up_slope, kMin, kMax);
    m.up_icpt = 0.0;
  }
}

void TraceFactors(const Factors& f) {
  if (SycTraceLevel() < 4) return;
  const PitchMap& m = f.map;
  SycTrace(SYC_TRACE_PLAIN, "\n\tPitch= ");
  if (m.kind < 0)
    SycTrace(SYC_TRACE_PLAIN, "F0\n");
  else if (m.kind == 0)
    SycTrace(SYC_TRACE_PLAIN, "%.3G*F0 + %.3G\n", m.up_slope, m.up_icpt);
  else
    SycTrace(SYC_TRACE_PLAIN, "%.3G*F0 + %.3G > %d Hz < %.3G*F0 + %.3G\n", m.up_slope, m.up_icpt, m.kind,
             m.low_slope, m.low_icpt);
  SycTrace(SYC_TRACE_PLAIN, "Duree Phoneme= %.3G*d\n", f.phone);
  SycTrace(SYC_TRACE_PLAIN, "Duree Silence= %.3G*d\n", f.silence);
}

}  // namespace rgl

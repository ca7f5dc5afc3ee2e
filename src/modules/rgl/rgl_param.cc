// Parameters: pitch and duration changes from SYC_PARAM items (for what
// follows) and from SYC_INT_PARAM interrupts (persistent).
#include <climits>

#include "kernel/trace.h"
#include "modules/rgl/rgl_task.h"

namespace rgl {

namespace {

const VoiceSlot* Slot(const State& st) {
  const int v = st.voices.current;
  return v >= 0 && v < MAX_SYC_VOX && st.active ? &Modules().slots[v] : nullptr;
}

int32_t Percent(double x) { return static_cast<int32_t>(x * 100 + (x >= 0 ? 0.5 : -0.5)); }

// The map (or durations) of the voice, with the persistent factor when it
// is not 1.0.
void ResetPitchPersistent(State& st) {
  ResetPitch(Slot(st), st.mods, &st.f);
  if (st.persist_pitch != 1.0) MultiplyPitch(st.persist_pitch, &st.f);
}
void ResetDurPersistent(State& st) {
  ResetDurations(Slot(st), st.mods, &st.f);
  if (st.persist_dur != 1.0) MultiplyDurations(st.persist_dur, &st.f);
  else MultiplyDurations(0, &st.f);
}

// A duration factor x (not positive: reset) on the reset durations.
double Durations(State& st, double x, bool persistent) {
  if (persistent) st.persist_dur = x > 0 ? x : 1.0;
  if (x > 0) {
    ResetDurations(Slot(st), st.mods, &st.f);
    MultiplyDurations(x, &st.f);
  } else {
    ResetDurPersistent(st);
  }
  return x > 0 ? x : (persistent ? 1.0 : st.persist_dur);
}

double Pitch(State& st, double x, bool persistent) {
  if (persistent) st.persist_pitch = x > 0 ? x : 1.0;
  if (x > 0) {
    ResetPitch(Slot(st), st.mods, &st.f);
    MultiplyPitch(x, &st.f);
  } else {
    ResetPitchPersistent(st);
  }
  return x > 0 ? x : (persistent ? 1.0 : st.persist_pitch);
}

double Limited(double x) { return x < 0.1 ? 0.1 : x > 5.0 ? 5.0 : x; }

}  // namespace

void ResetFactors(State& st) {
  ResetDurPersistent(st);
  ResetPitchPersistent(st);
  TraceFactors(st.f);
}

int32_t ApplyParam(State& st, int param, int v, bool persistent) {
  int32_t note;
  switch (param) {
    case MOD_PITCH:
      SycTrace(SYC_TRACE_PLAIN, "pitch modifie %d \n", v);
      note = Percent(Pitch(st, v != 0 ? (v + 100) * 0.01 : 0, persistent));
      break;
    case MOD_DUREE:
      SycTrace(SYC_TRACE_PLAIN, "duree modifiee %d \n", v);
      note = Percent(Limited(Durations(st, v != 0 ? (v + 100) * 0.01 : 0, persistent)));
      break;
    case 13:
      SycTrace(SYC_TRACE_PLAIN,
               "SAP_NO_MOD_IN_REG: a partir de maintenant, le regulateur ne traite plus les modifs de pitch et "
               "de duree du vox.dsc\n");
      st.mods = false;
      ResetDurPersistent(st);
      ResetPitchPersistent(st);
      note = Percent(st.persist_pitch);
      break;
    case 16:
      SycTrace(SYC_TRACE_PLAIN, "set duree %d \n", v);
      note = Percent(Limited(Durations(st, v * 0.01, persistent)));
      break;
    case 17:
      SycTrace(SYC_TRACE_PLAIN, "set vitesse %d \n", v);
      // A speed of 0 or less cannot give a duration: the durations reset.
      note = static_cast<int32_t>(Limited(Durations(st, v > 0 ? 100.0 / v : 0, persistent)) * 10000 + 0.5);
      break;
    case 18:
      SycTrace(SYC_TRACE_PLAIN, "set pitch %d \n", v);
      note = Percent(Pitch(st, v * 0.01, persistent));
      break;
    default:
      return INT32_MIN;
  }
  TraceFactors(st.f);
  return note;
}

}  // namespace rgl

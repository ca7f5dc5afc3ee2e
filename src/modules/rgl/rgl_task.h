// The state of one regulator task and the operations of its processing
// loop.
#pragma once

#include <deque>
#include <vector>

#include "modules/rgl/rgl_state.h"

namespace rgl {

// The speech signal of a part as the task reaches it.
struct PartSignal {
  const uint8_t* bytes = nullptr;  // loaded in the execution area
  uint32_t size = 0;
  FILE* file = nullptr;            // kept open on disk
};

struct State {
  SycTask* task = nullptr;
  SycVoiceMarks voices;
  bool active = false;
  const Dico* dico = nullptr;
  SegSource seg[DICO_MAX_PARTS];
  PartSignal ana[DICO_MAX_PARTS];
  // The pending unit.
  bool has_ref = false;
  SycUacId ref{};
  Phone phones[kMaxPhones];
  int count = 0;
  // The last diphone written so far is held until its right half is known.
  bool has_carry = false;
  bool carry_unit_end = false;  // it is the last diphone of its unit
  Diphone carry;
  int64_t pending_silence = 0;  // samples
  // A voice change closed a stretch inside a phrase: the silent halves the
  // unit matcher puts on either side of the change are left out, so that
  // one voice's last phone runs into the other's first.
  bool joined = false;
  bool inline_prev = false;
  std::deque<SycItem> ring;
  Factors f;
  double persist_pitch = 1.0, persist_dur = 1.0;
  bool mods = true;
  int error = 0;                // the end value of the last error
  std::vector<SycItem> out;     // items to put, in order
};

// rgl_voice.cc
int Load(const int* marks, int argc, char** argv, void*);
void Release(int);
bool SwitchVoice(State& st, int v);
// Reapplies the voice's factors and the persistent ones.
void ResetFactors(State& st);

// rgl_unit.cc
void Emit(State& st, SycItem it);
void Fail(State& st, int value);
// Stores a phone; false after an error.
bool AddPhone(State& st, const SycItem& it);
// A new unit reference (the payload of SYC_UAC_ID).
void NewUnit(State& st, const SycItem& it);
// Closes the pending unit. With `final` the stretch ends there; sil is the
// closing silence in samples, or -1.
void CloseUnit(State& st, bool final, int64_t sil);
// Writes the pending silence beyond `keep` samples.
void WriteSilence(State& st, int64_t keep);
void EmptyRing(State& st);
void ClearUnit(State& st);
int64_t SilenceSamples(const State& st, int32_t ms);

// rgl.cc: one input item; 0, 1 (then SykFlushed) or 2 (then SykEnd with *end).
int Handle(State& st, SycItem it, int* end);

// rgl_param.cc: a parameter (sub-kind, value); persistent for SYC_INT_PARAM.
// Returns the notified value, or INT32_MIN when the parameter is not one of
// the regulator's.
int32_t ApplyParam(State& st, int param, int value, bool persistent);

}  // namespace rgl

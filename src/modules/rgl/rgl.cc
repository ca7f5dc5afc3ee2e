// The regulator's entries: task initialisation, the processing loop, the
// interrupts, and the handling of each input item.
#include "modules/rgl/rgl.h"

#include <climits>
#include <cstring>

#include "appl/voice.h"
#include "kernel/master.h"
#include "kernel/module.h"
#include "kernel/stream.h"
#include "kernel/syk.h"
#include "kernel/trace.h"
#include "modules/rgl/rgl_task.h"

namespace rgl {

namespace {

State* Own(SycTask* t) { return SycState<State>(t); }

// Sends the parameter and the value actually applied as a three-word SYC_MSG_NOTIF message (param,
// value, 0); nothing is sent while no task is bound.
void Notify(State& st, int param, int32_t value) {
  const int32_t data[3] = {param, value, 0};
  if (st.task) SykTaskMessage(st.task, SYC_MSG_NOTIF, data, sizeof data);
}

// Delayed items with a negative length are handed to SycDrop and never emitted; the ring is then
// emptied. Close and every clear or reset interrupt go through here.
void DropRing(State& st) {
  for (SycItem& it : st.ring)
    if (it.length < 0 && st.task) SycDrop(st.task, &it);
  st.ring.clear();
}

// The ring is first in, first out and holds at most kRingSize items: when it is full, the oldest
// is emitted before the new one is queued, so delayed items keep their order.
void Delay(State& st, SycItem it) {
  if (st.ring.size() >= static_cast<size_t>(kRingSize)) {
    Emit(st, st.ring.front());
    st.ring.pop_front();
  }
  st.ring.push_back(it);
}

// While a unit reference, a positive count or a carry is held, segment marks below SYC_SGM_GRS and
// unknown items go to the delay ring instead of straight out.
bool Pending(const State& st) { return st.has_ref || st.count > 0 || st.has_carry; }

// Returns 1 once the state is open and the standard voice (or -1 when the modules have no voice)
// is set; if the voice cannot be set, the state is closed again and 0 is returned.
int Init(SycTask* t, const int* marks, int, char**, void*) {
  State* st = SycOpenState<State>(t);
  if (!st) {
    SYC_REPORT(SYC_TRACE_PERTE, t, "manque de memoire pour donnees item\n");
    return 0;
  }
  st->task = t;
  st->voices.Init(marks);
  const int standard = st->voices.standard;
  if (!SwitchVoice(*st, Modules().voices.no_voice() ? -1 : standard)) {
    SYC_REPORT(SYC_TRACE_INTERVENTION, t, "Impossible de parametrer la voix standard #%i.\n", standard + 1);
    SycCloseState<State>(t);
    return 0;
  }
  return 1;
}

// A failed SycPut is reported, and the remaining items are still written; the queue is always
// emptied afterwards.
void Flush(State& st) {
  for (SycItem& it : st.out) {
    if (st.task && SycPut(st.task, &it) < 0) SYC_REPORT(SYC_TRACE_ATTENTION, st.task, "erreur d'ecriture d'item.\n");
  }
  st.out.clear();
}

}  // namespace

// Handles one input item (a kernel block when it has a payload). Returns
// what the loop does after the output is written: 0 nothing, 1 SykFlushed,
// 2 SykEnd with *end.
int Handle(State& st, SycItem it, int* end) {
  // With no active voice or no dictionary, phones, unit ids and UAC codes fall through to the
  // final Emit unchanged.
  const bool idle = !st.active || !st.dico;
  switch (it.code) {
    case SYC_PHO:
      if (idle) break;
      AddPhone(st, it);
      if (st.task) SycDrop(st.task, &it);
      return 0;
    case SYC_UAC_ID:
      if (idle) break;
      // A unit id payload under 4 bytes ends the task with kErrorEnd; the item is dropped whether
      // it was used or not.
      if (SycPayloadSize(it) < 4) {
        SYC_REPORT(SYC_TRACE_ATTENTION, st.task, "reception d'uac_id de longueur incorrecte (%d)\n", 0);
        Fail(st, kErrorEnd);
      } else {
        NewUnit(st, it);
      }
      if (st.task) SycDrop(st.task, &it);
      return 0;
    case SYC_SIL: {
      if (idle) {
        Emit(st, it);
        return 1;
      }
      // The silence value is turned into samples, which close the current unit; the silence is
      // then written with the dictionary's per-100 ms amount.
      const int64_t g = SilenceSamples(st, static_cast<int32_t>(it.value));
      CloseUnit(st, true, g);
      WriteSilence(st, st.dico ? st.dico->per100ms : 0);
      return 0;
    }
    case SYC_C_UAC:
      if (idle) break;
      // Only the value 3 is accepted; any other value ends the task with kErrorEnd, and the item
      // is consumed.
      if (it.value != 3) {
        SYC_REPORT(SYC_TRACE_PERTE, st.task, "Code d'UAC incorrect: desaccord Apparieur-Regulateur.\n");
        Fail(st, kErrorEnd);
      }
      return 0;
    case SYC_VOX:
      if (!idle) {
        // Units still open here mean the change falls inside a phrase
        // (a pause or a phrase end would have closed them).
        st.joined = st.has_ref || st.has_carry;
        CloseUnit(st, true, -1);
        WriteSilence(st, st.dico->per100ms);
      }
      Emit(st, it);
      if (!SwitchVoice(st, static_cast<int>(it.value))) {
        SYC_REPORT(SYC_TRACE_PERTE, st.task, "perte complete de voix. on se tait!\n");
        Fail(st, kErrorEnd);
      }
      return 0;
    // Lower segment marks need no flush. Marks from SYC_SGM_GRS up close the unit, write a silence
    // and ask for SykFlushed.
    case SYC_SGM:
      if (SycSubkind(it) < SYC_SGM_GRS) {
        if (!idle && Pending(st)) Delay(st, it);
        else Emit(st, it);
        return 0;
      }
      if (!idle) {
        CloseUnit(st, true, -1);
        WriteSilence(st, st.dico->per100ms);
      }
      Emit(st, it);
      return 1;
    case SYC_FLUSH:
    case SYC_NIP:
      if (!idle) {
        CloseUnit(st, true, -1);
        WriteSilence(st, 0);
      }
      Emit(st, it);
      return 1;
    // The end item is not emitted; its value, ORed with the error state, becomes the SykEnd code.
    case SYC_FIN:
      if (!idle) {
        CloseUnit(st, true, -1);
        WriteSilence(st, 0);
      }
      *end = static_cast<int>(it.value) | st.error;
      return 2;
    case SYC_PARAM: {
      const int32_t note = ApplyParam(st, SycSubkind(it), SycNumber(it), false);
      // INT32_MIN marks an unknown parameter: the item then passes on unchanged. A known one is
      // applied for what follows, notified, and consumed.
      if (note == INT32_MIN) break;
      Notify(st, SycSubkind(it), note);
      return 0;
    }
    default:
      if (!idle && Pending(st)) {
        Delay(st, it);
        return 0;
      }
      break;
  }
  Emit(st, it);
  return 0;
}

namespace {

int Go(SycTask* t) {
  // Each step reads one item, clears the error, handles it, writes the queued output and only then
  // signals a flush or the end, so the output goes out ahead of the signal.
  return SykLoopWith(t, Own(t), kErrorEnd, [t](State& st) {
    SycItem it;
    if (!SykNextKept(t, &it)) return;
    st.error = 0;
    int end = 0;
    const int after = Handle(st, it, &end);
    Flush(st);
    if (after == 1) SykFlushed(t);
    if (after == 2) SykEnd(t, end);
  });
}

// Ring items and unwritten output items with a negative length are dropped before the state
// closes.
void Close(SycTask* t) {
  State* st = Own(t);
  if (!st) return;
  DropRing(*st);
  for (SycItem& it : st->out)
    if (it.length < 0) SycDrop(t, &it);
  SycCloseState<State>(t);
}

int Interrupt(SycTask* t, int code, void* data) {
  State* st = Own(t);
  if (SycTraceLevel() > 7)
    SycTrace(SYC_TRACE_PLAIN, "Interruption requete %s\n",
             code == SYC_INT_PARAM ? "SYC_INT_PARAM" : SykInterruptLabel(code));
  if (!st) return 0;
  // The interrupt data is an int16 pair [param, value]; the change is applied persistently, and
  // the applied value is written back over the value, capped at INT16_MAX.
  if (code == SYC_INT_PARAM) {
    if (!data) return 0;
    auto* block = static_cast<int16_t*>(data);
    const int32_t note = ApplyParam(*st, block[0], block[1], true);
    if (note == INT32_MIN) return 0;
    block[1] = static_cast<int16_t>(note > INT16_MAX ? INT16_MAX : note);
    return 1;
  }
  // A clear drops delayed items, the open unit, the pending silence and the joined flag. A reset
  // also sets the persistent factors back to 1.0, re-enables the voice's modifications, switches
  // to the requested voice or the standard one, recomputes the factors, answers with the current
  // voice and writes any output that was queued.
  SycReset r;
  if (!SycClearOrReset(code, data, &r)) return 0;
  DropRing(*st);
  ClearUnit(*st);
  st->pending_silence = 0;
  st->joined = false;
  if (r.reset) {
    st->persist_pitch = st->persist_dur = 1.0;
    st->mods = true;
    SwitchVoice(*st, r.voice >= 0 ? r.voice : st->voices.standard);
    ResetFactors(*st);
    r.Answer(st->voices.current);
    Flush(*st);
  }
  return 1;
}

}  // namespace

}  // namespace rgl

SycModule RglModuleEntry() {
  return {.load = rgl::Load, .init = rgl::Init, .go = rgl::Go, .close = rgl::Close,
          .release = rgl::Release, .interrupt = rgl::Interrupt, .name = "rgl 1.0.3 16/04/97 (regulateur psolav1)"};
}

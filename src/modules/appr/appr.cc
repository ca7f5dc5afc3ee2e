/*
 * Wires the unit matcher into the kernel's module table. Init opens the per-task State and selects
 * a voice, and Go then loops: it drains queued output first, otherwise it takes the held item or
 * the next kept input item and hands it to Handle. Handle buffers phonemes and items inside a
 * stretch through AddPho and AddOther. Voice changes, silences, flushes and ends first flush the
 * stretch, then queue output with Emit. Only Drain writes to the kernel, at most kOutPerStep items
 * per pass. Close and Interrupt drop buffered and queued items, and a reset also reselects the
 * voice.
 */
#include "modules/appr/appr.h"

#include <cstring>

#include "appl/voice.h"
#include "kernel/module.h"
#include "kernel/stream.h"
#include "kernel/syk.h"
#include "kernel/trace.h"
#include "modules/appr/appr_state.h"

namespace appr {

namespace {

// Items left over stay queued, and Go drains them before it reads any new input.
constexpr int kOutPerStep = 10;

State* Own(SycTask* t) { return SycState<State>(t); }

// Returns 1 on success and 0 on failure. When the voice cannot be set, the buffers are cleared and
// the state is closed, so no half-built state is left behind. When no voice is available, -1 is
// passed to SwitchVoice in place of the standard index.
int Init(SycTask* t, const int* marks, int, char**, void*) {
  SycVoiceMarks voices;
  voices.Init(marks);
  State* st = SycOpenState<State>(t);
  if (!st) {
    SYC_REPORT(SYC_TRACE_INTERVENTION, t, "Impossible de parametrer la voix standard #%i. MALLOC IMPOSSIBLE \n",
               voices.standard + 1);
    return 0;
  }
  st->task = t;
  st->voices = voices;
  const int standard = voices.standard;
  st->fill.entries.reserve(kBufferStart);
  if (!SwitchVoice(*st, Modules().voices.no_voice() ? -1 : standard)) {
    SYC_REPORT(SYC_TRACE_INTERVENTION, t, "Impossible de parametrer la voix standard #%i.\n", standard + 1);
    ClearBuffers(*st);
    SycCloseState<State>(t);
    return 0;
  }
  return 1;
}

// Only items with a negative length, which are payload blocks, are dropped; immediate items hold
// nothing to release.
void DropOut(State& st) {
  for (Out& o : st.out)
    if (o.item.length < 0) SycDrop(st.task, &o.item);
  st.out.clear();
  if (st.held) SycDrop(st.task, &st.held_item);
  st.held = false;
}

// Up to ten queued items onto the output.
void Drain(State& st) {
  for (int i = 0; i < kOutPerStep && !st.out.empty(); ++i) {
    Out o = st.out.front();
    st.out.pop_front();
    // An OUT_END item is never written: its value becomes the end code passed to SykEnd.
    if (o.action == OUT_END) {
      SykEnd(st.task, static_cast<int>(o.item.value));
      continue;
    }
    if (SycPut(st.task, &o.item) < 0) {
      SYC_REPORT(SYC_TRACE_ATTENTION, st.task, "erreur d'ecriture d'item.\n");
    }
    // The kernel is told of the flush only after the flush item itself has been written.
    if (o.action == OUT_FLUSHED) SykFlushed(st.task);
  }
}

// A mismatch between the item's code and the rule set is only reported. Nothing is checked while
// no rules are loaded.
void Compare(State& st, const SycItem& it) {
  const RuleSet* r = st.voice.rules;
  if (!r) return;
  const int expected = it.code == SYC_LANG ? r->language : r->phonetic_code;
  if (static_cast<int>(it.value) != expected)
    SYC_REPORT(SYC_TRACE_ATTENTION, st.task,
               "resultats bizarres attendus: incompatibilite entre les codes phonetiques de l'entree et des "
               "regles.\n");
}

}  // namespace

// Handles one input item (a kernel block when it has a payload).
void Handle(State& st, SycItem it) {
  SycTask* t = st.task;
  switch (it.code) {
    case SYC_LANG:
    case SYC_C_PHO:
      Compare(st, it);
      SycDrop(t, &it);
      return;
    // The current stretch is flushed first so it ends under the old voice. The item is forwarded
    // and then the voice is switched; if switching fails, an error end is queued after the item.
    case SYC_VOX:
      if (!Flush(st, true)) {
        SycDrop(t, &it);
        return;
      }
      Emit(st, it);
      if (!SwitchVoice(st, static_cast<int>(it.value))) {
        SYC_REPORT(SYC_TRACE_PERTE, t, "perte complete de voix. on se tait!\n");
        Emit(st, SycImmediate(SYC_FIN, kErrorEnd), OUT_END);
      }
      return;
    // Phonemes are buffered only while a voice is active; otherwise they fall through and are
    // emitted unchanged.
    case SYC_PHO:
      if (st.active) {
        AddPho(st, it);
        return;
      }
      break;
    case SYC_SIL:
      // When the flush fails, control leaves the switch and the silence is still emitted.
      if (!Flush(st, true)) break;
      Emit(st, it);
      return;
    case SYC_SGM:
      // Segments of subkind SYC_SGM_GRS or higher close the stretch. Inside a stretch that holds
      // phonemes, a segment is buffered so it keeps its place among them.
      if (SycSubkind(it) >= SYC_SGM_GRS && !Flush(st, true)) {
        SycDrop(t, &it);
        return;
      }
      if (st.active && st.fill.phonemes > 0) AddOther(st, it);
      else Emit(st, it);
      return;
    case SYC_FLUSH:
    case SYC_NIP:
      if (!Flush(st, true)) {
        SycDrop(t, &it);
        return;
      }
      Emit(st, it, OUT_FLUSHED);
      return;
    case SYC_FIN:
      if (Flush(st, true)) Emit(st, it, OUT_END);
      return;
    default:
      if (st.active && st.fill.phonemes > 0) {
        AddOther(st, it);
        return;
      }
      break;
  }
  Emit(st, it);
}

namespace {

// Each pass does one thing: drain the queue, or handle one item. The held item comes before new
// input, and draining right after Handle starts output in the same pass.
int Go(SycTask* t) {
  return SykLoopWith(t, Own(t), kErrorEnd, [t](State& st) {
    if (!st.out.empty()) {
      Drain(st);
      return;
    }
    SycItem it;
    if (st.held) {
      it = st.held_item;
      st.held = false;
      st.held_item = SycItem{};
    } else if (!SykNextKept(t, &it)) {
      return;
    }
    Handle(st, it);
    if (!st.out.empty()) Drain(st);
  });
}

void Close(SycTask* t) {
  State* st = Own(t);
  if (!st) return;
  ClearBuffers(*st);
  DropOut(*st);
  SycCloseState<State>(t);
}

int Interrupt(SycTask* t, int code, void* data) {
  if (SycTraceLevel() > 7) SycTrace(SYC_TRACE_PLAIN, "Interruption requete %s\n", SykInterruptLabel(code));
  // Both clear and reset drop buffered and queued items. Only a reset switches the voice, to
  // r.voice when it is non-negative, else to the standard voice, and then answers with the current
  // voice.
  return SycClearOrResetWith<State>(t, code, data, [](State& st, const SycReset& r) {
    ClearBuffers(st);
    DropOut(st);
    if (!r.reset) return;
    SwitchVoice(st, r.voice >= 0 ? r.voice : st.voices.standard);
    r.Answer(st.voices.current);
  });
}

}  // namespace

// Items are only queued here; Drain writes them later, in queue order.
void Emit(State& st, SycItem item, int action) { st.out.push_back({item, action}); }

void EmitImmediate(State& st, uint16_t code, uint32_t value) { Emit(st, SycImmediate(code, value)); }

}  // namespace appr

SycModule ApprModuleEntry() {
  return {.load = appr::Load, .init = appr::Init, .go = appr::Go, .close = appr::Close,
          .release = appr::Release, .interrupt = appr::Interrupt, .name = RULE_MATCHER_NAME};
}

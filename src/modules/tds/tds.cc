/*
 * Runs the PSOLA synthesis task. Init opens the per-task State, routes the core's output to the
 * task through Put, finds the window block, resets the core and selects the standard voice. Go
 * pulls each kept item and hands it to Handle, which feeds reference and factor items to the core
 * and ends, flushes or switches voice on control items. All other items are passed downstream
 * after the core has been told another item follows. Interrupt either clears pending speech or
 * resets the core and selects a voice again.
 */
#include "modules/tds/tds.h"

#include "appl/voice.h"
#include "kernel/module.h"
#include "kernel/stream.h"
#include "kernel/syk.h"
#include "kernel/trace.h"
#include "modules/tds/tds_module.h"

namespace tds {

namespace {

State* Own(SycTask* t) { return SycState<State>(t); }

// Adapts the core's sink, which passes a context pointer, to the task's own output.
int Put(void* ctx, uint16_t code, const void* data, int length) {
  return SycPutData(static_cast<SycTask*>(ctx), code, data, length);
}

int Init(SycTask* t, const int* marks, int argc, char** argv, void*) {
  int pos = -1;
  // The only option looked at is 'k' with an argument, and it is reported as ignored.
  while (int c = SycNextOption(argc, argv, &pos)) {
    if (c == 'k' && pos + 1 < argc) SYC_REPORT(SYC_TRACE_ATTENTION, t, "Parametre de codage ignore.\n");
  }
  State* st = SycOpenState<State>(t);
  if (!st) {
    SYC_REPORT(SYC_TRACE_INTERVENTION, t, "SycTake() initial de sortie impossible, fichier %s, ligne %d", __FILE__,
               __LINE__);
    return 0;
  }
  st->task = t;
  st->core.task = t;
  st->core.sink = {t, Put};
  SycStadFile* wrec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, TDS_WINDOW_KEY, {});
  st->core.win.block = TdsWindowsOf(wrec);
  st->voices.Init(marks);
  TdsReset(st->core);
  // With no voices, -1 is requested. If the switch fails, the state is closed and Init fails.
  if (!SwitchVoice(*st, Modules().voices.no_voice() ? -1 : st->voices.standard)) {
    SYC_REPORT(SYC_TRACE_INTERVENTION, t, "Impossible de parametrer la voix standard #%i.\n", st->voices.standard + 1);
    SycCloseState<State>(t);
    return 0;
  }
  return 1;
}

void Handle(State& st, SycItem& it) {
  SycTask* t = st.task;
  TdsState& c = st.core;
  switch (it.code) {
    case SYC_UAC_REF:
    case SYC_UAC_FAC: {
      // An empty reference or factor item is dropped without reaching the core. When the core is
      // inactive, the item falls through and is forwarded like any other item.
      if (it.length == 0 || !it.data) {
        SycDrop(t, &it);
        return;
      }
      if (!c.active) break;
      const int e = it.code == SYC_UAC_REF ? TdsRef(c, SycBytes(it), SycPayloadSize(it)) : TdsFac(c, it);
      SycDrop(t, &it);
      // Any nonzero core result ends the task with that code.
      if (e) SykEnd(t, e);
      return;
    }
    case SYC_C_UAC:
      if (it.value != 3) {
        SYC_REPORT(SYC_TRACE_PERTE, t, "Code d'UAC incorrect: desaccord Regulateur-Tds.\n");
        SykEnd(t, TDS_ERROR);
      }
      return;
    case SYC_VOX: {
      // Finishing first makes pending speech leave ahead of the forwarded item.
      TdsFinish(c);
      SycPut(t, &it);
      if (!SwitchVoice(st, static_cast<int>(it.value))) {
        SYC_REPORT(SYC_TRACE_PERTE, t, "Perte complete de voix sur requete en ligne.\n");
        SykEnd(t, TDS_ERROR);
      }
      return;
    }
    case SYC_FLUSH:
    case SYC_NIP:
      TdsFinish(c);
      SycPut(t, &it);
      SykFlushed(t);
      return;
    case SYC_FIN: {
      const int r = TdsFinish(c);
      // The end code is the item's value, with TDS_ERROR added when finishing returned a negative
      // result.
      SykEnd(t, static_cast<int>(it.value) | (r < 0 ? TDS_ERROR : 0));
      return;
    }
    default:
      break;
  }
  TdsBeforeOther(c);
  if (it.code == SYC_SIL) TdsSilence(c, static_cast<int32_t>(it.value));
  // Worked out before SycPut, because the item is handed on there.
  const bool sgm = it.code == SYC_SGM && SycSubkind(it) >= SYC_SGM_MOT;
  SycPut(t, &it);
  if (sgm) SykFlushed(t);
}

int Go(SycTask* t) {
  State* st = Own(t);
  return SykLoop(t, [&] {
    SycItem it;
    if (!SykNextKept(t, &it)) return;
    // Without a state, every item is dropped and the task ends with an error.
    if (!st) {
      SycDrop(t, &it);
      SykEnd(t, TDS_ERROR);
      return;
    }
    Handle(*st, it);
  });
}

void Close(SycTask* t) {
  if (!Own(t)) return;
  SycCloseStateWith<State>(t, [](State& st) { TdsReset(st.core); });
}

int Interrupt(SycTask* t, int code, void* data) {
  SycTrace(SYC_TRACE_PLAIN, "Interruption requete %s\n", SykInterruptLabel(code));
  return SycClearOrResetWith<State>(t, code, data, [](State& st, const SycReset& r) {
    // A purge (the client's interrupt) keeps the reference: the diphones
    // of the next text still refer to the same dictionary.
    if (!r.reset) {
      TdsClearSpeech(st.core);
      return;
    }
    // A reset selects the requested voice, or the standard one when it is negative, and answers
    // with the voice now current, whether or not the switch succeeded.
    TdsReset(st.core);
    SwitchVoice(st, r.voice >= 0 ? r.voice : st.voices.standard);
    r.Answer(st.voices.current);
  });
}

}  // namespace

}  // namespace tds

SycModule TdsModuleEntry() {
  return {.load = tds::Load, .init = tds::Init, .go = tds::Go, .close = tds::Close,
          .release = tds::Release, .interrupt = tds::Interrupt, .name = TDS_MODULE_NAME};
}

/*
 * Feeds the first task of the chain with the engine's pending text. Load copies the voice name
 * offsets and resets the engine state under its lock. Init picks the voice, forces the input
 * method to SYC_ITF_NULL and announces voice, character set and the first segment mark. Go runs
 * Step in the kernel loop, and Interrupt turns a clear or reset into Reset, which drops the
 * pending text and restarts the segment numbering.
 */
#include "modules/wininput/wininput.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "appl/voice.h"
#include "kernel/item.h"
#include "kernel/kernel.h"
#include "kernel/module.h"
#include "kernel/options.h"
#include "kernel/stream.h"
#include "kernel/syk.h"
#include "kernel/trace.h"
#include "kernel/voice_names.h"
#include "server/state/engine_work.h"

namespace {

// Name offsets of the voices, copied at load.
SycOff g_voice_names[MAX_SYC_VOX];

// Puts an immediate item; the pass counters start again after it, so that
// what the task announces does not count as a pass's output.
bool PutImmediate(SycTask* t, uint16_t code, uint32_t value) {
  SycItem it = SycImmediate(code, value);
  const bool ok = SycPut(t, &it) >= 0;
  t->items_put = 0;
  return ok;
}

int Load(const int*, int, char**, void*) {
  const SycVoice* table = SycVoiceTable();
  const int count = SycVoicesUsable();
  // Slots past the usable count get 0, so no offset from an earlier load stays behind.
  for (int i = 0; i < MAX_SYC_VOX; ++i) g_voice_names[i] = i < count ? table[i].name : 0;

  MirdalEngine* e = MirdalEngineGet();
  // The engine thread holds the mutex while it sets the state up, so that no
  // operation of the main thread sees it half made.
  MirdalLock lock(e);
  if (!lock.held()) {
    SycTrace(SYC_TRACE_FATALE, "WININPUT : engine state locked, module not loaded\n");
    return 0;
  }
  MirdalResetLocked(e);
  // The event and sync_created are set up only when the kernel runs threaded; Release clears both
  // in either mode.
  if (SycKernelGet()->threaded) {
    PlatEventReset(&e->event);
    e->sync_created.store(true);
  }
  return 1;
}

void Release(int) {
  MirdalEngine* e = MirdalEngineGet();
  e->sync_created.store(false);
  PlatEventReset(&e->event);
}

int Init(SycTask* t, const int* vox, int argc, char** argv, void*) {
  int pos = -1;
  // Options are walked to the end and none of them is used.
  while (SycNextOption(argc, argv, &pos) != 0) {
  }
  int voice = -1;
  // The first voice flagged 1 wins; a null vox, or no flag at all, falls back to the default
  // voice.
  for (int i = 0; vox && i < MAX_SYC_VOX; ++i)
    if (vox[i] == 1) {
      voice = i;
      break;
    }
  if (voice < 0) voice = SycVoiceDefault();

  auto* d = SycOpenState<WininputData>(t);
  if (d == nullptr || SycForceInput(t, 0) == 0 || t->input_method != SYC_ITF_NULL) {
    SYC_REPORT(SYC_TRACE_PERTE, t, "Impossible de forcer a SYC_ITF_NULL la methode d'entree\n");
    return 0;
  }
  d->task = t;
  d->voice = voice;
  // -1 makes the first Step put LOG mark 1.
  d->log_counter = -1;
  d->text_counter = 1;
  d->state = 2;
  if (!PutImmediate(t, SYC_VOX, static_cast<uint32_t>(voice)) || !PutImmediate(t, SYC_ALPHA, SYC_ALPHA_ISO) ||
      !PutImmediate(t, SYC_SGM, SycMakeValue(1, SYC_SGM_DEB))) {
    std::fprintf(stderr, " erreur d'ecriture d'item sur le stream de sortie a l'initialisation.\n");
    return 0;
  }
  return 1;
}

// One step of the processing loop: a due LOG mark, then one piece of text.
void Step(SycTask* t, WininputData* d) {
  // A negative counter means a LOG mark is due. Its absolute value is the mark's number and stays
  // in the counter, so no further mark is due until a Reset makes it negative again.
  if (d->log_counter < 0) {
    d->log_counter = static_cast<int16_t>(-d->log_counter);
    PutImmediate(t, SYC_SGM, SycMakeValue(d->log_counter, SYC_SGM_LOG));
  }
  char piece[kWininputPiece];
  int length = 0;
  const int r = MirdalGetText(MirdalEngineGet(), piece, kWininputPiece, &length);
  // A result below 1 means no text. -1 is a stop and ends the stream with 2; 0 waits on the engine
  // before reporting starvation; any other negative value reports starvation without waiting.
  if (r < 1) {
    d->last_result = 1;
    if (r == -1) {
      d->stop_seen = 1;
      SykFlushed(t);
      SykEnd(t, 2);
    } else {
      if (r == 0) MirdalWaitForWork(MirdalEngineGet());
      SykStarved(t);
    }
    return;
  }
  d->last_result = r;
  SycItem txt = SycPayload(SYC_TXT, piece, length);
  SycPut(t, &txt);
  // r == 1 marks the last piece of a text, so a SYC_FLUSH follows it. In the test, a 1000-byte
  // text comes as pieces of 509 and 491 bytes, with the flush after the second.
  if (r == 1) {
    SycItem flush = SycImmediate(SYC_FLUSH, 0);
    SycPut(t, &flush);
  }
  SykFlushed(t);
}

int Go(SycTask* t) {
  auto* d = SycState<WininputData>(t);
  if (d == nullptr) return SykStatus(t);
  return SykLoop(t, [&] { Step(t, d); });
}

void Close(SycTask* t) {
  auto* d = SycState<WininputData>(t);
  if (d && d->file) std::fclose(d->file);
  SycCloseState<WininputData>(t);
}

// Between texts: the pending text goes, the segment numbering starts again.
int Reset(SycTask* t, bool with_voice, int voice) {
  auto* d = SycState<WininputData>(t);
  if (d == nullptr) return 0;
  MirdalDiscardText(MirdalEngineGet());
  // The next number is one past the current one whatever its sign, wrapping to 1 past 32767. It is
  // stored negative so Step puts it: 3 becomes -4, and a second reset before any step gives -5.
  const int next = (d->log_counter < 0 ? -d->log_counter : d->log_counter) + 1;
  d->log_counter = static_cast<int16_t>(-(next > 32767 ? 1 : next));
  d->text_counter = 1;
  d->state = 2;
  if (d->file) std::fclose(d->file);
  d->file = nullptr;
  d->charset = 0;
  d->last_result = 0;
  if (with_voice) {
    const int v = voice < 0 ? d->voice : voice;
    if (!PutImmediate(t, SYC_VOX, static_cast<uint32_t>(v)))
      std::fprintf(stderr, " erreur d'ecriture d'item sur le stream de sortie\n");
  }
  // Every reset puts TXT mark 1 and leaves text_counter at 2.
  PutImmediate(t, SYC_SGM, SycMakeValue(d->text_counter, SYC_SGM_TXT));
  d->text_counter++;
  // Once a stop was seen, every reset ends the stream again after its marks.
  if (d->stop_seen) SykEnd(t, 2);
  return 1;
}

int Interrupt(SycTask* t, int code, void* data) {
  SycReset r;
  // Codes that SycClearOrReset does not accept return 0 with nothing put.
  if (!SycClearOrReset(code, data, &r)) return 0;
  return Reset(t, r.reset, r.voice);
}

}  // namespace

SycModule WininputModuleEntry() {
  return {.load = Load, .init = Init, .go = Go, .close = Close,
          .release = Release, .interrupt = Interrupt, .name = "wininput"};
}

/*
 * Registers predoc's callbacks with the kernel and keeps the process-wide Settings and per-task
 * State they share. Load fills Settings from options and the voice table. Init opens a State,
 * picks its voice and input alphabet, and writes the diacritics and output-alphabet items before
 * any text. Go feeds text to TextStep and other items to Dispatch, Interrupt clears or resets the
 * State mid-stream, and Close frees it. Init and Interrupt read what Load stored.
 */
#include "modules/predoc/predoc.h"

#include <cstring>

#include "appl/voice.h"
#include "kernel/module.h"
#include "kernel/options.h"
#include "kernel/stream.h"
#include "kernel/syk.h"
#include "kernel/trace.h"
#include "modules/predoc/predoc_state.h"

namespace predoc {

// Created on first call and shared by every task; Load overwrites it whole.
Settings& ModuleSettings() {
  static Settings settings;
  return settings;
}

// A voice outside 0..MAX_SYC_VOX-1 gives language 0 instead of indexing past the table.
int Language(const State& st) {
  const int v = st.voice;
  return v >= 0 && v < MAX_SYC_VOX ? ModuleSettings().language[v] : 0;
}

namespace {

constexpr const char* kSource = "FRONT\\PREDOC\\SYC_PPD";

State* Own(SycTask* t) { return SycState<State>(t); }

// Starts from default Settings, so a second load keeps nothing of the first. Without a voice table
// the languages keep their defaults and every alphabet is kNoAlphabet, which Init replaces by the
// native one.
int Load(const int*, int argc, char** argv, void*) {
  Settings& s = ModuleSettings();
  s = Settings{};
  int pos = -1;
  while (int c = SycNextOption(argc, argv, &pos)) {
    if (c == 'p') s.diacritics = 0;
  }
  if (const SycVoice* table = SycVoiceTable()) {
    for (int v = 0; v < MAX_SYC_VOX; ++v) {
      s.language[v] = table[v].language;
      s.alphabet[v] = table[v].charset;
    }
  } else {
    for (int v = 0; v < MAX_SYC_VOX; ++v) s.alphabet[v] = kNoAlphabet;
  }
  return 1;
}

bool PutImmediate(SycTask* t, uint16_t code, uint32_t value) {
  SycItem it = SycImmediate(code, value);
  return SycPut(t, &it) >= 0;
}

// Limits and silence label by the language of the initial voice.
void SetLimits(State& st) {
  // Keyed on the initial voice, so later voice changes keep these limits. Each label is two
  // characters and its NUL, hence the 3-byte copies.
  switch (ModuleSettings().language[st.initial_voice]) {
    case 1: case 3: case 4: case 5: case 9: case 11:
      st.word_limit = 256, st.sentence_limit = 1024;
      std::memcpy(st.silence, "# ", 3);
      break;
    case 2:
      st.word_limit = 256, st.sentence_limit = 1024;
      std::memcpy(st.silence, ": ", 3);
      break;
    case 10:
      st.word_limit = 256, st.sentence_limit = 2000;
      std::memcpy(st.silence, "##", 3);
      break;
    default:
      st.word_limit = 25, st.sentence_limit = 1024;
      std::memcpy(st.silence, "# ", 3);
  }
}

// A failed init leaves no state behind.
int Fail(SycTask* t) {
  SycCloseState<State>(t);
  return 0;
}

int Init(SycTask* t, const int* vox, int argc, char** argv, void*) {
  State* st = SycOpenState<State>(t);
  if (!st) return 0;
  const Settings& s = ModuleSettings();
  st->task = t;
  // The table's default voice, or 0 when there is no table or the default is out of range; the
  // first voice flagged 1 in vox wins over both.
  st->initial_voice = SycVoiceTable() ? SycVoiceDefault() : 0;
  if (st->initial_voice < 0 || st->initial_voice >= MAX_SYC_VOX) st->initial_voice = 0;
  for (int v = 0; vox && v < MAX_SYC_VOX; ++v) {
    if (vox[v] == 1) {
      st->initial_voice = v;
      break;
    }
  }
  st->voice = st->initial_voice;
  const bool russian = s.language[st->voice] == SYC_LANG_RUSSIAN;
  int pos = -1;
  while (int c = SycNextOption(argc, argv, &pos)) {
    if (c != 'c') continue;  // /j is accepted and does nothing
    // The argument is the next argv entry; when it is missing, the empty string falls to the error
    // branch. Only its first letter counts, so "dos" and "iso" both work.
    const char* a = pos + 1 < argc ? argv[pos + 1] : "";
    if (a[0] == 'd' || a[0] == 'D') {
      st->alphabet = russian ? SYC_ALPHA_CP866 : SYC_ALPHA_DOS;
    } else if (a[0] == 'i' || a[0] == 'I') {
      st->alphabet = russian ? SYC_ALPHA_CP1251 : SYC_ALPHA_ISO;
    } else {
      SycTraceWhere(t, kSource, __LINE__);
      SycTrace(SYC_TRACE_INTERVENTION, "Erreur de parametre de codage pour %s ( -c { d[os] | i[so] } )\n",
               "predoc");
      return Fail(t);
    }
    st->alphabet_given = true;
    // Steps over the argument so the scanner does not read it as an option.
    pos += 1;
  }
  if (!st->alphabet_given) {
    st->alphabet = s.alphabet[st->voice];
    if (st->alphabet == kNoAlphabet) st->alphabet = russian ? SYC_ALPHA_CP1251 : SYC_ALPHA_ISO;
  }
  // On whenever the input differs from the native alphabet (CP1251 for Russian, ISO otherwise): a
  // Russian voice with -c d gets CP866, so convert is true.
  st->convert = st->alphabet != (russian ? SYC_ALPHA_CP1251 : SYC_ALPHA_ISO);
  st->strip_accents = s.diacritics == 0;
  // Both items must go out before any text; if either write fails, the state is closed and init
  // returns 0.
  if (!PutImmediate(t, SYC_DIACR, static_cast<uint32_t>(s.diacritics)) ||
      !PutImmediate(t, SYC_ALPHA, kOutputAlphabet)) {
    std::fputs(" erreur d'ecriture d'item sur le stream de sortie a l'initialisation.\n", stderr);
    return Fail(t);
  }
  SetLimits(*st);
  return 1;
}

int Go(SycTask* t) {
  return SykLoopWith(t, Own(t), [t](State& st) {
    if (st.pending > 0) {
      TextStep(st);
      return;
    }
    SycItem it = SycNext(t);
    if (it.code == SYC_TXT) {  // read in pieces by TextStep
      st.pending = SycPayloadSize(it);
      return;
    }
    if (it.code == SYC_NULL) {
      SykStarved(t);
      return;
    }
    // A payload item with no data attached goes through SycKeep; a result of zero or less ends
    // this step without dispatching it.
    if (it.length != 0 && !it.data && SycKeep(t, &it) <= 0) return;
    Dispatch(st, it, kFromInput);
  });
}

void Close(SycTask* t) { SycCloseState<State>(t); }

// Back to the state of the start, but for the voice and the limits.
void Clear(State& st) {
  st.paragraphs = st.chapters = st.spellings = st.emphases = st.reprs = 0;
  st.blank_run = 2;
  st.strip_accents = ModuleSettings().diacritics == 0;
  st.pending = 0;
  st.len = 0;
  st.buf[0] = '\0';
  st.proso_block = false;
  st.long_buffer = false;
}

int Interrupt(SycTask* t, int code, void* data) {
  State* st = Own(t);
  if (!st) return 0;
  if (code == SYC_INT_PARAM) {
    // The parameter block: a 16-bit number, then a 16-bit value.
    if (data && SycGet16(data, 0) == 14) st->marker = static_cast<uint8_t>(SycGet16(data, 2) & 0xFF);
    return 0;
  }
  SycReset r;
  if (!SycClearOrReset(code, data, &r)) return 0;
  Clear(*st);
  if (r.reset) {
    // An out-of-range voice in the reset falls back to the initial voice.
    const int v = r.voice >= 0 && r.voice < MAX_SYC_VOX ? r.voice : st->initial_voice;
    st->voice = v;
    const Settings& s = ModuleSettings();
    PutImmediate(t, SYC_DIACR, static_cast<uint32_t>(s.diacritics));
    PutImmediate(t, SYC_ALPHA, kOutputAlphabet);
    if (st->alphabet_given && s.alphabet[v] != kNoAlphabet)
      st->convert = s.alphabet[v] != SYC_ALPHA_ISO && s.alphabet[v] != SYC_ALPHA_CP1251;
  }
  return 1;
}

}  // namespace
}  // namespace predoc

SycModule PredocModuleEntry() {
  return {.load = predoc::Load, .init = predoc::Init, .go = predoc::Go, .close = predoc::Close,
          .interrupt = predoc::Interrupt, .name = "predoc"};
}

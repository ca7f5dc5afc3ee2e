/*
 * Connects ini to the kernel. Load copies each voice's language into the module-wide settings, and
 * init builds the task's state from the voice marks. Go then loops: while a text item's payload is
 * pending, each round reads a piece of it through TextStep; otherwise the next item is dispatched.
 * Interrupts drop the pending word and any unread text.
 */
#include "modules/ini/ini.h"

#include <cstring>

#include "appl/voice.h"
#include "kernel/options.h"
#include "kernel/stream.h"
#include "kernel/syk.h"
#include "kernel/voice_names.h"
#include "modules/ini/ini_state.h"

namespace ini {

Settings& ModuleSettings() {
  static Settings settings;
  return settings;
}

// Two ranges of the language constants, so this depends on the order of those constants.
bool HandledLanguage(int language) {
  return (language >= SYC_LANG_FRENCH && language <= SYC_LANG_SPANISH) ||
         (language >= SYC_LANG_RUSSIAN && language <= SYC_LANG_POLISH);
}

namespace {

State* Own(SycTask* t) { return SycState<State>(t); }

int Load(const int*, int, char**, void*) {
  Settings& s = ModuleSettings();
  s = Settings{};
  if (const SycVoice* table = SycVoiceTable()) {
    const int count = SycVoiceCount();
    for (int v = 0; v < MAX_SYC_VOX && v < count; ++v) s.language[v] = table[v].language;
  }
  return 1;
}

int Init(SycTask* t, const int* vox, int argc, char** argv, void*) {
  int pos = -1;
  while (SycNextOption(argc, argv, &pos) != 0) {
  }
  State* st = SycOpenState<State>(t);
  if (!st) return 0;
  st->task = t;
  const Settings& s = ModuleSettings();
  int voice = -1;
  for (int v = 0; vox && v < MAX_SYC_VOX; ++v) {
    if (vox[v] == 1) voice = v;
    // A voice is active only when its mark is 1 to 3 and its language is handled.
    st->active[v] = vox && vox[v] >= 1 && vox[v] <= 3 && HandledLanguage(s.language[v]);
  }
  // With no voice marked 1, the table's default voice is used, or 0 when there is no table.
  if (voice < 0) voice = SycVoiceTable() ? SycVoiceDefault() : 0;
  if (voice < 0 || voice >= MAX_SYC_VOX) voice = 0;
  st->voice = voice;
  st->current_active = st->active[voice];
  // The limit stays that of the initial voice; later voice changes do not alter it.
  st->limit = HandledLanguage(s.language[voice]) ? kWordMax : kShortLimit;
  return 1;
}

void Put(State& st, SycItem item) { SycPut(st.task, &item); }

// One item read from the input.
void Dispatch(State& st, SycItem it) {
  SycTask* t = st.task;
  switch (it.code) {
    case SYC_NULL:
      SykStarved(t);
      return;
    case SYC_VOX:
      if (it.length != 0) break;  // a payload is no voice number
      FlushWord(st);
      // An out-of-range voice number keeps the current voice, but the item still passes on.
      if (it.value < MAX_SYC_VOX) {
        st.voice = static_cast<int>(it.value);
        st.current_active = st.active[st.voice];
      }
      Put(st, it);
      return;
    case SYC_SGM:
      if (it.length != 0 || SycSubkind(it) < SYC_SGM_PRG || SycSubkind(it) > 126) break;
      FlushWord(st);
      Put(st, it);
      SykFlushed(t);
      return;
    case SYC_FLUSH:
    case SYC_NIP:
      FlushWord(st);
      if (it.length != 0 && SycKeep(t, &it) <= 0) return;
      Put(st, it);
      SykFlushed(t);
      return;
    case SYC_FIN:
      FlushWord(st);
      if (it.length != 0) SycDrop(t, &it);
      SykEnd(t, static_cast<int>(it.value));
      return;
    case SYC_TXT:
      if (!st.current_active) break;
      // The text is not read here: Go reads it through TextStep while pending is above zero, and
      // an empty text counts as flushed at once.
      st.pending = SycPayloadSize(it);
      if (st.pending == 0) SykFlushed(t);
      return;
    default:
      break;
  }
  if (it.length != 0 && SycKeep(t, &it) <= 0) return;
  if (!st.current_active) {
    Put(st, it);
    return;
  }
  // Any other item under an active voice first writes the pending word with its hyphen kept, so a
  // line-end hyphen never joins across that item.
  WritePending(st);
  st.scan = kScanNormal;
  const bool exception = it.code == SYC_EXCEPT;
  Put(st, it);
  if (exception) {
    SycPutData(t, SYC_PTM_SEPR, " ", 1);
    st.scan = kScanExcept;
  }
}

int Go(SycTask* t) {
  State* own = Own(t);
  // Without state (init failed or never ran), no input is read and the status word is returned.
  if (!own) return SykStatus(t);
  State& st = *own;
  return SykLoop(t, [&] {
    // The next item is not taken until the text is read, which keeps items in input order behind
    // the text.
    if (st.pending > 0) {
      TextStep(st);
    } else {
      Dispatch(st, SycNext(t));
    }
  });
}

void Close(SycTask* t) { SycCloseState<State>(t); }

int Interrupt(SycTask* t, int code, void* data) {
  return SycClearOrResetWith<State>(t, code, data, [](State& st, const SycReset& r) {
    st.word_len = 0;
    st.word[0] = '\0';
    st.scan = kScanNormal;
    st.pending = 0;  // the rest of the text item is skipped with it
    if (r.voice >= 0 && r.voice < MAX_SYC_VOX) {
      st.voice = r.voice;
      st.current_active = st.active[r.voice];
    }
  });
}

}  // namespace
}  // namespace ini

SycModule IniModuleEntry() {
  return {.load = ini::Load, .init = ini::Init, .go = ini::Go, .close = ini::Close,
          .interrupt = ini::Interrupt, .name = "ini"};
}

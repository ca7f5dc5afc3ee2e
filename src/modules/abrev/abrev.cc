/*
 * Runs the abbreviation module as a stream task. The load entry loads one table per language used
 * by the marked voices into module-wide data, and the init entry marks which voices of a task
 * expand words. The go loop holds each word one item behind, so that a notification and a
 * following full stop can join it. Every control item (voice change, flush, segment mark, end)
 * first expands the held word. Interrupts and close drop the held word and notifications without
 * writing them.
 */
#include "modules/abrev/abrev.h"

#include <cstring>

#include "appl/resource.h"
#include "appl/voice.h"
#include "kernel/options.h"
#include "kernel/stream.h"
#include "kernel/syk.h"
#include "kernel/trace.h"
#include "kernel/voice_names.h"
#include "modules/abrev/abrev_state.h"

namespace abrev {

// One function-static instance is shared by every task; Load and Release overwrite it whole.
Module& Modules() {
  static Module m;
  return m;
}

namespace {

constexpr const char* kName = "abrev";
constexpr const char* kSource = "FRONT\\ABREV\\SYC_ABR";
constexpr int kCountryGbr = 826;
constexpr int kCountryUsa = 850;

// The resource section and default file of a language; false when the
// language has no table.
bool TableFile(const SycVoice& voice, const char** section, const char** file) {
  switch (voice.language) {
    case 1: *section = "Frandole", *file = "\\tesk\\front\\abrev\\abb_fre.txt"; return true;
    case 2: *section = "Derwana", *file = "\\tesk\\front\\abrev\\abb_ger.txt"; return true;
    case 3: *section = "Lunetra", *file = "\\tesk\\front\\abrev\\abb_ita.txt"; return true;
    case 4:
      if (voice.country == kCountryGbr) {
        *section = "Kestrane", *file = "\\tesk\\front\\abrev\\abb_eng.txt";
        return true;
      }
      if (voice.country == kCountryUsa) {
        *section = "KestraneUS", *file = "\\tesk\\front\\abrev\\abb_usa.txt";
        return true;
      }
      return false;
    case 5: *section = "Castrelo", *file = "\\tesk\\front\\abrev\\abb_spa.txt"; return true;
    case 9: *section = "Russkij", *file = "\\tesk\\front\\abrev\\abb_rus.txt"; return true;
    case 10: *section = "Coravela", *file = "\\tesk\\front\\abrev\\abb_bra.txt"; return true;
    case 11: *section = "Polish", *file = "\\tesk\\front\\abrev\\abb_pol.txt"; return true;
    default: return false;
  }
}

void LoadTable(int language, const char* section, const char* default_file) {
  Module& m = Modules();
  // Marked before anything can fail, so a language whose table failed is not tried again by this
  // load and keeps an empty table (count 0).
  m.tried[language] = true;
  const char* dir = nullptr;
  const char* file = SycResource(&dir, {"Syc", section, "Abrev", "Abreviations"});
  if (!dir) dir = SycResourceDirectory();
  if (!file || !file[0]) {
    // The default's Windows directory seldom exists here: its file name
    // alone is then looked for in the same places.
    file = default_file;
    // For example "\\tesk\\front\\abrev\\abb_usa.txt" gives "abb_usa.txt", used when the full path
    // is found in neither directory.
    const char* base = std::strrchr(default_file, '\\') + 1;
    if (SycFindFile(file, {dir, SycVoiceDirectory()}).empty()) file = base;
  }
  SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, file, {dir, SycVoiceDirectory()});
  if (!rec) {
    SycTraceWhere(nullptr, kSource, __LINE__);
    SycTrace(SYC_TRACE_PERTE, "ABREV: Erreur SycGetStad du fichier %s\n", file);
    return;
  }
  // A table that loads but fails the checks of AbrevTableOf is reset to empty, so its language's
  // words pass unexpanded instead of being read through a damaged index.
  if (!SycLoadStad(AbrevLoadFile, nullptr, rec, nullptr) || !AbrevTableOf(rec, &m.table[language])) {
    m.table[language] = AbrevTable{};
    SycTraceWhere(nullptr, kSource, __LINE__);
    SycTrace(SYC_TRACE_PERTE, "ABREV: Erreur SycLoadStad pour le fichier %s\n", file);
  }
}

int Load(const int* marks, int argc, char** argv, void*) {
  Module& m = Modules();
  m = Module{};
  bool no_tables = false;
  int pos = -1;
  while (int c = SycNextOption(argc, argv, &pos)) {
    if (c == 'h') no_tables = true;
  }
  SycTrace(SYC_TRACE_PLAIN, "Module %s, Acces et chargements globaux :\n", kName);
  bool ok = true;
  SycForEachMarkedVoice(marks, [&](int v, const SycVoice& voice) {
    m.language[v] = voice.language;
    // The language is recorded for every marked voice, even after a failure. tried is set only by
    // LoadTable, so with option 'h' the English check is repeated for each voice.
    if (!ok || voice.language < 0 || voice.language >= kLanguages || m.tried[voice.language]) return;
    const char* section = nullptr;
    const char* file = nullptr;
    if (!TableFile(voice, &section, &file)) {
      if (voice.language != SYC_LANG_ENGLISH) return;
      SycTraceWhere(nullptr, kSource, __LINE__);
      SycTrace(SYC_TRACE_INTERVENTION,
               "ABREV: voix #%d (%s): pays %d sans table d'abreviations (GBR ou USA attendu)\n", v + 1,
               SycVoiceName(v), voice.country);
      ok = false;
      return;
    }
    if (!no_tables) LoadTable(voice.language, section, file);
  });
  return ok ? 1 : 0;
}

void Release(int) { Modules() = Module{}; }

State* Own(SycTask* t) { return SycState<State>(t); }

// These are the languages TableFile maps, with English included whatever its country. A voice with
// no loaded table is still active, and its words leave unchanged because TableOf finds no entries.
bool ActiveLanguage(int language) {
  return (language >= 1 && language <= 5) || (language >= 9 && language <= 11);
}

int Init(SycTask* t, const int* vox, int, char**, void*) {
  State* st = SycOpenState<State>(t);
  if (!st) return 0;
  st->task = t;
  st->voice = SycVoiceDefault();
  const SycVoice* voices = SycVoiceTable();
  for (int v = 0; v < MAX_SYC_VOX; ++v) {
    // A null mark list leaves every voice inactive; when several voices carry mark 1, the last one
    // becomes current.
    const int mark = vox ? vox[v] : 0;
    if (mark == 1) st->voice = v;
    const int language = voices && v < SycVoiceCount() ? voices[v].language : Modules().language[v];
    st->active[v] = mark >= 1 && mark <= 3 && ActiveLanguage(language);
  }
  if (st->voice < 0 || st->voice >= MAX_SYC_VOX) st->voice = 0;
  st->current_active = st->active[st->voice];
  return 1;
}

void SetVoice(State& st, uint32_t value) {
  const int v = static_cast<int>(value);
  if (v < 0 || v >= MAX_SYC_VOX) return;
  st.voice = v;
  st.current_active = st.active[v];
}

// Puts an item read from the input, its payload fetched first.
void PassOn(SycTask* t, SycItem& it) {
  if (it.length != 0 && !it.data && SycKeep(t, &it) <= 0) return;
  SycPut(t, &it);
}

int Go(SycTask* t) {
  return SykLoopWith(t, Own(t), [t](State& st) {
    SycItem it = SycNext(t);
    const bool immediate = it.length == 0;
    if (it.code == SYC_NULL) {
      SykStarved(t);
    } else if (it.code == SYC_VOX && immediate) {
      // The held word is expanded with the old voice's table before the switch.
      FlushWords(st);
      SetVoice(st, it.value);
      SycPut(t, &it);
    } else if ((it.code == SYC_SGM && immediate && SycSubkind(it) >= SYC_SGM_PRG && SycSubkind(it) <= 126) ||
               it.code == SYC_FLUSH || it.code == SYC_NIP) {
      // The held word is expanded and held notifications are written before the item passes and
      // the flush is signalled.
      FlushWords(st);
      PassOn(t, it);
      SykFlushed(t);
    } else if (it.code == SYC_FIN) {
      FlushWords(st);
      SykEnd(t, static_cast<int>(it.value));
    } else if (!st.current_active) {
      PassOn(t, it);
    } else if (it.code == SYC_PTM_WORD) {
      // The previous word is written now and this one is held. On a failed read the task has
      // already ended.
      if (WordStep(st, &it)) st.state = kAfterWord;
    } else if (it.code == SYC_NOTIF && st.state == kAfterWord) {
      // Only a notification directly after a word is held. A second one finds kNotifHeld and takes
      // the last branch, giving "Doctor NOTIF NOTIF" for "Dr", NOTIF, NOTIF.
      SycQueuePush(&st.queue, t, &it);
      st.state = kNotifHeld;
    } else {
      if (it.length != 0 && !it.data && SycKeep(t, &it) <= 0) return;
      // Any other item ends the word: the held word and queued notifications are written before
      // it.
      st.state = kNothing;
      WordStep(st, nullptr);
      SycPut(t, &it);
    }
  });
}

void Clear(State& st) {
  st.pending.clear();
  st.word.clear();
  st.state = kNothing;
  SycQueueDrop(&st.queue, st.task);
}

void Close(SycTask* t) { SycCloseStateWith<State>(t, Clear); }

int Interrupt(SycTask* t, int code, void* data) {
  return SycClearOrResetWith<State>(t, code, data, [](State& st, const SycReset& r) {
    Clear(st);
    if (r.voice >= 0) SetVoice(st, static_cast<uint32_t>(r.voice));
  });
}

}  // namespace
}  // namespace abrev

SycModule AbrevModuleEntry() {
  return {.load = abrev::Load, .init = abrev::Init, .go = abrev::Go, .close = abrev::Close,
          .release = abrev::Release, .interrupt = abrev::Interrupt, .name = "abrev"};
}

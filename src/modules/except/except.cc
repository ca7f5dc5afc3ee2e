/*
 * Connects the exception module to the kernel's task life cycle. Load reads the options into the
 * shared Module and finds, for each marked voice of an eligible language, the record of its user
 * dictionary. Init runs for each task: it loads the dictionaries of voices marked 1 or 2, either
 * compiling them into memory or mapping them, and then selects the first voice marked 1. Go
 * handles one item per loop pass. Word items enter the window, separators and notifications queue
 * behind its last word, and any other item first flushes the window and is then passed on. Close
 * and Interrupt empty the window, and Load must run before Init because Init relies on the records
 * Load stored.
 */
#include "modules/except/except.h"

#include <cstring>

#include "appl/stored.h"
#include "appl/voice.h"
#include "kernel/options.h"
#include "kernel/stream.h"
#include "kernel/syk.h"
#include "kernel/trace.h"
#include "kernel/voice_names.h"
#include "modules/except/except_state.h"

namespace except {

// A function-local static, so every task shares one Module. Load and Release reset it to defaults.
Module& Modules() {
  static Module m;
  return m;
}

namespace {

constexpr const char* kName = "except";
constexpr const char* kSource = "FRONT\\EXCEPT\\SYC_EXC";

// Only languages 1 to 5 and 9 to 11 get a dictionary; Load skips voices in any other language.
bool Eligible(int language) { return (language >= 1 && language <= 5) || (language >= 9 && language <= 11); }

// The module is reset before the options are read. /h disables the module and /H compiles into
// ordinary memory. Load returns 1 even when a dictionary cannot be found, so a missing file never
// stops the program from starting.
int Load(const int* marks, int argc, char** argv, void*) {
  Module& m = Modules();
  m = Module{};
  int pos = -1;
  while (int c = SycNextOption(argc, argv, &pos)) {
    if (c == 'h') m.disabled = true;
    if (c == 'H') m.in_memory = true;
  }
  if (m.disabled || !marks) return 1;
  // The language is recorded for every usable voice, marked or not.
  for (int v = 0; v < SycVoicesUsable(); ++v) m.language[v] = SycVoiceTable()[v].language;
  SycForEachMarkedVoice(marks, [&](int v, const SycVoice& voice) {
    if (!Eligible(voice.language)) return;
    SycTrace(SYC_TRACE_PLAIN, "Module %s, Acces a la voix #%d (%s):\n", kName, v + 1, SycVoiceName(v));
    const std::string name = SycFieldText(voice.user_dict, sizeof voice.user_dict);
    // An empty name field or "-" means the voice has no user dictionary.
    if (name.empty() || name == "-") return;
    // A dictionary of a mapped image needs no file; any other one does.
    const char* voice_dir = SycVoiceDirectory();
    SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, name.c_str(), {voice_dir, ""});
    if (!rec || (rec->state != SYC_STAD_LOADED && SycFindFile(name.c_str(), {voice_dir, ""}).empty())) {
      SycTraceWhere(nullptr, kSource, __LINE__);
      SycTrace(SYC_TRACE_ATTENTION, "Module %s, loadfile : impossible de trouver l'userdic %s\n", kName,
               name.c_str());
      return;
    }
    // The record's own name becomes the path, and LoadDict reopens that path under /H.
    m.voice[v].rec = rec;
    m.voice[v].path = SycFieldText(rec->name, sizeof rec->name);
    SycTrace(SYC_TRACE_PLAIN, "\tuserdic:\t\t%s\n", m.voice[v].path.c_str());
  });
  return 1;
}

// The loaded flag makes repeated calls cheap, so tasks after the first reuse the same view. Under
// /H the block lives in `d.own` and is viewed in place. Otherwise SycLoadStad runs ExceptLoadFile
// to place the block in the execution area, and ExceptDictOf checks it and views it there.
bool LoadDict(VoiceDict& d) {
  if (d.loaded) return true;
  if (Modules().in_memory) {
    // Read anew from the file, kept out of static data.
    FILE* f = std::fopen(d.path.c_str(), "r");
    // A null `f` is handled inside ExceptCompile, which reports the fault and returns false.
    const bool ok = ExceptCompile(f, d.path.c_str(), &d.own);
    if (f) std::fclose(f);
    d.loaded = ok && ExceptDictView(d.own.data(), d.own.size(), &d.dict);
  } else {
    d.loaded = SycLoadStad(ExceptLoadFile, nullptr, d.rec, nullptr) && ExceptDictOf(d.rec, &d.dict);
  }
  return d.loaded;
}

void Release(int) { Modules() = Module{}; }

State* Own(SycTask* t) { return SycState<State>(t); }

// /H is read again here, so giving it at init also switches to in-memory compilation. The starting
// voice is the first one marked 1. A voice whose dictionary fails to load is reported and left
// without `has_dict`, but the task still starts.
int Init(SycTask* t, const int* vox, int argc, char** argv, void*) {
  Module& m = Modules();
  int pos = -1;
  while (int c = SycNextOption(argc, argv, &pos)) {
    if (c == 'H') m.in_memory = true;
  }
  State* st = SycOpenState<State>(t);
  if (!st) return 0;
  st->task = t;
  int current = -1;
  for (int v = 0; v < MAX_SYC_VOX; ++v) {
    const int mark = vox ? vox[v] : 0;
    if (mark == 1 && current < 0) current = v;
    VoiceDict& d = m.voice[v];
    // A voice is skipped when it is not marked 1 or 2, has no record, or the module is disabled.
    if ((mark != 1 && mark != 2) || !d.rec || m.disabled) continue;
    if (!LoadDict(d)) {
      SycTraceWhere(t, kSource, __LINE__);
      SycTrace(SYC_TRACE_ATTENTION, "Module %s, Impossible de charger l'userdic %s pour la voix #%d (%s):\n", kName,
               d.path.c_str(), v + 1, SycVoiceName(v));
      continue;
    }
    st->has_dict[v] = true;
  }
  SelectVoice(*st, current >= 0 ? current : SycVoiceDefault());
  return 1;
}

// Puts an item read from the input, its payload fetched first; false when
// the payload could not be kept (the task has then ended).
bool PassOn(SycTask* t, SycItem& it) {
  // A non-zero length with no data means the payload is still in the input, so it must be kept
  // before the item is put.
  if (it.length != 0 && !it.data && SycKeep(t, &it) <= 0) {
    SycTraceWhere(t, kSource, __LINE__);
    SycTrace(SYC_TRACE_PERTE, "ERREUR SycKeep\n");
    SykEnd(t, 1936);
    return false;
  }
  SycPut(t, &it);
  return true;
}

// The buffer is sized to the payload and read whole. A short read leaves an empty string, and the
// text is cut at its first NUL, so a payload "New\0\0" gives "New".
std::string ReadText(SycTask* t, const SycItem& it) {
  std::string s(static_cast<size_t>(SycPayloadSize(it)), '\0');
  if (!s.empty() && SycRead(t, s.data(), static_cast<int>(s.size())) != static_cast<int>(s.size())) s.clear();
  s.resize(strnlen(s.data(), s.size()));
  return s;
}

int Go(SycTask* t) {
  // The branch order matters. An immediate voice change flushes the window under the old voice
  // before switching. Without a dictionary, items pass straight through. With one, FIN first
  // flushes the window so held words are not lost.
  return SykLoopWith(t, Own(t), [t](State& st) {
    SycItem it = SycNext(t);
    const bool immediate = it.length == 0;
    if (it.code == SYC_NULL) {
      SykStarved(t);
    } else if (it.code == SYC_VOX && immediate) {
      FlushWindow(st);
      SelectVoice(st, static_cast<int>(it.value));
      SycPut(t, &it);
    } else if (!st.dict) {
      if (it.code == SYC_FIN) {
        SykEnd(t, static_cast<int>(it.value));
      } else if (PassOn(t, it) && (it.code == SYC_FLUSH || it.code == SYC_NIP)) {
        SykFlushed(t);
      }
    } else if (it.code == SYC_PTM_WORD) {
      AddWord(st, ReadText(t, it));
    } else if (it.code == SYC_FIN) {
      FlushWindow(st);
      SykEnd(t, static_cast<int>(it.value));
    } else {
      // This repeats PassOn's payload fetch without the put, because the item may be queued
      // instead of being sent now.
      if (it.length != 0 && !it.data && SycKeep(t, &it) <= 0) {
        SycTraceWhere(t, kSource, __LINE__);
        SycTrace(SYC_TRACE_PERTE, "ERREUR SycKeep\n");
        SykEnd(t, 1936);
        return;
      }
      // When the item queues behind the window's last word, it leaves later with that word, as the
      // separator test expects, so nothing more is done now.
      if ((it.code == SYC_PTM_SEPR || it.code == SYC_NOTIF) && QueueBehind(st, it)) return;
      FlushWindow(st);
      SycPut(t, &it);
      // Segment immediates whose subkind lies between SYC_SGM_PRG and 126, and FLUSH and NIP
      // items, are reported as flushed, which happens only after the window has been emptied and
      // the item put.
      const bool flush = (it.code == SYC_SGM && immediate && SycSubkind(it) >= SYC_SGM_PRG &&
                          SycSubkind(it) <= 126) ||
                         it.code == SYC_FLUSH || it.code == SYC_NIP;
      if (flush) SykFlushed(t);
    }
  });
}

// Closing drops the window together with any items queued behind its words.
void Close(SycTask* t) { SycCloseStateWith<State>(t, ClearWindow); }

int Interrupt(SycTask* t, int code, void* data) {
  // Clear and reset both drop the window. A reset reselects the voice only when it names one
  // (voice at least 0); the test's -1 leaves the voice as it was.
  return SycClearOrResetWith<State>(t, code, data, [](State& st, const SycReset& r) {
    ClearWindow(st);
    if (r.voice >= 0) SelectVoice(st, r.voice);
  });
}

}  // namespace
}  // namespace except

SycModule ExceptModuleEntry() {
  return {.load = except::Load, .init = except::Init, .go = except::Go, .close = except::Close,
          .release = except::Release, .interrupt = except::Interrupt, .name = "except"};
}

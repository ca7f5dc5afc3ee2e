/*
 * Holds, for one back-end module, its shared options, the voice-to-dictionary-record mapping and
 * the voice switch with its fallbacks. Load runs once at module start: it locates each marked
 * voice's descriptor, builds one record per distinct descriptor path, then calls prepare and
 * load_now. FilesOf copies the file names a descriptor lists, so MissingFile can still check them
 * after the initialisation area is released. Init fills a task's marks before its first Switch,
 * which releases the current voice and attaches the new one or a fallback.
 */
#include "appl/voice_slots.h"

#include <algorithm>

#include "appl/dico_desc.h"
#include "appl/stored.h"
#include "appl/voice.h"
#include "kernel/options.h"
#include "kernel/trace.h"
#include "kernel/voice_names.h"

void SycVoiceMarks::Init(const int* task_marks) {
  // The first voice with mark 1 overrides the process default; with marks {0,2,1} the standard
  // voice is 2.
  standard = SycVoiceTable() ? SycVoiceDefault() : 0;
  for (int v = 0; task_marks && v < MAX_SYC_VOX; ++v) {
    if (task_marks[v] == 1) {
      standard = v;
      break;
    }
  }
  for (int v = 0; v < MAX_SYC_VOX; ++v) marks[v] = task_marks ? task_marks[v] : (v == 0);
  // With no current voice, the first Switch never returns SYC_VOICE_SAME.
  current = -1;
}

bool SycVoiceSlots::TakeOption(int c, int argc, char* const* argv, int* pos) {
  if (c == 'H') {
    no_voice_ = true;
    return true;
  }
  if (c != 'S' && c != 's') return false;
  // The directory is the next argument, taken so that the scan for options
  // goes on after it (a directory such as "/data" is not options).
  if (*pos + 1 < argc && argv[*pos + 1]) {
    data_dir_ = argv[++*pos];
    // A separator is appended so file names can follow directly: /data becomes /data/, while an
    // empty value stays empty.
    if (!data_dir_.empty() && data_dir_.back() != '/' && data_dir_.back() != '\\') data_dir_ += '/';
  }
  return true;
}

void SycVoiceSlots::TakeOptions(int argc, char* const* argv, const std::function<void(int c, int* pos)>& other) {
  int pos = -1;
  while (int c = SycNextOption(argc, argv, &pos))
    if (!TakeOption(c, argc, argv, &pos) && other) other(c, &pos);
}

// What a dictionary's descriptor names beside itself.
SycVoiceSlots::Files SycVoiceSlots::FilesOf(const SycStadFile* desc_rec, const std::string& path) {
  SycVoiceSlots::Files f;
  char dir[DICO_NAME];
  DicoDirectory(path.c_str(), dir, sizeof dir);
  f.dir = dir;
  const DicoDesc* d = DicoDescOf(desc_rec);
  // Without a descriptor only the directory is kept, so MissingFile finds nothing missing for this
  // record.
  if (!d) return f;
  auto add = [&](const char* field, size_t size) {
    const std::string name = SycFieldText(field, size);
    if (!name.empty()) f.names.push_back(name);
  };
  add(d->axm, sizeof d->axm);
  if (d->unit_type == DICO_CRYPTO) add(d->cry, sizeof d->cry);
  // The part count is clamped so a bad value never indexes past seg or ana; the order of the add
  // calls is the order in which MissingFile reports.
  for (int p = 0; p < std::clamp(d->parts, 0, DICO_MAX_PARTS); ++p) {
    add(d->seg[p], sizeof d->seg[p]);
    add(d->ana[p], sizeof d->ana[p]);
  }
  return f;
}

std::string SycVoiceSlots::MissingFile(int v) const {
  const int d = Dico(v);
  // A voice with no record reports nothing missing.
  if (d < 0 || static_cast<size_t>(d) >= files_.size()) return "";
  const Files& f = files_[static_cast<size_t>(d)];
  for (const std::string& name : f.names)
    if (!SycGetStadCompiled(SYC_AREA_EXEC, name.c_str(), {f.dir.c_str()})) return name;
  return "";
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
bool SycVoiceSlots::Load(const int* marks, const Build& build, const Prepare& prepare, const LoadNow& load_now) {
  if (!SycVoiceTable()) return true;
  const int count = std::min(SycVoiceCount(), MAX_SYC_VOX);
  for (int v = 0; v < count; ++v) {
    // Null marks mean voice 0 at mark 1 only; a mark outside 1 to 3 leaves the voice without a
    // record.
    const int mark = marks ? marks[v] : (v == 0 ? 1 : 0);
    if (mark < 1 || mark > 3) continue;
    const SycVoice& voice = SycVoiceTable()[v];
    SycTrace(SYC_TRACE_PLAIN, "Module %s, Acces a la voix #%d (%s):\n", module_, v + 1, SycVoiceName(v));
    SycStadFile* desc = LocateDicoDesc(SycFieldText(voice.dico, sizeof voice.dico).c_str(),
                                       data_dir_.empty() ? nullptr : data_dir_.c_str());
    int d = -1;
    if (desc) {
      const std::string path = SycFieldText(desc->name, sizeof desc->name);
      // Voices naming the same descriptor path share one record: if voices 0 and 2 both name P,
      // voice 2 reuses index 0 without calling build.
      const auto known = std::find(paths_.begin(), paths_.end(), path);
      if (known != paths_.end()) {
        d = static_cast<int>(known - paths_.begin());
      } else if (build(desc, path)) {
        // The new index equals the size before the push, which matches the one record build
        // appended.
        d = static_cast<int>(paths_.size());
        paths_.push_back(path);
        files_.push_back(FilesOf(desc, path));
      }
    }
    // Any failure stops the whole load; voices handled earlier keep their records.
    if (d < 0 || !prepare(v, d)) {
      SYC_REPORT(SYC_TRACE_INTERVENTION, nullptr, "Acces impossible a la voix #%d (%s), module %s.\n", v + 1,
                 SycVoiceName(v), module_);
      return false;
    }
    dico_[v] = d;
    // Mark 3 voices are loaded on demand, so load_now is skipped.
    if (mark == 3) continue;
    if (const char* failed = load_now(v, d)) {
      SYC_REPORT(SYC_TRACE_INTERVENTION, nullptr, failed, v + 1, SycVoiceName(v), module_);
      return false;
    }
  }
  return true;
}
#pragma GCC diagnostic pop

namespace {

// The fallback steps: the voice tried, what is said when it is taken and
// when it cannot be.
struct Step {
  const char* taken;
  const char* lost;
};
constexpr Step kSteps[3] = {
    {"on conserve la voix courante, voix #%d (%s)\n", "impossible de retrouver la voix courante, voix #%d (%s)\n"},
    {"retour a la voix standard du canal, voix #%d (%s)\n",
     "impossible de retrouver la voix standard du canal, voix #%d (%s)\n"},
    {"retour a la voix de base du processus, voix #%d (%s)\n",
     "impossible de retrouver la voix de base du processus, voix #%d (%s)\n"},
};

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
SycVoiceSwitch SycVoiceSlots::Switch(SycVoiceMarks& task, SycTask* where, int v, const std::function<void()>& release,
                                     const Attach& attach) const {
  if (v == task.current) return SYC_VOICE_SAME;
  const int previous = task.current;
  // Release runs even when the module then goes idle.
  release();
  if (!task.Uses(v) || (no_voice_ && Dico(v) < 0)) {
    // The voice still becomes current, so asking for it again returns SYC_VOICE_SAME.
    task.current = v;
    return SYC_VOICE_IDLE;
  }
  // A voice is taken only with every file of its dictionary at hand.
  const auto take = [&](int w) {
    const std::string missing = MissingFile(w);
    if (missing.empty()) return attach(w);
    SYC_REPORT(SYC_TRACE_INTERVENTION, where, "fichier %s introuvable pour la voix #%d (%s), module %s\n",
               missing.c_str(), w + 1, SycVoiceName(w), module_);
    return false;
  };
  if (take(v)) {
    task.current = v;
    return SYC_VOICE_TAKEN;
  }
  SYC_REPORT(SYC_TRACE_INTERVENTION, where, "impossible d'utiliser la voix #%d (%s)\n", v + 1, SycVoiceName(v));
  // The previous voice may be -1, which the range test below skips.
  const int order[3] = {previous, task.standard, SycVoiceDefault()};
  for (int i = 0; i < 3; ++i) {
    const int w = order[i];
    const bool ok = w >= 0 && w < MAX_SYC_VOX && take(w);
    SycTraceWhere(where, __FILE__, __LINE__);
    // Only the last step's failure is reported at loss level; earlier ones stay at intervention
    // level.
    SycTrace(ok || i < 2 ? SYC_TRACE_INTERVENTION : SYC_TRACE_PERTE, ok ? kSteps[i].taken : kSteps[i].lost, w + 1,
             SycVoiceName(w));
    if (ok) {
      task.current = w;
      return SYC_VOICE_FALLBACK;
    }
  }
  task.current = -1;
  return SYC_VOICE_LOST;
}
#pragma GCC diagnostic pop

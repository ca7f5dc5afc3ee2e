#include "appl/voice_slots.h"

#include <algorithm>

#include "appl/dico_desc.h"
#include "appl/stored.h"
#include "appl/voice.h"
#include "kernel/options.h"
#include "kernel/trace.h"
#include "kernel/voice_names.h"

void SycVoiceMarks::Init(const int* task_marks) {
  standard = SycVoiceTable() ? SycVoiceDefault() : 0;
  for (int v = 0; task_marks && v < MAX_SYC_VOX; ++v) {
    if (task_marks[v] == 1) {
      standard = v;
      break;
    }
  }
  for (int v = 0; v < MAX_SYC_VOX; ++v) marks[v] = task_marks ? task_marks[v] : (v == 0);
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
    if (!data_dir_.empty() && data_dir_.back() != '/' && data_dir_.back() != '\\') data_dir_ += '/';
  }
  return true;
}

void SycVoiceSlots::TakeOptions(int argc, char* const* argv, const std::function<void(int c, int* pos)>& other) {
  int pos = -1;
  while (int c = SycNextOption(argc, argv, &pos))
    if (!TakeOption(c, argc, argv, &pos) && other) other(c, &pos);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
bool SycVoiceSlots::Load(const int* marks, const Build& build, const Prepare& prepare, const LoadNow& load_now) {
  if (!SycVoiceTable()) return true;
  const int count = std::min(SycVoiceCount(), MAX_SYC_VOX);
  for (int v = 0; v < count; ++v) {
    const int mark = marks ? marks[v] : (v == 0 ? 1 : 0);
    if (mark < 1 || mark > 3) continue;
    const SycVoice& voice = SycVoiceTable()[v];
    SycTrace(SYC_TRACE_PLAIN, "Module %s, Acces a la voix #%d (%s):\n", module_, v + 1, SycVoiceName(v));
    SycStadFile* desc = LocateDicoDesc(SycFieldText(voice.dico, sizeof voice.dico).c_str(),
                                       data_dir_.empty() ? nullptr : data_dir_.c_str());
    int d = -1;
    if (desc) {
      const std::string path = SycFieldText(desc->name, sizeof desc->name);
      const auto known = std::find(paths_.begin(), paths_.end(), path);
      if (known != paths_.end()) {
        d = static_cast<int>(known - paths_.begin());
      } else if (build(desc, path)) {
        d = static_cast<int>(paths_.size());
        paths_.push_back(path);
      }
    }
    if (d < 0 || !prepare(v, d)) {
      SYC_REPORT(SYC_TRACE_INTERVENTION, nullptr, "Acces impossible a la voix #%d (%s), module %s.\n", v + 1,
                 SycVoiceName(v), module_);
      return false;
    }
    dico_[v] = d;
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
  release();
  if (!task.Uses(v) || (no_voice_ && Dico(v) < 0)) {
    task.current = v;
    return SYC_VOICE_IDLE;
  }
  if (attach(v)) {
    task.current = v;
    return SYC_VOICE_TAKEN;
  }
  SYC_REPORT(SYC_TRACE_INTERVENTION, where, "impossible d'utiliser la voix #%d (%s)\n", v + 1, SycVoiceName(v));
  const int order[3] = {previous, task.standard, SycVoiceDefault()};
  for (int i = 0; i < 3; ++i) {
    const int w = order[i];
    const bool ok = w >= 0 && w < MAX_SYC_VOX && attach(w);
    SycTraceWhere(where, __FILE__, __LINE__);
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

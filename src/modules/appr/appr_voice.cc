// The voices of the unit matcher: locating each voice's dictionary files and
// rules at module load, loading them (at load, or on demand when a task
// switches to the voice), and the voice switching procedure with its
// fallbacks.
#include <cstring>

#include "appl/resource.h"
#include "appl/stored.h"
#include "appl/voice.h"
#include "kernel/options.h"
#include "kernel/trace.h"
#include "kernel/voice_names.h"
#include "modules/appr/appr_state.h"

namespace appr {

Module& Modules() {
  static Module m;
  return m;
}

namespace {

const char* VoiceLabel(int v) { return SycVoiceName(v); }


// Finds the voice's rule file: its own name, or for "-" the dictionary's.
SycStadFile* LocateRules(const SycVoice& voice, const DicoRecord& d) {
  const bool dash = std::strcmp(voice.rules, "-") == 0;
  std::string name = dash ? d.name : SycFieldText(voice.rules, sizeof voice.rules);
  char desc_dir[DICO_NAME];
  DicoDirectory(d.desc_path.c_str(), desc_dir, sizeof desc_dir);
  const char* rgl = SycResource(nullptr, {"Syc", "Synthe", "V1", "RglDir"});
  if (!rgl) rgl = SycResource(nullptr, {"Syc", "Synthe", "RglDir"});
  if (!rgl) rgl = "";
  SycStadFile* rec = name.empty() ? nullptr
                                  : SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, name.c_str(),
                                               {dash ? desc_dir : SycResourceDirectory(), "", rgl,
                                                "c:\\newdic"});
  if (!rec) {
    SYC_REPORT(SYC_TRACE_PERTE, nullptr, "Impossible de localiser les regles  de concatenation %s, ",
               name.c_str());
    SycTrace(SYC_TRACE_PLAIN, "\n");
    return nullptr;
  }
  SycTrace(SYC_TRACE_PLAIN, "\tregles de concat.\t%s\n", rec->name);
  return rec;
}

// The dictionary record of a descriptor, shared by path; -1 on failure.
int DicoOf(const SycStadFile* desc_rec, bool on_demand) {
  Module& m = Modules();
  const std::string path = SycFieldText(desc_rec->name, sizeof desc_rec->name);
  for (size_t i = 0; i < m.dicos.size(); ++i) {
    if (m.dicos[i].desc_path == path) {
      if (!on_demand) m.dicos[i].on_demand = false;
      return static_cast<int>(i);
    }
  }
  const DicoDesc* desc = DicoDescOf(desc_rec);
  if (!desc) return -1;
  DicoRecord d;
  d.desc_path = path;
  std::memcpy(d.desc_key.name, desc_rec->name, sizeof d.desc_key.name);
  d.desc_key.name[sizeof d.desc_key.name - 1] = '\0';
  d.name = SycFieldText(desc->name, sizeof desc->name);
  d.language = desc->language;
  d.unit_type = desc->unit_type;
  d.compression = desc->compression;
  d.parts = desc->parts;
  d.on_demand = on_demand;
  SycTrace(SYC_TRACE_PLAIN, "\tdescript. de dicophone\t%s\n", d.desc_path.c_str());
  char dir[DICO_NAME];
  DicoDirectory(path.c_str(), dir, sizeof dir);
  d.phones = DicoPhonesRecord(desc_rec);
  if (!d.phones) return -1;
  SycTrace(SYC_TRACE_PLAIN, "\tliste de phonemes\t%s\n", d.phones->name);
  if (d.unit_type == DICO_CRYPTO) {
    d.crypto = desc->cry[0] ? SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, desc->cry, {dir}) : nullptr;
    if (!d.crypto) return -1;
    SycTrace(SYC_TRACE_PLAIN, "\tliste crypto-polyph.\t%s\n", d.crypto->name);
  }
  d.axm = desc->axm[0] ? SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, desc->axm, {dir}) : nullptr;
  if (!d.axm) return -1;
  SycTrace(SYC_TRACE_PLAIN, "\ttable d'acces\t\t%s\n", d.axm->name);
  m.dicos.push_back(std::move(d));
  return static_cast<int>(m.dicos.size() - 1);
}

bool Prepare(int v, int mark) {
  Module& m = Modules();
  const SycVoice& voice = SycVoiceTable()[v];
  SycTrace(SYC_TRACE_PLAIN, "Module %s, Acces a la voix #%d (%s):\n", kName, v + 1, VoiceLabel(v));
  SycStadFile* desc = LocateDicoDesc(SycFieldText(voice.dico, sizeof voice.dico).c_str(),
                                     m.data_dir.empty() ? nullptr : m.data_dir.c_str());
  VoiceSlot& s = m.slots[v];
  s.dico = desc ? DicoOf(desc, mark == 3) : -1;
  s.rules = s.dico >= 0 ? LocateRules(voice, m.dicos[static_cast<size_t>(s.dico)]) : nullptr;
  if (!s.rules) {
    SYC_REPORT(SYC_TRACE_INTERVENTION, nullptr, "Acces impossible a la voix #%d (%s), module %s.\n", v + 1,
               VoiceLabel(v), kName);
    return false;
  }
  s.language = voice.language;
  s.prepared = true;
  Voice tables;
  if (mark != 3 && !LoadVoice(v, &tables)) {
    SYC_REPORT(SYC_TRACE_INTERVENTION, nullptr,
               "Chargement du dicophone ou des regles de concatenation impossible pour la voix #%d (%s), "
               "module %s.\n",
               v + 1, VoiceLabel(v), kName);
    return false;
  }
  return true;
}

}  // namespace

int Load(const int* marks, int argc, char** argv, void*) {
  Module& m = Modules();
  m = Module{};
  int pos = -1;
  while (int c = SycNextOption(argc, argv, &pos)) {
    if (c == 'H' || c == 'h') {
      m.no_voice = true;
    } else if ((c == 'S' || c == 's') && pos + 1 < argc) {
      m.data_dir = argv[pos + 1];
      if (!m.data_dir.empty() && m.data_dir.back() != '/' && m.data_dir.back() != '\\') m.data_dir += '/';
    }
  }
  if (!SycVoiceTable()) return 1;
  const int count = std::min(SycVoiceCount(), MAX_SYC_VOX);
  for (int v = 0; v < count; ++v) {
    const int mark = marks ? marks[v] : (v == 0 ? 1 : 0);
    if (mark < 1 || mark > 3) continue;
    if (!Prepare(v, mark)) return 0;
  }
  return 1;
}

void Release(int) { Modules() = Module{}; }

bool LoadVoice(int v, Voice* out) {
  *out = Voice{};
  Module& m = Modules();
  if (v < 0 || v >= MAX_SYC_VOX || !m.slots[v].prepared) {
    SYC_REPORT(SYC_TRACE_INTERVENTION, nullptr, "Voix %d non declaree ? (fichier %s ligne %d)\n", v,
               __FILE__, __LINE__);
    return false;
  }
  VoiceSlot& s = m.slots[v];
  DicoRecord& d = m.dicos[static_cast<size_t>(s.dico)];
  if (!SycLoadStad(LoadDicoPhones, &d.desc_key, d.phones, nullptr) || !(out->dico = DicoPhonesOf(d.phones))) {
    SYC_REPORT(SYC_TRACE_PERTE, nullptr, "Impossible de lire les phonemes de %s, ", d.desc_path.c_str());
    SycTrace(SYC_TRACE_PLAIN, "\n");
    return false;
  }
  const uint32_t cry_size = d.compression == 1 ? sizeof(DicoCrypto132) : sizeof(DicoCrypto68);
  AxmArg axm{out->dico->count, d.unit_type, d.compression, nullptr};
  if (d.unit_type == DICO_CRYPTO) {
    DicoCryptoArg arg{d.unit_type, d.compression};
    if (!SycLoadStad(LoadCryptoList, &arg, d.crypto, nullptr) ||
        !(axm.crypto = DicoCryptoIndexOf(d.crypto, cry_size))) {
      SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "Impossible de lire la liste de crypto-polyphones %s.\n",
                 d.crypto->name);
      return false;
    }
  }
  if (!SycLoadStad(LoadAxm, &axm, d.axm, nullptr) ||
      !AxmViewOf(d.axm, out->dico->count, d.compression == 1, &out->axm)) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "Construction de la table d'acces impossible (axm: %s).\n",
               d.axm->name);
    return false;
  }
  RuleLoadArg rarg{s.language, out->dico};
  if (!SycLoadStad(LoadRules, &rarg, s.rules, nullptr) || !(out->rules = RuleSetOf(s.rules)) ||
      !(out->ext = RuleRef<DicoPhones>(out->rules, out->rules->phones))) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "Chargement des regles impossible (%s).\n", s.rules->name);
    *out = Voice{};
    return false;
  }
  out->silence = 0;
  for (int i = 0; i < out->dico->count; ++i) {
    if (out->dico->charac[i] == DICO_CHAR_LO) {
      out->silence = i;
      break;
    }
  }
  return true;
}

bool SwitchVoice(State& st, int v) {
  if (v == st.current) return true;
  const int previous = st.current;
  st.active = false;
  st.voice = Voice{};
  if (v < 0 || v >= MAX_SYC_VOX || st.marks[v] == 0) {
    st.current = v;
    return true;
  }
  int taken = v;
  Voice tables;
  if (!LoadVoice(v, &tables)) {
    SYC_REPORT(SYC_TRACE_INTERVENTION, st.task, "impossible d'utiliser la voix #%d (%s)\n", v + 1, VoiceLabel(v));
    const int order[3] = {previous, st.standard, SycVoiceDefault()};
    taken = -1;
    for (int i = 0; i < 3 && taken < 0; ++i) {
      const int w = order[i];
      const bool ok = w >= 0 && w < MAX_SYC_VOX && LoadVoice(w, &tables);
      const int level = ok || i < 2 ? SYC_TRACE_INTERVENTION : SYC_TRACE_PERTE;
      SycTraceWhere(st.task, __FILE__, __LINE__);
      if (i == 0 && ok) SycTrace(level, "on conserve la voix courante, voix #%d (%s)\n", w + 1, VoiceLabel(w));
      if (i == 0 && !ok) SycTrace(level, "impossible de retrouver la voix courante, voix #%d (%s)\n", w + 1, VoiceLabel(w));
      if (i == 1 && ok) SycTrace(level, "retour a la voix standard du canal, voix #%d (%s)\n", w + 1, VoiceLabel(w));
      if (i == 1 && !ok)
        SycTrace(level, "impossible de retrouver la voix standard du canal, voix #%d (%s)\n", w + 1, VoiceLabel(w));
      if (i == 2 && ok) SycTrace(level, "retour a la voix de base du processus, voix #%d (%s)\n", w + 1, VoiceLabel(w));
      if (i == 2 && !ok)
        SycTrace(level, "impossible de retrouver la voix de base du processus, voix #%d (%s)\n", w + 1,
                 VoiceLabel(w));
      if (ok) taken = w;
    }
    if (taken < 0) {
      st.current = -1;
      return false;
    }
    EmitImmediate(st, SYC_VOX, static_cast<uint32_t>(taken));
  }
  st.current = taken;
  st.voice = tables;
  st.active = true;
  EmitImmediate(st, SYC_C_UAC, 3);
  return true;
}

}  // namespace appr

// The voices of the unit matcher: each voice's dictionary files and rules,
// located at module load through the back end's voice table and loaded
// there or on demand when a task switches to the voice.
#include <cstring>

#include "appl/resource.h"
#include "appl/stored.h"
#include "appl/voice.h"
#include "appl/voice_slots.h"
#include "kernel/trace.h"
#include "kernel/voice_names.h"
#include "modules/appr/appr_state.h"

namespace appr {

// One function-local Module, shared by Load, Release, LoadVoice and SwitchVoice.
Module& Modules() {
  static Module m;
  return m;
}

namespace {

// Finds the voice's rule file: its own name, or for "-" the dictionary's.
SycStadFile* LocateRules(const SycVoice& voice, const DicoRecord& d) {
  // With "-" the rule file takes the dictionary's name and is searched first in the descriptor's
  // directory; otherwise its own name is searched first in the resource directory, and then in "",
  // the RglDir resource and "c:\\newdic".
  const bool dash = std::strcmp(voice.rules, "-") == 0;
  std::string name = dash ? d.name : SycFieldText(voice.rules, sizeof voice.rules);
  char desc_dir[DICO_NAME];
  DicoDirectory(d.desc_path.c_str(), desc_dir, sizeof desc_dir);
  // RglDir is looked up under V1 first, then without it, and is empty when neither is set.
  const char* rgl = SycResource(nullptr, {"Syc", "Synthe", "V1", "RglDir"});
  if (!rgl) rgl = SycResource(nullptr, {"Syc", "Synthe", "RglDir"});
  if (!rgl) rgl = "";
  // An empty name skips the search and is reported as a failure to locate.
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

// A dictionary's record: the descriptor's fields and its files located.
bool BuildDico(const SycStadFile* desc_rec, const DicoDesc& desc, DicoRecord* out) {
  // d.desc_path must already be filled by the caller, since path refers to it.
  DicoRecord& d = *out;
  const std::string& path = d.desc_path;
  d.name = SycFieldText(desc.name, sizeof desc.name);
  d.language = desc.language;
  d.unit_type = desc.unit_type;
  d.compression = desc.compression;
  d.parts = desc.parts;
  SycTrace(SYC_TRACE_PLAIN, "\tdescript. de dicophone\t%s\n", d.desc_path.c_str());
  char dir[DICO_NAME];
  DicoDirectory(path.c_str(), dir, sizeof dir);
  d.phones = DicoLocatePhones(desc_rec, &d.desc_key, path);
  if (!d.phones) return false;
  SycTrace(SYC_TRACE_PLAIN, "\tliste de phonemes\t%s\n", d.phones->name);
  // A crypto list is only required for DICO_CRYPTO dictionaries; an empty cry name fails the
  // dictionary.
  if (d.unit_type == DICO_CRYPTO) {
    d.crypto = desc.cry[0] ? SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, desc.cry, {dir}) : nullptr;
    if (!d.crypto) return false;
    SycTrace(SYC_TRACE_PLAIN, "\tliste crypto-polyph.\t%s\n", d.crypto->name);
  }
  // An access table is required for every unit type and is found in the descriptor's directory.
  d.axm = desc.axm[0] ? SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, desc.axm, {dir}) : nullptr;
  if (!d.axm) return false;
  SycTrace(SYC_TRACE_PLAIN, "\ttable d'acces\t\t%s\n", d.axm->name);
  return true;
}

}  // namespace

// Resets the module, then lets the voice table build each dictionary record, locate each voice's
// rules and test-load each voice; the last callback returns null on success or a message format.
// Returns 1 or 0.
int Load(const int* marks, int argc, char** argv, void*) {
  Module& m = Modules();
  m = Module{};
  m.voices.TakeOptions(argc, argv);
  // Started without a voice, the unit matcher still prepares the voices a
  // task may switch to.
  const bool ok = m.voices.Load(
      marks, BuildDico,
      [&](int v, const DicoRecord& d) {
        // Slots are indexed by voice number; a voice without a rule file fails here.
        const SycVoice& voice = SycVoiceTable()[v];
        m.slots[v].rules = LocateRules(voice, d);
        m.slots[v].language = voice.language;
        return m.slots[v].rules != nullptr;
      },
      [](int v, const DicoRecord&) -> const char* {
        // The loaded tables are dropped: only whether the voice can load counts here.
        Voice tables;
        return LoadVoice(v, &tables) ? nullptr
                                     : "Chargement du dicophone ou des regles de concatenation impossible pour la "
                                       "voix #%d (%s), module %s.\n";
      });
  return ok ? 1 : 0;
}

void Release(int) { Modules() = Module{}; }

// Loads in order: phones, then the crypto list whose index feeds the access table's argument, then
// the access table sized by the phone count, then the rules.
bool LoadVoice(int v, Voice* out) {
  *out = Voice{};
  Module& m = Modules();
  DicoRecord* dico = m.voices.Of(v);
  if (!dico || !m.slots[v].rules) {
    SYC_REPORT(SYC_TRACE_INTERVENTION, nullptr, "Voix %d non declaree ? (fichier %s ligne %d)\n", v,
               __FILE__, __LINE__);
    return false;
  }
  const VoiceRules& s = m.slots[v];
  DicoRecord& d = *dico;
  if (!(out->dico = DicoLoadPhones(&d.desc_key, d.phones, d.desc_path))) return false;
  // Compression 1 selects the 132-byte crypto record; any other value the 68-byte one.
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
  // The silence is the first phone flagged DICO_CHAR_LO, or 0 when none is.
  for (int i = 0; i < out->dico->count; ++i) {
    if (out->dico->charac[i] == DICO_CHAR_LO) {
      out->silence = i;
      break;
    }
  }
  return true;
}

// SAME and IDLE leave the state as it is, and LOST fails; otherwise the new tables are installed,
// the task made active and SYC_C_UAC 3 emitted, preceded by SYC_VOX with the current voice on a
// fallback.
bool SwitchVoice(State& st, int v) {
  Voice tables;
  const SycVoiceSwitch r = Modules().voices.Switch(
      st.voices, st.task, v,
      [&] {
        st.active = false;
        st.voice = Voice{};
      },
      [&](int w) { return LoadVoice(w, &tables); });
  if (r == SYC_VOICE_SAME || r == SYC_VOICE_IDLE) return true;
  if (r == SYC_VOICE_LOST) return false;
  if (r == SYC_VOICE_FALLBACK) EmitImmediate(st, SYC_VOX, static_cast<uint32_t>(st.voices.current));
  st.voice = tables;
  st.active = true;
  EmitImmediate(st, SYC_C_UAC, 3);
  return true;
}

}  // namespace appr

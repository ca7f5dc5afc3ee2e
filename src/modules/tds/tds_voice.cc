// The voices of the synthesizer: each voice's dictionary located at load
// (descriptor, phone table, the speech signal of the parts it holds), and
// the tables of the voice in use.
#include <algorithm>
#include <cstring>
#include <string>

#include "appl/dico_desc.h"
#include "appl/dico_files.h"
#include "appl/stored.h"
#include "appl/voice.h"
#include "kernel/trace.h"
#include "kernel/voice_names.h"
#include "modules/tds/tds_module.h"

namespace tds {

Module& Modules() {
  static Module m;
  return m;
}

namespace {


int DicoOf(const SycStadFile* desc_rec) {
  Module& m = Modules();
  const std::string path = SycFieldText(desc_rec->name, sizeof desc_rec->name);
  for (size_t i = 0; i < m.dicos.size(); ++i)
    if (m.dicos[i].desc_path == path) return static_cast<int>(i);
  const DicoDesc* desc = DicoDescOf(desc_rec);
  if (!desc) return -1;
  Dico d;
  d.desc_path = path;
  std::memcpy(d.desc_key.name, desc_rec->name, sizeof d.desc_key.name);
  d.desc_key.name[sizeof d.desc_key.name - 1] = '\0';
  d.rate = desc->frequency;
  d.coding = desc->coding;
  d.parts = std::clamp(desc->parts, 0, TDS_MAX_PARTS);
  char dir[DICO_NAME];
  DicoDirectory(path.c_str(), dir, sizeof dir);
  d.phones = DicoPhonesRecord(desc_rec);
  if (!d.phones) {
    SYC_REPORT(SYC_TRACE_PERTE, nullptr, "Impossible de localiser les phonemes de %s, ", path.c_str());
    SycTrace(SYC_TRACE_PLAIN, "\n");
    return -1;
  }
  SycTrace(SYC_TRACE_PLAIN, "\tliste de phonemes\t%s\n", d.phones->name);
  for (int k = 0; k < d.parts; ++k) {
    const std::string ana = SycFieldText(desc->ana[k], sizeof desc->ana[k]);
    d.ana[k] = ana.empty() ? nullptr : SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, ana.c_str(), {dir});
    if (k < m.hold_parts) {
      if (!d.ana[k]) {
        SYC_REPORT(SYC_TRACE_PERTE, nullptr, "Impossible de localiser le signal de parole[%d] %s, descripteur %s, ",
                   k, ana.c_str(), path.c_str());
        SycTrace(SYC_TRACE_PLAIN, "\n");
        return -1;
      }
      SycTrace(SYC_TRACE_PLAIN, "\tsignal de parole[%d]\t%s\n", k, d.ana[k]->name);
    }
  }
  if (d.coding == DICO_TRAME && !LocateTrame(d, SycFieldText(desc->decomp, sizeof desc->decomp).c_str(), dir)) {
    ReleaseTrame(d);
    return -1;
  }
  m.dicos.push_back(std::move(d));
  return static_cast<int>(m.dicos.size() - 1);
}

}  // namespace

namespace {

void ReleaseAll() {
  Module& m = Modules();
  for (Dico& d : m.dicos) ReleaseTrame(d);
  m = Module{};
}

}  // namespace

int Load(const int* marks, int argc, char** argv, void*) {
  Module& m = Modules();
  ReleaseAll();
  int pos = -1;
  while (int c = SycNextOption(argc, argv, &pos)) {
    if (c == 'H' || c == 'h') {
      m.no_voice = true;
    } else if (c == 'C') {
      m.hold_parts = 6;
      if (pos + 1 < argc && argv[pos + 1][0] >= '0' && argv[pos + 1][0] <= '9') m.hold_parts = std::atoi(argv[pos + 1]);
    } else if ((c == 'S' || c == 's') && pos + 1 < argc) {
      m.data_dir = argv[pos + 1];
      if (!m.data_dir.empty() && m.data_dir.back() != '/' && m.data_dir.back() != '\\') m.data_dir += '/';
    }
  }
  if (m.no_voice || !SycVoiceTable()) return 1;
  const int count = std::min(SycVoiceCount(), MAX_SYC_VOX);
  for (int v = 0; v < count; ++v) {
    const int mark = marks ? marks[v] : (v == 0 ? 1 : 0);
    if (mark < 1 || mark > 3) continue;
    const SycVoice& voice = SycVoiceTable()[v];
    SycTrace(SYC_TRACE_PLAIN, "Module %s, Acces a la voix #%d (%s):\n", "tds", v + 1, SycVoiceName(v));
    SycStadFile* desc = LocateDicoDesc(SycFieldText(voice.dico, sizeof voice.dico).c_str(),
                                       m.data_dir.empty() ? nullptr : m.data_dir.c_str());
    m.slots[v] = desc ? DicoOf(desc) : -1;
    if (m.slots[v] < 0) {
      SYC_REPORT(SYC_TRACE_INTERVENTION, nullptr, "Acces impossible a la voix #%d (%s), module %s.\n", v + 1,
                 SycVoiceName(v), "tds");
      return 0;
    }
    TdsVoiceData data;
    bool trame_failed = false;
    if (mark != 3 && !LoadVoice(v, &data, &trame_failed)) {
      SYC_REPORT(SYC_TRACE_INTERVENTION, nullptr,
                 trame_failed ? "Init Decompression du dico trame impossible pour la voix #%d (%s), module %s.\n"
                              : "Chargement du dicophone impossible pour la voix #%d (%s), module %s.\n",
                 v + 1, SycVoiceName(v), "tds");
      return 0;
    }
  }
  return TdsWindowsLocate() ? 1 : 0;
}

void Release(int) { ReleaseAll(); }

bool LoadVoice(int v, TdsVoiceData* out, bool* trame_failed) {
  *out = TdsVoiceData{};
  Module& m = Modules();
  if (v < 0 || v >= MAX_SYC_VOX || m.slots[v] < 0) return false;
  Dico& d = m.dicos[static_cast<size_t>(m.slots[v])];
  if (!SycLoadStad(LoadDicoPhones, &d.desc_key, d.phones, nullptr) || !(out->phones = DicoPhonesOf(d.phones))) {
    SYC_REPORT(SYC_TRACE_PERTE, nullptr, "Impossible de lire les phonemes de %s, ", d.desc_path.c_str());
    SycTrace(SYC_TRACE_PLAIN, "\n");
    return false;
  }
  out->rate = d.rate;
  out->coding = d.coding;
  for (int k = 0; k < d.parts; ++k) {
    if (!d.ana[k]) continue;
    if (k < m.hold_parts && !SycLoadStad(LoadAnaFile, nullptr, d.ana[k], nullptr)) {
      SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "Chargement du signal de parole pour la voix %d impossible (%s).\n",
                 v + 1, d.ana[k]->name);
      return false;
    }
    uint32_t size = 0, records = 0;
    const uint8_t* bytes = d.ana[k]->state == SYC_STAD_LOADED ? DicoFileBytes(d.ana[k], &size, &records) : nullptr;
    out->any[k] = bytes;
    out->any_size[k] = size;
    if (k < m.hold_parts) {
      out->part[k] = bytes;
      out->part_size[k] = size;
    }
  }
  if (d.coding == DICO_TRAME) {
    if (!LoadTrame(d, v)) {
      if (trame_failed) *trame_failed = true;
      return false;
    }
    out->trame = &d.trame->state;
  }
  return true;
}

// The .ana blocks another module loaded after this one's load (the
// regulator's parts) are looked up again at each switch.
bool SwitchVoice(State& st, int v) {
  if (v == st.current && st.core.active) return true;
  if (v < 0 || v >= MAX_SYC_VOX || st.marks[v] == 0 || Modules().no_voice) {
    st.current = v;
    st.core.active = false;
    return true;
  }
  TdsVoiceData data;
  if (!LoadVoice(v, &data)) {
    SYC_REPORT(SYC_TRACE_INTERVENTION, st.task, "impossible d'utiliser la voix #%d (%s)\n", v + 1, SycVoiceName(v));
    if (st.current >= 0 && st.current != v && LoadVoice(st.current, &data)) {
      SYC_REPORT(SYC_TRACE_INTERVENTION, st.task, "on conserve la voix courante, voix #%d (%s)\n", st.current + 1,
                 SycVoiceName(st.current));
      v = st.current;
    } else if (st.standard != v && LoadVoice(st.standard, &data)) {
      SYC_REPORT(SYC_TRACE_INTERVENTION, st.task, "retour a la voix standard du canal, voix #%d (%s)\n",
                 st.standard + 1, SycVoiceName(st.standard));
      v = st.standard;
    } else {
      st.current = -1;
      st.core.active = false;
      return false;
    }
  }
  st.current = v;
  st.core.voice = data;
  st.core.active = true;
  TdsPutDesc(st.core, data.rate);
  return true;
}

}  // namespace tds

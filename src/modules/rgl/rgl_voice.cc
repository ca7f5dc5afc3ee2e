// The voices of the regulator: locating each voice's dictionary files at
// module load, loading the segmentation and speech signal files (at load,
// or on demand when a task switches to the voice), the voice parameters,
// and the voice switching procedure with its fallbacks.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "appl/dico_files.h"
#include "appl/stored.h"
#include "appl/voice.h"
#include "kernel/options.h"
#include "kernel/trace.h"
#include "kernel/voice_names.h"
#include "modules/rgl/rgl_task.h"

namespace rgl {

Module& Modules() {
  static Module m;
  return m;
}

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// One of the fallback messages, filled with the voice's number and name.
std::string Format(const char* text, int w) {
  char buf[400];
  std::snprintf(buf, sizeof buf, text, w + 1, SycVoiceName(w));
  return buf;
}
#pragma GCC diagnostic pop

bool HoldsSignal(const Module& m, int part) { return m.inline_from <= 0 || part >= m.inline_from; }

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
  Dico d;
  d.desc_path = path;
  d.frequency = desc->frequency;
  d.bytes_per_sample = desc->bytes_per_sample;
  d.one_a = desc->one_a;
  d.bits = desc->bits_per_sample;
  d.byte_order = desc->byte_order;
  d.coding = desc->coding;
  d.one_b = desc->one_b;
  d.unit_type = desc->unit_type;
  d.compression = desc->compression;
  d.parts = std::clamp(desc->parts, 0, DICO_MAX_PARTS);
  d.per10ms = d.frequency * 10 / 1000;
  d.per100ms = d.frequency * 100 / 1000;
  d.pitch_min = desc->pitch_min;
  d.pitch_med = desc->pitch_med;
  d.pitch_max = desc->pitch_max;
  d.speed = desc->speed;
  d.on_demand = on_demand;
  if (d.frequency <= 0) return -1;
  char dir[DICO_NAME];
  DicoDirectory(path.c_str(), dir, sizeof dir);
  for (int p = 0; p < d.parts; ++p) {
    const std::string seg = SycFieldText(desc->seg[p], sizeof desc->seg[p]);
    d.seg[p] = seg.empty() ? nullptr : SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, seg.c_str(), {dir});
    if (!d.seg[p]) {
      SYC_REPORT(SYC_TRACE_PERTE, nullptr, "Impossible de localiser la segmentation[%d] %s, descripteur %s, ", p,
                 seg.c_str(), path.c_str());
      SycTrace(SYC_TRACE_PLAIN, "\n");
      return -1;
    }
    SycTrace(SYC_TRACE_PLAIN, "\tsegmentation[%d]\t\t%s\n", p, d.seg[p]->name);
    if (!HoldsSignal(m, p)) continue;
    const std::string ana = m.keep_open && !m.ana_name.empty() ? m.ana_name : SycFieldText(desc->ana[p], sizeof desc->ana[p]);
    d.ana[p] = ana.empty() ? nullptr : SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, ana.c_str(), {dir});
    if (!d.ana[p]) {
      SYC_REPORT(SYC_TRACE_PERTE, nullptr, "Impossible de localiser le signal de parole[%d] %s, descripteur %s, ",
                 p, ana.c_str(), path.c_str());
      SycTrace(SYC_TRACE_PLAIN, "\n");
      return -1;
    }
    SycTrace(SYC_TRACE_PLAIN, "\tsignal de parole[%d]\t%s\n", p, d.ana[p]->name);
  }
  m.dicos.push_back(std::move(d));
  return static_cast<int>(m.dicos.size() - 1);
}

// Loads a dictionary's segmentation and speech signal files.
bool LoadDico(int v, Dico& d) {
  if (d.loaded) return true;
  int32_t uncompressed = d.compression == 1 ? 0 : 1;
  for (int p = 0; p < d.parts; ++p) {
    if (!SycLoadStad(LoadSegFile, &uncompressed, d.seg[p], nullptr)) {
      SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "Chargement de la segmentation pour la voix %d impossible (%s).\n",
                 v + 1, d.seg[p]->name);
      return false;
    }
    if (d.ana[p] && !SycLoadStad(LoadAnaFile, nullptr, d.ana[p], nullptr)) {
      SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "Chargement du signal de parole pour la voix %d impossible (%s).\n",
                 v + 1, d.ana[p]->name);
      return false;
    }
  }
  d.loaded = true;
  return true;
}

bool Prepare(int v, int mark) {
  Module& m = Modules();
  const SycVoice& voice = SycVoiceTable()[v];
  SycTrace(SYC_TRACE_PLAIN, "Module %s, Acces a la voix #%d (%s):\n", kName, v + 1, SycVoiceName(v));
  SycStadFile* desc = LocateDicoDesc(SycFieldText(voice.dico, sizeof voice.dico).c_str(),
                                     m.data_dir.empty() ? nullptr : m.data_dir.c_str());
  VoiceSlot& s = m.slots[v];
  s.dico = desc ? DicoOf(desc, mark == 3) : -1;
  if (s.dico < 0) {
    SYC_REPORT(SYC_TRACE_INTERVENTION, nullptr, "Acces impossible a la voix #%d (%s), module %s.\n", v + 1,
               SycVoiceName(v), kName);
    return false;
  }
  Dico& d = m.dicos[static_cast<size_t>(s.dico)];
  VoiceParameters(d, voice.pitch, voice.speed, &s);
  if (mark != 3 && !LoadDico(v, d)) {
    SYC_REPORT(SYC_TRACE_INTERVENTION, nullptr, "Chargement du dicophone impossible pour la voix #%d (%s), module %s.\n",
               v + 1, SycVoiceName(v), kName);
    return false;
  }
  return true;
}

// Resolves a voice's loaded files for a task; false when they are missing.
bool Attach(State& st, int v) {
  Module& m = Modules();
  if (v < 0 || v >= MAX_SYC_VOX || m.slots[v].dico < 0) {
    SYC_REPORT(SYC_TRACE_INTERVENTION, st.task, "Voix %d non declaree ? (fichier %s ligne %d)\n", v, __FILE__,
               __LINE__);
    return false;
  }
  Dico& d = m.dicos[static_cast<size_t>(m.slots[v].dico)];
  if (!LoadDico(v, d)) return false;
  for (int p = 0; p < DICO_MAX_PARTS; ++p) {
    st.seg[p] = SegSource{};
    st.ana[p] = PartSignal{};
    if (p >= d.parts) continue;
    SegSource& s = st.seg[p];
    s.compressed = d.compression == 1;
    s.coding = d.coding;
    s.frequency = d.frequency;
    s.file = SycStadStream(d.seg[p]);
    uint32_t records = 0;
    if (!s.file && !(s.bytes = DicoFileBytes(d.seg[p], &s.size, &records))) return false;
    if (d.ana[p]) {
      PartSignal& a = st.ana[p];
      a.file = SycStadStream(d.ana[p]);
      if (!a.file && !(a.bytes = DicoFileBytes(d.ana[p], &a.size, &records))) return false;
    }
  }
  st.dico = &d;
  return true;
}

}  // namespace

int Load(const int* marks, int argc, char** argv, void*) {
  Module& m = Modules();
  m = Module{};
  int pos = -1;
  while (int c = SycNextOption(argc, argv, &pos)) {
    if (c == '@') {
      m.keep_open = true;
      if (pos + 1 < argc && argv[pos + 1][0] != '/') m.ana_name = argv[++pos];
    } else if (c == 'C') {
      m.inline_from = kInlineDefault;
      if (pos + 1 < argc && argv[pos + 1][0] >= '0' && argv[pos + 1][0] <= '9') m.inline_from = std::atoi(argv[++pos]);
    } else if (c == 'H') {
      m.no_voice = true;
    } else if (c == 'Q') {
      m.no_prosody = true;
    } else if ((c == 'S' || c == 's') && pos + 1 < argc) {
      m.data_dir = argv[++pos];
      if (!m.data_dir.empty() && m.data_dir.back() != '/' && m.data_dir.back() != '\\') m.data_dir += '/';
    }
  }
  if (m.keep_open) SycSetKeepFilesOpen(true);
  if (m.no_voice || !SycVoiceTable()) return 1;
  const int count = std::min(SycVoiceCount(), MAX_SYC_VOX);
  for (int v = 0; v < count; ++v) {
    const int mark = marks ? marks[v] : (v == 0 ? 1 : 0);
    if (mark < 1 || mark > 3) continue;
    if (!Prepare(v, mark)) return 0;
  }
  return 1;
}

void Release(int) { Modules() = Module{}; }

bool SwitchVoice(State& st, int v) {
  if (v == st.current) return true;
  const int previous = st.current;
  st.active = false;
  st.dico = nullptr;
  if (v < 0 || v >= MAX_SYC_VOX || st.marks[v] == 0) {
    st.current = v;
    return true;
  }
  int taken = v;
  if (!Attach(st, v)) {
    SYC_REPORT(SYC_TRACE_INTERVENTION, st.task, "impossible d'utiliser la voix #%d (%s)\n", v + 1, SycVoiceName(v));
    const int order[3] = {previous, st.standard, SycVoiceDefault()};
    taken = -1;
    for (int i = 0; i < 3 && taken < 0; ++i) {
      const int w = order[i];
      const bool ok = w >= 0 && w < MAX_SYC_VOX && Attach(st, w);
      const int level = ok || i < 2 ? SYC_TRACE_INTERVENTION : SYC_TRACE_PERTE;
      static const char* const kOk[3] = {"on conserve la voix courante, voix #%d (%s)\n",
                                         "retour a la voix standard du canal, voix #%d (%s)\n",
                                         "retour a la voix de base du processus, voix #%d (%s)\n"};
      static const char* const kLost[3] = {"impossible de retrouver la voix courante, voix #%d (%s)\n",
                                           "impossible de retrouver la voix standard du canal, voix #%d (%s)\n",
                                           "impossible de retrouver la voix de base du processus, voix #%d (%s)\n"};
      SycTraceWhere(st.task, __FILE__, __LINE__);
      if (ok)
        SycTrace(level, "%s", Format(kOk[i], w).c_str());
      else
        SycTrace(level, "%s", Format(kLost[i], w).c_str());
      if (ok) taken = w;
    }
    if (taken < 0) {
      st.current = -1;
      return false;
    }
    Emit(st, SycImmediate(SYC_VOX, static_cast<uint32_t>(taken)));
  }
  st.current = taken;
  st.active = true;
  st.inline_prev = false;
  Emit(st, SycImmediate(SYC_C_UAC, 3));
  std::vector<uint8_t> ref(8);
  SycSet16(ref.data(), 0, Modules().inline_from > 0 ? SYC_REF_DICO : SYC_REF_POINTER);
  SycSet16(ref.data(), 2, st.dico->coding);
  SycSet32(ref.data(), 4, st.dico->frequency);
  void* p = std::malloc(8);
  if (p) {
    std::memcpy(p, ref.data(), 8);
    Emit(st, SycPayload(SYC_UAC_REF, p, -8));
  }
  ResetFactors(st);
  return true;
}

}  // namespace rgl

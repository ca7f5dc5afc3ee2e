// The voices of the synthesizer: each voice's dictionary located at load
// through the back end's voice table (descriptor, phone table, the speech
// signal of the parts it holds), and the tables of the voice in use.
#include <algorithm>
#include <cstring>
#include <string>

#include "appl/dico_desc.h"
#include "appl/dico_files.h"
#include "appl/stored.h"
#include "appl/voice.h"
#include "appl/voice_slots.h"
#include "kernel/trace.h"
#include "kernel/voice_names.h"
#include "modules/tds/tds_module.h"

namespace tds {

// One Module, built on first call, backs every function here; ReleaseAll resets it by assigning a
// fresh Module, so references taken from it stay valid.
Module& Modules() {
  static Module m;
  return m;
}

namespace {


// A dictionary's record: the descriptor's fields and its files located.
bool BuildDico(const SycStadFile* desc_rec, const DicoDesc& desc, Dico* out) {
  const Module& m = Modules();
  Dico& d = *out;
  const std::string& path = d.desc_path;
  d.rate = desc.frequency;
  d.coding = desc.coding;
  // Clamping keeps every d.ana[k] index below TDS_MAX_PARTS; a negative count becomes 0, so no
  // part is located.
  d.parts = std::clamp(desc.parts, 0, TDS_MAX_PARTS);
  char dir[DICO_NAME];
  DicoDirectory(path.c_str(), dir, sizeof dir);
  // A dictionary without its phone table fails the whole record.
  d.phones = DicoLocatePhones(desc_rec, &d.desc_key, path);
  if (!d.phones) return false;
  SycTrace(SYC_TRACE_PLAIN, "\tliste de phonemes\t%s\n", d.phones->name);
  for (int k = 0; k < d.parts; ++k) {
    // Only parts with index below hold_parts are required: the others are still located, but a
    // missing one is skipped by the continue before the null check.
    const bool held = k < m.hold_parts;
    d.ana[k] = DicoLocatePart(SycFieldText(desc.ana[k], sizeof desc.ana[k]), dir, "le signal de parole", k, path, held);
    if (!held) continue;
    if (!d.ana[k]) return false;
    SycTrace(SYC_TRACE_PLAIN, "\tsignal de parole[%d]\t%s\n", k, d.ana[k]->name);
  }
  // When the trame tables cannot be located, whatever LocateTrame set up is released before the
  // record fails.
  if (d.coding == DICO_TRAME && !LocateTrame(d, SycFieldText(desc.decomp, sizeof desc.decomp).c_str(), dir)) {
    ReleaseTrame(d);
    return false;
  }
  return true;
}

void ReleaseAll() {
  Module& m = Modules();
  // Every dictionary's trame state is released first, because the Module{} assignment drops the
  // dictionaries without releasing it.
  for (Dico& d : m.voices.dicos) ReleaseTrame(d);
  m = Module{};
}

}  // namespace

int Load(const int* marks, int argc, char** argv, void*) {
  Module& m = Modules();
  ReleaseAll();
  // Option 'C' holds 6 parts, or the number given by the next argument when that argument starts
  // with a digit.
  m.voices.TakeOptions(argc, argv, [&](int c, int* pos) {
    if (c != 'C') return;
    m.hold_parts = 6;
    if (*pos + 1 < argc && argv[*pos + 1][0] >= '0' && argv[*pos + 1][0] <= '9') m.hold_parts = std::atoi(argv[*pos + 1]);
  });
  // With no voice to load, loading still succeeds.
  if (m.voices.no_voice()) return 1;
  // The last callback test-loads each voice and discards the data; it returns null on success,
  // otherwise a message format chosen by whether the trame step failed.
  const bool ok = m.voices.Load(
      marks, BuildDico, [](int, const Dico&) { return true; },
      [](int v, const Dico&) -> const char* {
        TdsVoiceData data;
        bool trame_failed = false;
        if (LoadVoice(v, &data, &trame_failed)) return nullptr;
        return trame_failed ? "Init Decompression du dico trame impossible pour la voix #%d (%s), module %s.\n"
                            : "Chargement du dicophone impossible pour la voix #%d (%s), module %s.\n";
      });
  if (!ok) return 0;
  // Load succeeds only if the shared window table can also be located and built.
  return TdsWindowsLocate() ? 1 : 0;
}

void Release(int) { ReleaseAll(); }

bool LoadVoice(int v, TdsVoiceData* out, bool* trame_failed) {
  *out = TdsVoiceData{};
  Module& m = Modules();
  Dico* dico = m.voices.Of(v);
  if (!dico) return false;
  Dico& d = *dico;
  if (!(out->phones = DicoLoadPhones(&d.desc_key, d.phones, d.desc_path))) return false;
  out->rate = d.rate;
  out->coding = d.coding;
  for (int k = 0; k < d.parts; ++k) {
    if (!d.ana[k]) continue;
    // Held parts are loaded here. Other parts are used only if something else already loaded them:
    // a part that is not loaded gives null bytes and size 0.
    if (k < m.hold_parts && !SycLoadStad(LoadAnaFile, nullptr, d.ana[k], nullptr)) {
      SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "Chargement du signal de parole pour la voix %d impossible (%s).\n",
                 v + 1, d.ana[k]->name);
      return false;
    }
    uint32_t size = 0, records = 0;
    const uint8_t* bytes = d.ana[k]->state == SYC_STAD_LOADED ? DicoFileBytes(d.ana[k], &size, &records) : nullptr;
    // any[] sees every loaded part, while part[] sees only the held ones.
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
    // The trame state is pointed to inside the dictionary, not copied, so it lives as long as the
    // dictionary does.
    out->trame = &d.trame->state;
  }
  return true;
}

// The .ana blocks another module loaded after this one's load (the
// regulator's parts) are looked up again at each switch.
bool SwitchVoice(State& st, int v) {
  TdsVoiceData data;
  const SycVoiceSwitch r = Modules().voices.Switch(
      st.voices, st.task, v, [&] { st.core.active = false; }, [&](int w) { return LoadVoice(w, &data); });
  // For these results the core and its descriptor are left as they are.
  if (r == SYC_VOICE_SAME || r == SYC_VOICE_IDLE) return true;
  if (r == SYC_VOICE_LOST) return false;
  // A fallback voice was taken instead of v, so an immediate SYC_VOX item naming the voice in use
  // is put in the task.
  if (r == SYC_VOICE_FALLBACK) {
    const uint32_t taken = static_cast<uint32_t>(st.voices.current);
    SycItem vox = SycImmediate(SYC_VOX, taken);
    SycPut(st.task, &vox);
  }
  // The core is reactivated only after it holds the new voice's tables, and the descriptor is sent
  // at the new rate.
  st.core.voice = data;
  st.core.active = true;
  TdsPutDesc(st.core, data.rate);
  return true;
}

}  // namespace tds

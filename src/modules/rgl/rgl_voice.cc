// The voices of the regulator: each voice's dictionary files, located at
// module load through the back end's voice table, its segmentation and
// speech signal files loaded there or on demand when a task switches to the
// voice, and the voice parameters.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "appl/dico_files.h"
#include "appl/stored.h"
#include "appl/voice.h"
#include "appl/voice_slots.h"
#include "kernel/trace.h"
#include "kernel/voice_names.h"
#include "modules/rgl/rgl_task.h"

namespace rgl {

// Returns the one process-wide Module that holds the options and voices; Load and Release both
// reset it by assigning a fresh Module{}, so nothing from an earlier load survives.
Module& Modules() {
  static Module m;
  return m;
}

namespace {

// A part carries its own speech signal file when inline_from is zero or negative, or when the part
// index has reached inline_from. For example, with inline_from = 1, part 0 gets only its
// segmentation located and parts 1 and up also get their signal.
bool HoldsSignal(const Module& m, int part) { return m.inline_from <= 0 || part >= m.inline_from; }

// A dictionary's record: the descriptor's fields and its files located.
bool BuildDico(const SycStadFile*, const DicoDesc& desc, Dico* out) {
  const Module& m = Modules();
  Dico& d = *out;
  const std::string& path = d.desc_path;
  d.frequency = desc.frequency;
  d.bytes_per_sample = desc.bytes_per_sample;
  d.one_a = desc.one_a;
  d.bits = desc.bits_per_sample;
  d.byte_order = desc.byte_order;
  d.coding = desc.coding;
  d.one_b = desc.one_b;
  d.unit_type = desc.unit_type;
  d.compression = desc.compression;
  // Clamped so the seg and ana arrays, indexed by p below, stay in range; a negative count gives
  // no parts at all.
  d.parts = std::clamp(desc.parts, 0, DICO_MAX_PARTS);
  // Samples per 10 ms and per 100 ms, truncated: 16000 Hz gives 160 and 1600, and 11025 Hz gives
  // 110 and 1102.
  d.per10ms = d.frequency * 10 / 1000;
  d.per100ms = d.frequency * 100 / 1000;
  d.pitch_min = desc.pitch_min;
  d.pitch_med = desc.pitch_med;
  d.pitch_max = desc.pitch_max;
  d.speed = desc.speed;
  // Tested only after every field is copied, so a rejected descriptor still leaves its values in
  // *out.
  if (d.frequency <= 0) return false;
  char dir[DICO_NAME];
  DicoDirectory(path.c_str(), dir, sizeof dir);
  for (int p = 0; p < d.parts; ++p) {
    d.seg[p] = DicoLocatePart(SycFieldText(desc.seg[p], sizeof desc.seg[p]), dir, "la segmentation", p, path);
    if (!d.seg[p]) return false;
    SycTrace(SYC_TRACE_PLAIN, "\tsegmentation[%d]\t\t%s\n", p, d.seg[p]->name);
    // For a part below inline_from no signal file is located; LoadDico and Attach then skip that
    // part's signal.
    if (!HoldsSignal(m, p)) continue;
    // Under the '@' option with a name given, that one name replaces every part's own signal name
    // from the descriptor.
    const std::string ana = m.keep_open && !m.ana_name.empty() ? m.ana_name : SycFieldText(desc.ana[p], sizeof desc.ana[p]);
    d.ana[p] = DicoLocatePart(ana, dir, "le signal de parole", p, path);
    if (!d.ana[p]) return false;
    SycTrace(SYC_TRACE_PLAIN, "\tsignal de parole[%d]\t%s\n", p, d.ana[p]->name);
  }
  return true;
}

// Loads a dictionary's segmentation and speech signal files.
bool LoadDico(int v, Dico& d) {
  // Makes loading happen once, so a voice loaded at module load is not reloaded when Attach
  // switches to it. A failure leaves loaded false, so the next attempt starts again from part 0.
  if (d.loaded) return true;
  // The segmentation loader is told the file is uncompressed unless compression is exactly 1.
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

// Resolves a voice's loaded files for a task; false when they are missing.
bool Attach(State& st, int v) {
  // A null result means the voice was never declared.
  Dico* dico = Modules().voices.Of(v);
  if (!dico) {
    SYC_REPORT(SYC_TRACE_INTERVENTION, st.task, "Voix %d non declaree ? (fichier %s ligne %d)\n", v, __FILE__,
               __LINE__);
    return false;
  }
  Dico& d = *dico;
  if (!LoadDico(v, d)) return false;
  // Every slot up to DICO_MAX_PARTS is cleared, not just the voice's parts, so parts left over
  // from the previous voice cannot be used.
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
    // A part is read through its kept-open stream if there is one, and otherwise from bytes in
    // memory. If neither exists, the switch fails. The ana record count in records is read and
    // then discarded.
    if (!s.file && !(s.bytes = DicoFileBytes(d.seg[p], &s.size, &s.records))) return false;
    if (d.ana[p]) {
      PartSignal& a = st.ana[p];
      a.file = SycStadStream(d.ana[p]);
      if (!a.file && !(a.bytes = DicoFileBytes(d.ana[p], &a.size, &records))) return false;
    }
  }
  // st.dico is set only once every part has resolved.
  st.dico = &d;
  return true;
}

}  // namespace

int Load(const int* marks, int argc, char** argv, void*) {
  Module& m = Modules();
  m = Module{};
  // '@' keeps files open and takes the next argument as the signal name unless it starts with '/'.
  // 'C' sets inline_from, to kInlineDefault or to a following numeric argument. 'Q' turns prosody
  // off.
  m.voices.TakeOptions(argc, argv, [&](int c, int* pos) {
    if (c == '@') {
      m.keep_open = true;
      if (*pos + 1 < argc && argv[*pos + 1][0] != '/') m.ana_name = argv[++*pos];
    } else if (c == 'C') {
      m.inline_from = kInlineDefault;
      if (*pos + 1 < argc && argv[*pos + 1][0] >= '0' && argv[*pos + 1][0] <= '9')
        m.inline_from = std::atoi(argv[++*pos]);
    } else if (c == 'Q') {
      m.no_prosody = true;
    }
  });
  if (m.keep_open) SycSetKeepFilesOpen(true);
  // With no voices configured the load succeeds and nothing is loaded.
  if (m.voices.no_voice()) return 1;
  const bool ok = m.voices.Load(
      marks, BuildDico,
      [&](int v, const Dico& d) {
        const SycVoice& voice = SycVoiceTable()[v];
        VoiceParameters(d, voice.pitch, voice.speed, &m.slots[v]);
        return true;
      },
      [](int v, Dico& d) -> const char* {
        // The loader callback returns null on success and a message format on failure.
        return LoadDico(v, d) ? nullptr : "Chargement du dicophone impossible pour la voix #%d (%s), module %s.\n";
      });
  return ok ? 1 : 0;
}

void Release(int) { Modules() = Module{}; }

bool SwitchVoice(State& st, int v) {
  const SycVoiceSwitch r = Modules().voices.Switch(
      st.voices, st.task, v,
      [&] {
        st.active = false;
        st.dico = nullptr;
      },
      [&](int w) { return Attach(st, w); });
  // SAME and IDLE return true and emit nothing; LOST returns false and emits nothing.
  if (r == SYC_VOICE_SAME || r == SYC_VOICE_IDLE) return true;
  if (r == SYC_VOICE_LOST) return false;
  // FALLBACK first announces, with SYC_VOX, the voice actually chosen.
  if (r == SYC_VOICE_FALLBACK) Emit(st, SycImmediate(SYC_VOX, static_cast<uint32_t>(st.voices.current)));
  st.active = true;
  st.inline_prev = false;
  // The value 3 is what the synthesizer's SYC_C_UAC check expects; any other value ends its task.
  Emit(st, SycImmediate(SYC_C_UAC, 3));
  std::vector<uint8_t> ref(8);
  // The 8-byte reference holds the kind at 0 (dictionary when inline_from > 0, pointer otherwise),
  // the coding at 2 and the frequency at 4.
  SycSet16(ref.data(), 0, Modules().inline_from > 0 ? SYC_REF_DICO : SYC_REF_POINTER);
  SycSet16(ref.data(), 2, st.dico->coding);
  SycSet32(ref.data(), 4, st.dico->frequency);
  void* p = std::malloc(8);
  if (p) {
    std::memcpy(p, ref.data(), 8);
    // The negative length marks a heap payload that is handed over with the item, which its
    // consumer frees. If malloc fails, no reference is sent.
    Emit(st, SycPayload(SYC_UAC_REF, p, -8));
  }
  ResetFactors(st);
  return true;
}

}  // namespace rgl

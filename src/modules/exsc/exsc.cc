/*
 * Loads and runs the English transcriber module. Load runs only when some voice marks the module.
 * It first releases earlier data, then loads the lexicon, the rule file and the stress table into
 * the shared ExscModuleData; any failure returns 0. g_files keeps the two loaded static-data files
 * so Release can free them. Init reads the options, opens the task's state and a stock whose one
 * step, Process, fills in the transcription of each held word cell.
 */
#include "modules/exsc/exsc.h"

#include "appl/data_file.h"
#include "kernel/options.h"
#include "kernel/static_data.h"
#include "kernel/syk.h"
#include "kernel/trace.h"
#include "ling/atoms.h"
#include "modules/exsc/exsc_state.h"

ExscData& ExscModuleData() {
  // A function-local static, built on its first call and shared by Load, Release, Process and any
  // code that sets the data directly.
  static ExscData data;
  return data;
}

namespace {

constexpr const char* kName = "exsc";

// The rule file and the stress table as loaded.
SycStadFile* g_files[2] = {};

struct DataFile {
  const char* key;       // resource Syc.English.Transcriber.<key>
  const char* fallback;  // file name without the resource
  const char* what;      // named by the messages
  const char* heading;   // the load report's line, before the file's path
  SycStadLoader loader;
};
constexpr DataFile kRulesFile{"Rules", "trans_rules", "transcription rules", "\ttranscription rules:\t",
                              xsc::LoadRules};
constexpr DataFile kStressFile{"Stress", "stress_table", "stress table", "\tstress table:\t\t",
                               xsc::LoadStress};

// Finds and loads one data file into static data; null after its message.
SycStadFile* LoadFile(const DataFile& f) {
  const char* name = nullptr;
  // Looked up by resource path, else by the fallback file name; name receives the name used, for
  // the message.
  SycStadFile* rec = SycDataFileFind({"Syc", "English", "Transcriber", f.key}, f.fallback, &name);
  if (!rec) {
    SycTrace(SYC_TRACE_ATTENTION, "\n%s (%d): cannot find \"%s\" (%s)\n", xsc::kSrcXsc, __LINE__, name, f.what);
    return nullptr;
  }
  SycTrace(SYC_TRACE_PLAIN, "%s%s\n", f.heading, rec->name);
  if (!SycLoadStad(f.loader, nullptr, rec, nullptr)) {
    SycTrace(SYC_TRACE_ATTENTION, "%s (%d): cannot load %s from \"%s\"\n", xsc::kSrcXsc, __LINE__, f.what,
             rec->name);
    return nullptr;
  }
  return rec;
}

void Release(int) {
  ExscData& d = ExscModuleData();
  LexiconRelease(&d.lexicon);
  // Freed slots are reset to null, so calling Release again, as Load does before loading, frees
  // nothing twice.
  for (SycStadFile*& f : g_files) {
    if (f) SycFreeStad(false, nullptr, SYC_AREA_EXEC, f, nullptr);
    f = nullptr;
  }
  d = ExscData{};
}

// The lexicon, the rules and the stress table, when a channel uses the
// module; any failure makes the load fail.
int Load(const int* vox_marks, int, char**, void*) {
  bool used = false;
  // A null vox_marks counts as no voice, so the load succeeds without reading anything.
  for (int v = 0; vox_marks && v < MAX_SYC_VOX; ++v) used |= vox_marks[v] != 0;
  if (!used) return 1;
  // Clears earlier data so a second load replaces it rather than leaking it.
  Release(0);
  ExscData& d = ExscModuleData();
  SycTrace(SYC_TRACE_PLAIN, "Module %s, Acces et chargements globaux:\n", kName);
  if (!LexiconLoad(LEXICON_TRANSCRIBER, kName, &d.lexicon)) return 0;
  g_files[0] = LoadFile(kRulesFile);
  if (!g_files[0] || !xsc::RulesOfStad(g_files[0], &d.rules)) {
    // LoadFile has already traced its own failure, so this message only covers a file that loaded
    // but could not be converted into rules.
    if (g_files[0])
      SycTrace(SYC_TRACE_ATTENTION, "%s (%d): no transcription rules loaded into static data\n", xsc::kSrcXsc,
               __LINE__);
    Release(0);
    return 0;
  }
  g_files[1] = LoadFile(kStressFile);
  if (!g_files[1] || !xsc::StressOfStad(g_files[1], &d.stress)) {
    if (g_files[1])
      SycTrace(SYC_TRACE_ATTENTION, "%s (%d): no stress table loaded into static data\n", xsc::kSrcXsc, __LINE__);
    Release(0);
    return 0;
  }
  return 1;
}

// Transcribes every held word that has no transcription yet (exception
// words bring theirs).
int Process(Stock* s) {
  const auto* st = static_cast<const ExscState*>(s->module);
  const ExscData& d = ExscModuleData();
  char out[EXSC_BUFFER];
  for (int i = 0; i < s->count; ++i) {
    Cell* c = StockCell(s, i);
    // Cells with another code are not word tokens and are passed over.
    if (StockOtherCode(c) >= 0) continue;
    const char* word = CellGetText(ATOM_LNGST_WORD, c);
    // A cell that already has a transcription, such as an exception word, keeps it.
    if (!word || CellGetText(ATOM_LNGST_XSC, c)) continue;
    const int n = ExscTranscribeWord(d, word, CellGetText(ATOM_LNGST_COMMENT, c), CellGetText(ATOM_LNGST_TAG, c),
                                     s->country, st->trace, out);
    if (n == 0) {
      SycTrace(SYC_TRACE_ATTENTION, "%s (%d): failed to transcribe \"%s\"\n", xsc::kSrcXsc, __LINE__, word);
    } else if (n >= EXSC_BUFFER - 1) {
      SycTrace(SYC_TRACE_ATTENTION, "%s (%d): maximum transciption length exceeded for \"%s\"\n", xsc::kSrcXsc,
               __LINE__, word);
    } else {
      CellSetText(ATOM_LNGST_XSC, out, c);
    }
  }
  return 1;
}

const StockSteps kSteps{xsc::kSrcXsc, Process, nullptr, nullptr};

int Init(SycTask* t, const int* vox, int argc, char** argv, void*) {
  bool trace = false;
  int pos = -1;
  // Only the v option is read; every other option is skipped.
  for (int opt; (opt = SycNextOption(argc, argv, &pos)) != 0;)
    if (opt == 'v') trace = true;
  ExscState* st = SycOpenState<ExscState>(t);
  if (!st) return 0;
  st->trace = trace;
  return StockOpen(&st->stock, t, kTranscriberStock, &kSteps, st, vox);
}

}  // namespace

SycModule ExscModuleEntry() {
  return {.load = Load, .init = Init, .go = StockTaskGo<ExscState>, .close = StockTaskClose<ExscState>,
          .release = Release, .interrupt = StockTaskInterrupt<ExscState>,
          .name = "exsc\t2.0     21/04/98 (transcriber - english)"};
}

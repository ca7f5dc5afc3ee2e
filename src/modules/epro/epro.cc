/*
 * Runs the English prosody module of the speech pipeline. Load reads the British and American
 * duration models once, before any task, then the trees. Init builds a task's EproState from its
 * options and voice table. Go calls Turn repeatedly: Turn takes items from the stream and stocks
 * them, using a side ring of other items, and once processing is forced it runs the six sentence
 * stages one per turn and then emits. Interrupt and Close clear or free that state, and
 * EproSetVoice picks the model by the voice's country.
 */
#include "modules/epro/epro.h"

#include <new>
#include <string>

#include "appl/data_file.h"
#include "appl/voice.h"
#include "kernel/options.h"
#include "kernel/static_data.h"
#include "kernel/stream.h"
#include "kernel/syk.h"
#include "ling/stock.h"
#include "kernel/trace.h"
#include "ling/lngst.h"
#include "modules/epro/epro_connected.h"
#include "modules/epro/epro_state.h"
#include "modules/epro/epro_f0tree.h"
#include "modules/epro/epro_tree.h"

namespace {

constexpr const char* kName = "epro";

// The two duration models, read once at load, shared by every task.
struct Models {
  // These point at blocks set by LoadModel; EproSetVoice copies one of them into a task's state.
  const EproModel* british = nullptr;
  const EproModel* american = nullptr;
};
Models& LoadedModels() {
  static Models m;
  return m;
}

// SycTraceWhere comes first so the message is tied to the task and source; st may be null at load
// time.
void Report(const EproState* st, const char* source, int line, int level, const char* what) {
  SycTraceWhere(st ? st->task : nullptr, source, line);
  SycTrace(level, "%s (%d): %s\n", source, line, what);
}

// Reads one model: resource name, file search, the reader.
bool LoadModel(const char* title, const char* key, const char* fallback, const EproModel** out) {
  SycTrace(SYC_TRACE_PLAIN, "\t%s durations:\t", title);
  const char* name = nullptr;
  // On disk, or in a mapped image that holds it.
  SycStadFile* rec = SycDataFileFind({"Syc", "English", "Prosody", "Duration", key}, fallback, &name);
  // The search fills name even when nothing is found, so the message can name what was sought.
  if (!rec) {
    SycTraceWhere(nullptr, kEproSource, __LINE__);
    SycTrace(SYC_TRACE_INTERVENTION, "\n%s (%d): cannot load duration parameters from \"%s\"\n", kEproSource,
             __LINE__, name);
    return false;
  }
  SycTrace(SYC_TRACE_PLAIN, "%s\n", rec->name);
  // Three outcomes: 0 when the data is refused, below 0 when nothing was loaded, and above 0 with
  // *out set.
  const int read = EproModelLoadStad(rec, out);
  if (read == 0) {
    SycTraceWhere(nullptr, kEproSource, __LINE__);
    SycTrace(SYC_TRACE_INTERVENTION, "%s (%d): cannot load duration parameters from \"%s\"\n", kEproSource,
             __LINE__, rec->name);
    return false;
  }
  if (read < 0) {
    Report(nullptr, kEproSource, __LINE__, SYC_TRACE_INTERVENTION, "no duration parameters loaded into static data");
    return false;
  }
  return true;
}

// The models are reset first so that a failed load keeps no earlier pointers. A missing British
// model stops the load before the American model or the trees are read.
int Load(const int*, int, char**, void*) {
  SycTrace(SYC_TRACE_PLAIN, "Module %s, Acces et chargements globaux:\n", kName);
  Models& m = LoadedModels();
  m = Models{};
  if (!LoadModel("British", "British", "british_duration.mdl", &m.british)) return 0;
  if (!LoadModel("American", "American", "american_duration.mdl", &m.american)) return 0;
  const SycDataDirs d = SycDataFileDirs();
  return EproTreesLoad(d.dir) && EproF0TreeLoad(d.dir) ? 1 : 0;
}

void ResetWalk(EproState* st) {
  DlistGotoRoot(st->phonemes);
  DlistSetBranch(st->phonemes, 0);
}

// Runs the next stage; after the last one the counter returns to 0 and the
// phoneme walk starts again from the first branch.
void RunStage(EproState* st) {
  // stage counts from 1; 0 means no sentence is in progress. Stage 6 runs EproAllophoneLabels, and
  // the increment to 7 then sets the counter back to 0.
  static int (*const kStages[])(EproState*) = {EproBuildStructure, EproPhraseSentence, EproMarkAccents,
                                               EproConnectedSpeechAndDurations, EproPitchTargets,
                                               EproAllophoneLabels};
  kStages[st->stage - 1](st);
  if (++st->stage > 6) {
    st->stage = 0;
    ResetWalk(st);
  }
}

// Writes everything stocked (other items only: no sentence is pending).
void WriteStock(EproState* st) {
  // This runs only at stage 0, so every stocked cell is an other item carrying its side index.
  for (int k = 0; k < st->stock_count; ++k) {
    EproWriteOther(st, st->stock[static_cast<size_t>(k)]);
    CellClear(st->stock[static_cast<size_t>(k)]);
  }
  st->stock_count = 0;
  DlistClear(st->items);
}

// Stocks one item; true when it was stocked.
bool StockItem(EproState* st, SycItem* it) {
  // The item goes into the next free stock cell. A linguistic item for an active voice is parsed
  // into the cell and dropped after reading, whether or not the parse succeeds. Every other item
  // is kept whole in the side ring, and the cell records only its index and code.
  Cell* c = st->stock[static_cast<size_t>(st->stock_count)];
  if (it->code == SYC_LNGST && st->active) {
    if (it->length == 0) return false;
    const int read = LngstRead(st->task, it, c);  // a refusal is reported
    SycDrop(st->task, it);
    if (!read) {
      CellClear(c);
      return false;
    }
    // The first parsed linguistic item opens a sentence at stage 1.
    if (st->stage == 0) st->stage = 1;
  } else {
    const int index = st->side_next;
    st->side[static_cast<size_t>(index)] = *it;
    // The slot wraps: with EPRO_SIDE_ITEMS at 8, slot 7 is followed by slot 0.
    st->side_next = (st->side_next + 1) % EPRO_SIDE_ITEMS;
    ++st->side_count;
    CellSetInt(EPRO_ATOM_SIDE_INDEX, index, c);
    CellSetInt(EPRO_ATOM_ITEM_CODE, it->code, c);
  }
  ++st->stock_count;
  return true;
}

bool ProsodyAlike(const EproState* st, int voice) {
  // A voice outside the table never counts as alike.
  const bool known = voice >= 0 && voice < MAX_SYC_VOX;
  return known && st->voice_active[voice] == st->active && st->voice_sex[voice] == st->sex &&
         st->voice_country[voice] == st->country;
}

// While processing is forced, each turn runs one stage and returns, then emits until nothing is
// pending. Only after that does it read the next item.
void Turn(EproState* st) {
  if (st->process_now) {
    if (st->active && st->stage != 0) {
      RunStage(st);
      if (st->stage != 0) return;
    }
    if (st->process_now) {
      EproEmit(st);
      if (st->process_now) return;
    }
  }
  SycItem it;
  if (!SykNextKept(st->task, &it)) return;
  // A change to a voice with the same prosody (active, sex, country) inside
  // a sentence keeps the sentence whole: no final fall and no pause where the
  // voice changes.
  const bool forcing =
      StockForcing(it) && !(it.code == SYC_VOX && st->stage != 0 && ProsodyAlike(st, static_cast<int>(it.value)));
  // The |= keeps any forcing set earlier in the sentence.
  st->process_now |= forcing;
  if (!StockItem(st, &it)) return;
  if (st->stage == 0) {
    // Between sentences nothing waits.
    WriteStock(st);
    if (forcing) SykFlushed(st->task);
    st->process_now = false;
    return;
  }
  // When either store fills, processing is forced rather than letting more items be stocked.
  if (st->side_count >= EPRO_SIDE_ITEMS) {
    Report(st, kEproStreamSource, __LINE__, SYC_TRACE_ATTENTION, "too many other items, forcing processing");
    st->process_now = true;
  }
  if (st->stock_count >= EPRO_STOCK_CELLS) {
    Report(st, kEproStreamSource, __LINE__, SYC_TRACE_ATTENTION, "too many items stocked, forcing processing");
    st->process_now = true;
  }
  // This runs the first stage in the same turn that forcing began.
  if (st->process_now && st->active && st->stage != 0) RunStage(st);
}

int Init(SycTask* task, const int* vox, int argc, char** argv, void*) {
  bool trace = false;
  bool marks = false;
  unsigned connected_off = 0;
  int pos = -1;
  // /X takes the next argument as rule letters only when EproConnectedRulesOff accepts it;
  // otherwise the argument is left for the option loop and reported.
  for (int opt; (opt = SycNextOption(argc, argv, &pos)) != 0;) {
    if (opt == 'V') trace = true;
    if (opt == 'B') marks = true;
    if (opt != 'X') continue;
    const char* letters = pos + 1 < argc ? argv[pos + 1] : nullptr;
    if (letters && EproConnectedRulesOff(letters, &connected_off)) {
      ++pos;
    } else {
      SycTraceWhere(task, kEproSource, __LINE__);
      SycTrace(SYC_TRACE_ATTENTION, "%s: /X wants letters of the rules to leave out (h w f e s), not \"%s\"\n",
               kEproSource, letters ? letters : "");
    }
  }
  EproState* st = SycOpenState<EproState>(task);
  if (!st) return 0;
  st->task = task;
  st->trace = trace;
  st->marks = marks;
  st->connected_off = connected_off;
  st->stock.assign(EPRO_STOCK_CELLS, nullptr);
  st->spare.assign(EPRO_SPARE_CELLS, nullptr);
  st->side.assign(EPRO_SIDE_ITEMS, SycItem{});
  bool ok = true;
  // The && stops at the first failed allocation, leaving the later cells null.
  for (Cell*& c : st->stock) ok = ok && (c = CellNew());
  for (Cell*& c : st->spare) ok = ok && (c = CellNew());
  ok = ok && (st->items = DlistNew("items")) && (st->syntax = DlistNew("syntax")) &&
       (st->punctuation = DlistNew("punctuation")) && (st->words = DlistNew("words")) &&
       (st->syllables = DlistNew("syllables")) && (st->phonemes = DlistNew("phonemes"));
  if (!ok) return 0;  // the close entry frees what was made
  const SycVoice* table = SycVoiceTable();
  int current = -1;
  // Without vox, only voice 0 is marked 1. The last voice marked 1 becomes current. Marks 1 to 3
  // take sex and country from the table, and only English voices are active.
  for (int v = 0; v < MAX_SYC_VOX; ++v) {
    const int mark = vox ? vox[v] : (v == 0);
    if (mark == 1) current = v;
    const bool used = table && mark >= 1 && mark <= 3;
    st->voice_active[v] = used && table[v].language == SYC_LANG_ENGLISH;
    st->voice_sex[v] = used ? table[v].sex : 1;
    st->voice_country[v] = used ? table[v].country : 0;
  }
  if (current < 0) current = table ? SycVoiceDefault() : 0;
  EproSetVoice(st, current, true);
  return 1;
}

// The sentence is cleared before the cells are freed, so side items holding data are dropped
// first.
void Close(SycTask* task) {
  EproState* st = SycState<EproState>(task);
  if (st) {
    if (st->items) EproClearSentence(st);
    for (Cell* c : st->stock) CellFree(c);
    for (Cell* c : st->spare) CellFree(c);
    for (Dlist* d : {st->items, st->syntax, st->punctuation, st->words, st->syllables, st->phonemes})
      if (d) DlistFree(d);
  }
  SycCloseState<EproState>(task);
}

int Go(SycTask* task) {
  return SykLoopWith(task, SycState<EproState>(task), [](EproState& st) { Turn(&st); });
}

// Above trace level 7 every interruption is reported.
int Interrupt(SycTask* task, int code, void* data) {
  if (SycTraceLevel() > 7) {
    SycTraceWhere(task, kEproSource, __LINE__);
    SycTrace(SYC_TRACE_ATTENTION, "%s (line %d): interruption requete %s\n", kEproSource, __LINE__,
             SykInterruptLabel(code));
  }
  // A reset changes the voice without picking a new model (with_model false), so the task keeps
  // its current duration model.
  return SycClearOrResetWith<EproState>(task, code, data, [](EproState& s, const SycReset& r) {
    EproClearSentence(&s);
    if (r.voice >= 0) EproSetVoice(&s, r.voice, false);
  });
}

}  // namespace

// An unknown voice leaves the task inactive, with sex 1 and country 0. With a model requested, the
// American model goes only to the USA country and the British model to any other.
void EproSetVoice(EproState* st, int voice, bool with_model) {
  const bool known = voice >= 0 && voice < MAX_SYC_VOX;
  st->voice = voice;
  st->active = known ? st->voice_active[voice] : 0;
  st->sex = known ? st->voice_sex[voice] : 1;
  st->country = known ? st->voice_country[voice] : 0;
  if (with_model) {
    const Models& m = LoadedModels();
    st->model = st->country == EPRO_COUNTRY_USA ? m.american : m.british;
  }
}

// A cell without an integer side index, or with an index outside the ring, is ignored. The slot is
// emptied before the item is passed on, and SYC_FIN ends the task without being put.
void EproWriteOther(EproState* st, Cell* c) {
  if (CellValueType(EPRO_ATOM_SIDE_INDEX, c) != CELL_INTEGER) return;
  const int index = CellGetInt(EPRO_ATOM_SIDE_INDEX, c);
  if (index < 0 || index >= EPRO_SIDE_ITEMS) return;
  SycItem it = st->side[static_cast<size_t>(index)];
  st->side[static_cast<size_t>(index)] = SycItem{};
  --st->side_count;
  switch (it.code) {
    case SYC_FIN:
      SykEnd(st->task, static_cast<int>(it.value));
      return;
    case SYC_VOX:
      EproSetVoice(st, static_cast<int>(it.value), true);
      EproRecentClear(&st->recent);
      break;
    case SYC_FLUSH:
      EproRecentClear(&st->recent);
      break;
    case SYC_SGM:
      if (SycSubkind(it) > 55) EproRecentClear(&st->recent);
      break;
    default:
      break;
  }
  SycPut(st->task, &it);
}

// Side items with a negative length and data are dropped before their slots are emptied, so the
// ring holds nothing that still owns data.
void EproClearSentence(EproState* st) {
  for (Cell* c : st->stock) CellClear(c);
  for (Cell* c : st->spare) CellClear(c);
  st->stock_count = st->spare_count = 0;
  for (Dlist* d : {st->items, st->syntax, st->punctuation, st->words, st->syllables, st->phonemes}) DlistClear(d);
  for (SycItem& it : st->side) {
    if (it.length < 0 && it.data) SycDrop(st->task, &it);
    it = SycItem{};
  }
  st->side_next = st->side_count = 0;
  st->stage = 0;
  st->process_now = false;
  st->syllable_marks = st->word_marks = 0;
  st->word_mark_last = false;
}

SycModule EproModuleEntry() {
  return {.load = Load, .init = Init, .go = Go, .close = Close, .interrupt = Interrupt,
          .name = "epro\t2.0\t21/04/98 (prosody - english)"};
}

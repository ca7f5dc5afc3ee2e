#include "ling/stock.h"

#include "appl/voice.h"
#include "kernel/stream.h"
#include "kernel/syk.h"
#include "kernel/trace.h"
#include "ling/lngst.h"

namespace {

// Private keys of the cells that hold other items.
constexpr AtomName kSideIndexName{"unknown"};  // index in the side array
constexpr AtomName kItemCodeName{"type"};      // item code
constexpr Atom ATOM_SIDE_INDEX = &kSideIndexName;
constexpr Atom ATOM_ITEM_CODE = &kItemCodeName;

void Report(const Stock* s, int line, const char* what) {
  SycTraceWhere(s->task, s->steps->source, line);
  SycTrace(SYC_TRACE_ATTENTION, "%s (%d): %s\n", s->steps->source, line, what);
}

// Writes the first held cell and clears it for reuse.
void EmitFirst(Stock* s) {
  Cell* c = StockCell(s, 0);
  const int code = StockOtherCode(c);
  if (code < 0) {
    LngstWrite(s->task, c, s->steps->source);
  } else {
    const int index = CellGetInt(ATOM_SIDE_INDEX, c);
    SycItem it = s->side[static_cast<size_t>(index)];
    s->side[static_cast<size_t>(index)] = SycItem{};
    --s->side_count;
    if (code == SYC_FIN) {
      SykEnd(s->task, static_cast<int>(it.value));
    } else {
      if (code == SYC_VOX) StockSetVoice(s, static_cast<int>(it.value));
      SycPut(s->task, &it);
    }
  }
  CellClear(c);
  s->start = (s->start + 1) % s->sizes.ring_cells;
  --s->count;
}

void EmitAll(Stock* s) {
  while (s->count > 0) EmitFirst(s);
  s->start = 0;
}

// Processes what is held when words are pending, then writes one batch.
void Release(Stock* s) {
  if (s->active && s->words_pending) {
    if (!s->steps->process(s)) return;
    s->words_pending = false;
  }
  for (int n = 0; n < s->sizes.batch && s->count > 0; ++n) EmitFirst(s);
  SykFlushed(s->task);
  if (s->count == 0) {
    s->start = 0;
    s->process_now = false;
  }
}

// Holds an item that is not a token: its payload in a kernel block, its
// head in the side array, a cell that points at it.
bool HoldOther(Stock* s, SycItem* it) {
  if (it->length != 0 && !it->data && SycKeep(s->task, it) <= 0) return false;
  const int index = s->side_next;
  s->side[static_cast<size_t>(index)] = *it;
  s->side_next = (s->side_next + 1) % s->sizes.side_items;
  ++s->side_count;
  Cell* c = StockCell(s, s->count);
  CellSetInt(ATOM_SIDE_INDEX, index, c);
  CellSetInt(ATOM_ITEM_CODE, it->code, c);
  ++s->count;
  return true;
}

void Turn(Stock* s) {
  if (s->process_now) {
    Release(s);
    if (s->process_now) return;
  }
  SycItem it;
  if (!SykNextKept(s->task, &it)) return;
  // A change to a voice read the same way inside a sentence keeps its place
  // among the words: the sentence is processed whole at its end, so that
  // its tags, transcription and parse do not depend on where the voice
  // changes.
  const bool forcing =
      StockForcing(it) && !(it.code == SYC_VOX && s->words_pending && StockReadsAlike(s, static_cast<int>(it.value)));
  s->process_now |= forcing;
  if (it.code == SYC_LNGST && s->active) {
    if (it.length == 0) return;
    const bool read = LngstRead(s->task, &it, StockCell(s, s->count));  // a refusal is reported
    SycDrop(s->task, &it);
    if (!read) return;
    ++s->count;
    s->words_pending = true;
  } else {
    if (s->active && s->steps->take && s->steps->take(s, &it)) return;
    if (!HoldOther(s, &it)) return;
    if (!s->words_pending) {
      // Between sentences nothing waits.
      EmitAll(s);
      if (forcing) SykFlushed(s->task);
      s->process_now = false;
      return;
    }
  }
  if (s->side_count >= s->sizes.side_items) {
    Report(s, __LINE__, "too many other items, forcing processing");
    s->process_now = true;
  }
  if (s->count >= s->sizes.stock_limit) {
    Report(s, __LINE__, "too many items stocked, forcing processing");
    s->process_now = true;
  }
  if (s->process_now) Release(s);
}

void Empty(Stock* s) {
  for (Cell* c : s->ring) CellClear(c);
  for (SycItem& it : s->side)
    if (it.length < 0 && it.data) SycDrop(s->task, &it);
  for (SycItem& it : s->side) it = SycItem{};
  s->start = s->count = 0;
  s->side_next = s->side_count = 0;
  s->words_pending = s->process_now = false;
}

}  // namespace

bool StockForcing(const SycItem& it) {
  switch (it.code) {
    case SYC_VOX:
    case SYC_FLUSH:
    case SYC_NIP:
    case SYC_FIN:
      return true;
    case SYC_SGM:
      return SycSubkind(it) >= SYC_SGM_PHR;
    default:
      return false;
  }
}


int StockOtherCode(Cell* c) {
  return CellValueType(ATOM_SIDE_INDEX, c) == CELL_INTEGER ? CellGetInt(ATOM_ITEM_CODE, c) : -1;
}

bool StockReadsAlike(const Stock* s, int voice) {
  const bool known = voice >= 0 && voice < MAX_SYC_VOX;
  return known && s->voice_active[voice] == s->active && s->voice_country[voice] == s->country;
}

void StockSetVoice(Stock* s, int voice) {
  const bool known = voice >= 0 && voice < MAX_SYC_VOX;
  s->voice = voice;
  s->active = known ? s->voice_active[voice] : 0;
  s->country = known ? s->voice_country[voice] : 0;
}

int StockOpen(Stock* s, SycTask* task, const StockSizes& sizes, const StockSteps* steps, void* module,
              const int* vox_marks) {
  s->task = task;
  s->sizes = sizes;
  s->steps = steps;
  s->module = module;
  s->ring.assign(static_cast<size_t>(sizes.ring_cells), nullptr);
  for (Cell*& c : s->ring)
    if (!(c = CellNew())) {
      StockClose(s);
      return 0;
    }
  s->side.assign(static_cast<size_t>(sizes.side_items), SycItem{});
  const SycVoice* table = SycVoiceTable();
  int current = table ? SycVoiceDefault() : 0;
  for (int v = MAX_SYC_VOX - 1; v >= 0; --v) {
    const int mark = vox_marks ? vox_marks[v] : (v == 0);
    if (mark == 1) current = v;
    s->voice_active[v] = table && mark >= 1 && mark <= 3 && table[v].language == SYC_LANG_ENGLISH;
    s->voice_country[v] = table ? table[v].country : 0;
  }
  StockSetVoice(s, current);
  return 1;
}

void StockClose(Stock* s) {
  Empty(s);
  for (Cell* c : s->ring) CellFree(c);
  s->ring.clear();
  s->side.clear();
}

int StockGo(Stock* s) {
  return SykLoop(s->task, [s] { Turn(s); });
}

int StockInterrupt(Stock* s, int code, void* data) {
  if (SycTraceLevel() > 7) SycTrace(SYC_TRACE_PLAIN, "Interruption requete %s\n", SykInterruptLabel(code));
  SycReset r;
  if (!s || !SycClearOrReset(code, data, &r)) return 0;
  Empty(s);
  if (s->steps && s->steps->clear) s->steps->clear(s);
  if (r.voice >= 0) StockSetVoice(s, r.voice);
  return 1;
}

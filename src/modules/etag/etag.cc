/*
 * Runs the tagger as a stock module. Load fills one static Loaded with the lexicon, the rule
 * tables and a lookup record. Init opens a State for each task with the /c and /v options. Take
 * attaches each SYC_EXCEPT item to the stocked tokens, and Process tags every stocked cell,
 * looking words up through LookupTags. Release frees what Load took and resets the static.
 */
#include "modules/etag/etag.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/module.h"
#include "kernel/options.h"
#include "kernel/stream.h"
#include "kernel/trace.h"
#include "ling/lexicon_load.h"
#include "ling/stock.h"
#include "modules/etag/etag_cells.h"
#include "modules/etag/etag_load.h"

namespace etag {
namespace {

constexpr const char* kSrcTag = "KESTRANE3\\TAGGER\\SYC_TAG";

// What the module loads once: the lexicon and the rule tables.
struct Loaded {
  Lexicon lexicon;
  EtagTables rules;
  LexiconRecord* record = nullptr;  // the lookups' result, reused
};

// There is one instance for the module, shared by every task's Process and LookupTags; Load and
// Release overwrite it with a fresh Loaded.
Loaded& Data() {
  static Loaded d;
  return d;
}

// Returns false when no record exists or the word is absent. A found word whose record has no tags
// gives an empty string and true. Each call overwrites the shared record.
bool LookupTags(void* ctx, const char* word, std::string* tags) {
  auto* d = static_cast<Loaded*>(ctx);
  if (!d->record || !LexiconFind(d->lexicon, word, d->record)) return false;
  const char* t = LexiconTags(d->record);
  *tags = t ? t : "";
  return true;
}

struct State {
  Stock stock;
  EtagOptions options;
  std::vector<Cell*> cells;  // the stock in order, while tagging
};

// The stock as an array, from its first cell.
Cell* const* InOrder(Stock* s, State* st) {
  // The array is rebuilt on every call, so it follows the stock's current count, and it stays
  // valid until the next call.
  st->cells.resize(static_cast<size_t>(s->count));
  for (int i = 0; i < s->count; ++i) st->cells[static_cast<size_t>(i)] = StockCell(s, i);
  return st->cells.data();
}

int Process(Stock* s) {
  auto* st = static_cast<State*>(s->module);
  Loaded& d = Data();
  EtagTagCells(InOrder(s, st), s->count, d.rules, EtagLexicon{&LookupTags, &d}, st->options);
  return 1;
}

// An exception item gives its tag and transcription to the word before it.
int Take(Stock* s, SycItem* item) {
  if (item->code != SYC_EXCEPT) return 0;
  auto* st = static_cast<State*>(s->module);
  SycExcept entry{};
  // Copies at most sizeof entry bytes: a shorter payload leaves the rest of entry zeroed, and a
  // longer one is cut.
  if (item->length != 0 && item->data)
    std::memcpy(&entry, item->data, std::min<size_t>(sizeof entry, size_t(SycPayloadSize(*item))));
  EtagAttachException(InOrder(s, st), s->count, entry);
  SycDrop(s->task, item);
  return 1;
}

constexpr StockSteps kSteps{kSrcTag, Process, Take, nullptr};

int Load(const int*, int, char**, void*) {
  Loaded& d = Data();
  d = Loaded{};
  SycTrace(SYC_TRACE_PLAIN, "Module %s, Acces et chargements globaux :\n", "etag");
  if (!LexiconLoad(LEXICON_TAGGER, "etag", &d.lexicon)) return 0;
  if (!EtagLoadRules(&d.rules)) {
    // Releases the lexicon when the rules fail, so a failed Load leaves no lexicon held.
    LexiconRelease(&d.lexicon);
    return 0;
  }
  d.record = LexiconNewRecord();
  return d.record != nullptr;
}

void Release(int) {
  Loaded& d = Data();
  LexiconFreeRecord(d.record);
  LexiconRelease(&d.lexicon);
  d = Loaded{};
}

int Init(SycTask* task, const int* marks, int argc, char** argv, void*) {
  EtagOptions options;
  int pos = -1;
  // Options are matched in either case; any other option letter is ignored.
  while (int c = SycNextOption(argc, argv, &pos)) {
    if (c == 'c' || c == 'C') options.check = true;
    if (c == 'v' || c == 'V') options.verbose = true;
  }
  State* st = SycOpenState<State>(task);
  if (!st) return 0;
  st->options = options;
  return StockOpen(&st->stock, task, kTaggerStock, &kSteps, st, marks);
}

}  // namespace
}  // namespace etag

SycModule EtagModuleEntry() {
  return {.load = etag::Load, .init = etag::Init, .go = StockTaskGo<etag::State>,
          .close = StockTaskClose<etag::State>, .release = etag::Release,
          .interrupt = StockTaskInterrupt<etag::State>, .name = ETAG_MODULE_NAME};
}

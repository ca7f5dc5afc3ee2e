#include "modules/enlp/enlp.h"

#include <cstring>

#include "appl/data_file.h"
#include "kernel/options.h"
#include "kernel/static_data.h"
#include "kernel/syk.h"
#include "kernel/trace.h"
#include "ling/atoms.h"
#include "modules/enlp/enlp_data.h"
#include "modules/enlp/enlp_state.h"

namespace {

// The data in use: views of the two blocks, which lie in static data (the
// records) or, set by EnlpSetData, in the blocks held here.
struct Loaded {
  EnlpData data;
  bool set = false;
  SycStadFile* files[2] = {};
  std::vector<uint8_t> own[2];
};
Loaded& Data() {
  static Loaded d;
  return d;
}

struct DataFile {
  const char* key;       // resource Syc.English.Parser.<key>
  const char* fallback;  // file name without the resource
  const char* what;      // named by the messages
  SycStadLoader loader;
};
constexpr DataFile kFiles[2] = {{"Rules", "enlp_rules.txt", "parser rules", EnlpLoadRules},
                                {"Labels", "enlp_labels.txt", "parser label model", EnlpLoadLabels}};

// The record of a data file; null after the message.
SycStadFile* FindDataFile(const DataFile& f) {
  const char* name = nullptr;
  SycStadFile* rec = SycDataFileFind({"Syc", "English", "Parser", f.key}, f.fallback, &name);
  if (!rec) SycTrace(SYC_TRACE_FATALE, "\n%s (%d): cannot find \"%s\" (%s)\n", kEnlpSource, __LINE__, name, f.what);
  return rec;
}

// Both files compiled into static data (once: a mapped image holds them
// already) and their blocks checked; false with the reason.
bool LoadFiles(SycStadFile* const files[2], EnlpData* out, std::string* why) {
  for (int i = 0; i < 2; ++i) {
    why->clear();
    const char* part = i == 0 ? "rules, " : "label model, ";
    if (!SycLoadStad(kFiles[i].loader, nullptr, files[i], why)) {
      *why = part + (why->empty() ? std::string("not loaded") : *why);
      return false;
    }
    uint32_t size = 0;
    const uint8_t* block = EnlpBlockOf(files[i], &size);
    const bool ok = i == 0 ? EnlpRulesOf(block, size, &out->rules, why) : EnlpLabelsOf(block, size, &out->labels, why);
    if (!ok) {
      *why = part + *why;
      return false;
    }
  }
  return true;
}

// The data are loaded only when a channel uses the module.
int Load(const int* vox_marks, int, char**, void*) {
  bool used = false;
  for (int v = 0; vox_marks && v < MAX_SYC_VOX; ++v) used |= vox_marks[v] != 0;
  if (!used) return 1;
  EnlpFreeData();
  Loaded& d = Data();
  for (int i = 0; i < 2; ++i)
    if (!(d.files[i] = FindDataFile(kFiles[i]))) {
      EnlpFreeData();
      return 0;
    }
  std::string why;
  if (!LoadFiles(d.files, &d.data, &why)) {
    SycTrace(SYC_TRACE_FATALE, "%s (%d): cannot load the parser data from \"%s\" and \"%s\": %s\n", kEnlpSource,
             __LINE__, d.files[0]->name, d.files[1]->name, why.c_str());
    EnlpFreeData();
    return 0;
  }
  d.set = true;
  return 1;
}

void Release(int) { EnlpFreeData(); }

bool Has(Atom key, Cell* c) {
  const char* v = CellGetText(key, c);
  return v != nullptr;
}

// The tokenizer's grouping bracket of a cell ("(" or ")"), or none.
const char* GroupBracket(Cell* c) {
  const char* b = CellGetText(ATOM_LNGST_BRACKET, c);
  return b && (std::strcmp(b, "(") == 0 || std::strcmp(b, ")") == 0) ? b : nullptr;
}

// A cell that holds nothing but a grouping bracket: it gives way to the
// parser's brackets.
bool BracketOnly(Cell* c) {
  return GroupBracket(c) && !Has(ATOM_LNGST_WORD, c) && !Has(ATOM_LNGST_PUNCT, c) && !Has(ATOM_LNGST_TAG, c);
}

// Stage 1: the symbols of the held cells.
void Collect(EnlpState* st) {
  Stock* s = &st->stock;
  st->symbols.clear();
  st->no_symbol = st->tags = st->brackets = 0;
  for (int i = 0; i < s->count; ++i) {
    Cell* c = StockCell(s, i);
    const size_t before = st->symbols.size();
    if (StockOtherCode(c) < 0) {
      if (const char* b = GroupBracket(c)) {
        st->symbols.push_back({*b == '(' ? PARSE_OPEN : PARSE_CLOSE, *b == '(' ? "(" : ")"});
        ++st->brackets;
      }
      if (const char* tag = CellGetText(ATOM_LNGST_TAG, c)) {
        const char* comment = CellGetText(ATOM_LNGST_COMMENT, c);
        if (std::strcmp(tag, "(") == 0) {
          tag = "-LRB-";
        } else if (std::strcmp(tag, ")") == 0) {
          tag = "-RRB-";
        } else if (std::strcmp(tag, ":") == 0 && comment && std::strcmp(comment, "_HYPHEN_") == 0) {
          tag = "-HYPHEN-";
        }
        st->symbols.push_back({PARSE_TAG, tag});
        ++st->tags;
      }
    }
    if (st->symbols.size() == before) ++st->no_symbol;
  }
}

// Stage 2: the initial bracketing and the rebracketing; false when the
// sentence is too long to parse.
bool Bracket(EnlpState* st) {
  st->items = EnlpPreparse(st->symbols);
  // The cells of the new sequence: every held cell but the bracket-only
  // ones, and a cell per bracket item.
  int cells = 0;
  for (int i = 0; i < st->stock.count; ++i) cells += !BracketOnly(StockCell(&st->stock, i));
  for (const ParseItem& it : st->items) cells += it.kind != PARSE_TAG;
  const int total = std::max(static_cast<int>(st->items.size()) + st->no_symbol, cells);
  if (total >= NLP_CELLS || cells > st->stock.sizes.ring_cells) {
    SycTraceWhere(st->stock.task, kEnlpSource, __LINE__);
    SycTrace(SYC_TRACE_PLAIN, "%s (%d): too many items (%d >= NLP_CELLS)\n", kEnlpSource, __LINE__, total);
    return false;
  }
  EnlpRebracket(st->items, EnlpCurrentData()->rules, st->trace);
  return true;
}

// Stage 4: the bracket items go into the sequence of cells as bracket
// tokens, before the cell of the word that follows them. (Only the texts of
// bracket items are read here: those of tags point into the cells.)
void WriteBack(EnlpState* st) {
  Stock* s = &st->stock;
  const int ring = s->sizes.ring_cells;
  std::vector<Cell*> order, freed;
  order.reserve(static_cast<size_t>(ring));
  int spare = s->count;  // the ring's free cells after the stock
  size_t pos = 0;
  auto brackets = [&] {
    for (; pos < st->items.size() && st->items[pos].kind != PARSE_TAG; ++pos) {
      Cell* c = nullptr;
      if (!freed.empty()) {
        c = freed.back();
        freed.pop_back();
      } else if (spare < ring) {
        c = s->ring[static_cast<size_t>(spare++)];
      } else {
        continue;  // counted before: does not happen
      }
      CellSetText(ATOM_LNGST_BRACKET, st->items[pos].text, c);
      order.push_back(c);
    }
  };
  for (int i = 0; i < s->count; ++i) {
    Cell* c = StockCell(s, i);
    brackets();
    if (StockOtherCode(c) < 0 && BracketOnly(c)) {
      CellClear(c);
      freed.push_back(c);
      continue;
    }
    if (StockOtherCode(c) < 0 && GroupBracket(c)) {
      // A word that also carries a grouping bracket keeps its values but the
      // bracket, which the parser's brackets now stand for.
      CellPtr copy(CellCopy(c));
      CellClear(c);
      for (int k = 1; k <= CellKeyCount(copy.get()); ++k) {
        const Atom key = CellKeyAt(k, copy.get());
        if (key != ATOM_LNGST_BRACKET) CellSetText(key, CellGetText(key, copy.get()), c);
      }
    }
    order.push_back(c);
    if (StockOtherCode(c) < 0 && Has(ATOM_LNGST_TAG, c) && pos < st->items.size()) ++pos;
  }
  while (pos < st->items.size()) {
    brackets();
    if (pos < st->items.size()) ++pos;  // a tag without its cell: does not happen
  }
  const int count = static_cast<int>(order.size());
  order.insert(order.end(), freed.begin(), freed.end());
  order.insert(order.end(), s->ring.begin() + spare, s->ring.end());
  s->ring = std::move(order);
  s->count = count;
}

void Reset(EnlpState* st) {
  st->stage = 0;
  st->symbols.clear();
  st->items.clear();
}

// The module's processing of the held stock, a stage a turn.
int Process(Stock* s) {
  auto* st = static_cast<EnlpState*>(s->module);
  if (!EnlpCurrentData()) return 1;
  if (st->stage == 0) st->stage = 1;
  switch (st->stage) {
    case 1:
      Collect(st);
      st->stage = 2;
      return 0;
    case 2:
      if (!Bracket(st)) break;
      st->stage = 3;
      return 0;
    case 3:
      EnlpLabel(st->items, EnlpCurrentData()->labels, &st->dists);
      st->stage = 4;
      return 0;
    default:
      WriteBack(st);
      break;
  }
  Reset(st);
  return 1;
}

void Clear(Stock* s) { Reset(static_cast<EnlpState*>(s->module)); }

const StockSteps kSteps{kEnlpSource, Process, nullptr, Clear};

int Init(SycTask* t, const int* vox, int argc, char** argv, void*) {
  bool trace = false;
  int pos = -1;
  for (int opt; (opt = SycNextOption(argc, argv, &pos)) != 0;)
    if (opt == 'v') trace = true;
  EnlpState* st = SycOpenState<EnlpState>(t);
  if (!st) return 0;
  st->trace = trace;
  st->dists.resize(static_cast<size_t>(NLP_CELLS));
  return StockOpen(&st->stock, t, kParserStock, &kSteps, st, vox);
}

}  // namespace

const EnlpData* EnlpCurrentData() { return Data().set ? &Data().data : nullptr; }

bool EnlpSetData(std::string_view rules, std::string_view labels, std::string* why) {
  EnlpFreeData();
  Loaded& d = Data();
  std::string reason;
  if (!EnlpCompileRules(rules, &d.own[0], &reason) ||
      !EnlpRulesOf(d.own[0].data(), d.own[0].size(), &d.data.rules, &reason)) {
    *why = "rules, " + reason;
  } else if (!EnlpCompileLabels(labels, &d.own[1], &reason) ||
             !EnlpLabelsOf(d.own[1].data(), d.own[1].size(), &d.data.labels, &reason)) {
    *why = "label model, " + reason;
  } else {
    d.set = true;
    return true;
  }
  EnlpFreeData();
  return false;
}

void EnlpFreeData() {
  Loaded& d = Data();
  for (SycStadFile* f : d.files)
    if (f) SycFreeStad(false, nullptr, SYC_AREA_EXEC, f, nullptr);
  d = Loaded{};
}

SycModule EnlpModuleEntry() {
  return {.load = Load, .init = Init, .go = StockTaskGo<EnlpState>, .close = StockTaskClose<EnlpState>,
          .release = Release, .interrupt = StockTaskInterrupt<EnlpState>,
          .name = "enlp   2.0     21/04/98 (parser - english)"};
}

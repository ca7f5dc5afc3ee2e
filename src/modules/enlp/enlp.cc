#include "modules/enlp/enlp.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "appl/resource.h"
#include "kernel/options.h"
#include "kernel/static_data.h"
#include "kernel/syk.h"
#include "kernel/trace.h"
#include "ling/atoms.h"
#include "modules/enlp/enlp_state.h"

namespace {

constexpr const char* kDefaultDir = "/usr/local/lib/synth/english/data";

std::unique_ptr<EnlpData>& Data() {
  static std::unique_ptr<EnlpData> data;
  return data;
}

// The text of a data file named by the resource Syc.English.Parser.<key>
// (else the default name), searched in the resource directory, the current
// directory and the default data directory.
bool ReadDataFile(const char* key, const char* fallback, const char* what, std::string* path, std::string* text) {
  const char* name = SycResource(nullptr, {"Syc", "English", "Parser", key});
  if (!name || !*name) name = fallback;
  *path = SycFindFile(name, {SycResourceDirectory(), "", kDefaultDir});
  if (path->empty()) {
    SycTrace(SYC_TRACE_FATALE, "\n%s (%d): cannot find \"%s\" (%s)\n", kEnlpSource, __LINE__, name, what);
    return false;
  }
  std::ifstream in(*path, std::ios::binary);
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    SycTrace(SYC_TRACE_FATALE, "%s (%d): cannot read \"%s\" (%s)\n", kEnlpSource, __LINE__, path->c_str(), what);
    return false;
  }
  return true;
}

// The data are loaded only when a channel uses the module.
int Load(const int* vox_marks, int, char**, void*) {
  bool used = false;
  for (int v = 0; vox_marks && v < MAX_SYC_VOX; ++v) used |= vox_marks[v] != 0;
  if (!used) return 1;
  std::string rules_path, labels_path, rules, labels, why;
  if (!ReadDataFile("Rules", "enlp_rules.txt", "parser rules", &rules_path, &rules) ||
      !ReadDataFile("Labels", "enlp_labels.txt", "parser label model", &labels_path, &labels))
    return 0;
  if (!enlp_set_data(rules, labels, &why)) {
    SycTrace(SYC_TRACE_FATALE, "%s (%d): cannot load the parser data from \"%s\" and \"%s\": %s\n", kEnlpSource,
             __LINE__, rules_path.c_str(), labels_path.c_str(), why.c_str());
    return 0;
  }
  return 1;
}

void Release(int) { enlp_free_data(); }

bool Has(Atom key, cell* c) {
  const char* v = cell_sget(key, c);
  return v != nullptr;
}

// The tokenizer's grouping bracket of a cell ("(" or ")"), or none.
const char* GroupBracket(cell* c) {
  const char* b = cell_sget(ATOM_LNGST_BRACKET, c);
  return b && (std::strcmp(b, "(") == 0 || std::strcmp(b, ")") == 0) ? b : nullptr;
}

// A cell that holds nothing but a grouping bracket: it gives way to the
// parser's brackets.
bool BracketOnly(cell* c) {
  return GroupBracket(c) && !Has(ATOM_LNGST_WORD, c) && !Has(ATOM_LNGST_PUNCT, c) && !Has(ATOM_LNGST_TAG, c);
}

// Stage 1: the symbols of the held cells.
void Collect(EnlpState* st) {
  Stock* s = &st->stock;
  st->symbols.clear();
  st->no_symbol = st->tags = st->brackets = 0;
  for (int i = 0; i < s->count; ++i) {
    cell* c = stock_cell(s, i);
    const size_t before = st->symbols.size();
    if (stock_other_code(c) < 0) {
      if (const char* b = GroupBracket(c)) {
        st->symbols.push_back({*b == '(' ? PARSE_OPEN : PARSE_CLOSE, *b == '(' ? "(" : ")"});
        ++st->brackets;
      }
      if (const char* tag = cell_sget(ATOM_LNGST_TAG, c)) {
        const char* comment = cell_sget(ATOM_LNGST_COMMENT, c);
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
  st->items = enlp_preparse(st->symbols);
  // The cells of the new sequence: every held cell but the bracket-only
  // ones, and a cell per bracket item.
  int cells = 0;
  for (int i = 0; i < st->stock.count; ++i) cells += !BracketOnly(stock_cell(&st->stock, i));
  for (const ParseItem& it : st->items) cells += it.kind != PARSE_TAG;
  const int total = std::max(static_cast<int>(st->items.size()) + st->no_symbol, cells);
  if (total >= NLP_CELLS || cells > st->stock.sizes.ring_cells) {
    SycTraceWhere(st->stock.task, kEnlpSource, __LINE__);
    SycTrace(SYC_TRACE_PLAIN, "%s (%d): too many items (%d >= NLP_CELLS)\n", kEnlpSource, __LINE__, total);
    return false;
  }
  enlp_rebracket(st->items, enlp_data()->rules, st->trace);
  return true;
}

// Stage 4: the bracket items go into the sequence of cells as bracket
// tokens, before the cell of the word that follows them. (Only the texts of
// bracket items are read here: those of tags point into the cells.)
void WriteBack(EnlpState* st) {
  Stock* s = &st->stock;
  const int ring = s->sizes.ring_cells;
  std::vector<cell*> order, freed;
  order.reserve(static_cast<size_t>(ring));
  int spare = s->count;  // the ring's free cells after the stock
  size_t pos = 0;
  auto brackets = [&] {
    for (; pos < st->items.size() && st->items[pos].kind != PARSE_TAG; ++pos) {
      cell* c = nullptr;
      if (!freed.empty()) {
        c = freed.back();
        freed.pop_back();
      } else if (spare < ring) {
        c = s->ring[static_cast<size_t>(spare++)];
      } else {
        continue;  // counted before: does not happen
      }
      cell_pset(ATOM_LNGST_BRACKET, st->items[pos].text, c);
      order.push_back(c);
    }
  };
  for (int i = 0; i < s->count; ++i) {
    cell* c = stock_cell(s, i);
    brackets();
    if (stock_other_code(c) < 0 && BracketOnly(c)) {
      cell_clear(c);
      freed.push_back(c);
      continue;
    }
    if (stock_other_code(c) < 0 && GroupBracket(c)) {
      // A word that also carries a grouping bracket keeps its values but the
      // bracket, which the parser's brackets now stand for.
      CellPtr copy(cell_copy(c));
      cell_clear(c);
      for (int k = 1; k <= cell_get_num_keys(copy.get()); ++k) {
        const Atom key = cell_get_key(k, copy.get());
        if (key != ATOM_LNGST_BRACKET) cell_pset(key, cell_sget(key, copy.get()), c);
      }
    }
    order.push_back(c);
    if (stock_other_code(c) < 0 && Has(ATOM_LNGST_TAG, c) && pos < st->items.size()) ++pos;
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
  if (!enlp_data()) return 1;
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
      enlp_label(st->items, enlp_data()->labels, &st->dists);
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
  return stock_open(&st->stock, t, kParserStock, &kSteps, st, vox);
}

int Go(SycTask* t) {
  EnlpState* st = SycState<EnlpState>(t);
  return st ? stock_go(&st->stock) : SykStatus(t);
}

void Close(SycTask* t) {
  if (EnlpState* st = SycState<EnlpState>(t)) stock_close(&st->stock);
  SycCloseState<EnlpState>(t);
}

int Interrupt(SycTask* t, int code, void* data) {
  EnlpState* st = SycState<EnlpState>(t);
  return stock_interrupt(st ? &st->stock : nullptr, code, data);
}

}  // namespace

const EnlpData* enlp_data() { return Data().get(); }

bool enlp_set_data(std::string_view rules, std::string_view labels, std::string* why) {
  auto data = std::make_unique<EnlpData>();
  std::string reason;
  if (!enlp_read_rules(rules, &data->rules, &reason)) {
    *why = "rules, " + reason;
    return false;
  }
  if (!enlp_read_labels(labels, &data->labels, &reason)) {
    *why = "label model, " + reason;
    return false;
  }
  Data() = std::move(data);
  return true;
}

void enlp_free_data() { Data().reset(); }

SycModule EnlpModuleEntry() {
  return SycModule{
      .load = Load,
      .init = Init,
      .go = Go,
      .close = Close,
      .release = Release,
      .interrupt = Interrupt,
      .name = "enlp   2.0     21/04/98 (parser - english)",
      .methods = {},
  };
}

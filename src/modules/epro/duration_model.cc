// The duration model reader, the static-data block it builds, the checks of
// a block before use, and the statistics lookup.
#include "modules/epro/duration_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "kernel/trace.h"

// The location codes as they appear in a weights section; a code's index here is the location
// index l used in the weight layout, whatever order the file lists the codes in.
const char* const kEproLocations[EPRO_LOCATIONS] = {"Cso", "cSo", "csO", "No", "nO", "Cl", "cL",
                                                    "Clo", "cLo", "clO", "Cs", "cS", "N"};

namespace {

// Longest statistics line accepted before the line is rejected as bad format.
constexpr size_t kMaxLine = 1024;

// Patches a 32-bit field inside the growing block by byte offset; memcpy avoids any alignment
// demand, and the caller must have already written the bytes at at..at+3.
void PutU32(std::vector<uint8_t>* b, size_t at, uint32_t v) { std::memcpy(b->data() + at, &v, 4); }

// The statistics while they are read: tables and entries by index.
struct Entry {
  // False for the name "(null)", which makes a keyless entry that sorts before every key and is
  // never chosen by lookup.
  bool keyed = false;
  std::string key;
  double mean = 0, deviation = 0;
  // Index into tables_ of the table this entry leads to; -1 while it has none.
  int table = -1;  // sub-table index
};
struct Table {
  int parameter = 0;
  // Entry count promised by the "parameter{k}n" line; Add refuses to go past it and "]" demands it
  // exactly.
  int declared = 0;
  std::vector<Entry> entries;
};

// Keyless entries sort first, then keys in byte order.
int Compare(const Entry& a, bool keyed, std::string_view key) {
  // With either side keyless the result is the difference of the flags: keyless against keyed
  // gives -1, keyed against keyless gives 1, and two keyless entries compare equal, so a second
  // "(null)" counts as a repeat.
  if (!a.keyed || !keyed) return static_cast<int>(a.keyed) - static_cast<int>(keyed);
  const int c = std::string_view(a.key).compare(key);
  // Folds compare's result to -1, 0 or 1.
  return c < 0 ? -1 : c > 0;
}

bool Real(std::string_view t, double* v) {
  // Copies into a std::string so strtod has a terminator; the whole token must be consumed and the
  // value finite, so "1.5x", "inf" and "nan" all fail.
  if (t.empty() || t.size() > 64) return false;
  const std::string s(t);
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(*v);
}

bool Integer(std::string_view t, int* v) {
  // Eleven characters fits "-2147483648"; the range check then keeps the value within int32.
  if (t.empty() || t.size() > 11) return false;
  const std::string s(t);
  char* end = nullptr;
  const long x = std::strtol(s.c_str(), &end, 10);
  if (end != s.c_str() + s.size() || x < INT32_MIN || x > INT32_MAX) return false;
  *v = static_cast<int>(x);
  return true;
}

// Splits on blanks, tabs and carriage returns, never yielding an empty token, so a line of only
// whitespace gives an empty vector.
std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> out;
  size_t k = 0;
  while (k < line.size()) {
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t' || line[k] == '\r')) ++k;
    const size_t start = k;
    while (k < line.size() && line[k] != ' ' && line[k] != '\t' && line[k] != '\r') ++k;
    if (k > start) out.push_back(line.substr(start, k - start));
  }
  return out;
}

class Reader {
 public:
  Reader(std::string_view text, const char* name) : text_(text), name_(name) {}

  // Expects, outside comments and blank lines, a series of ":start duration_weights" or ":start
  // duration_phone" sections, each closed by ":end"; a later section of the same kind overwrites
  // the earlier one.
  bool Read(std::vector<uint8_t>* block) {
    SycDataStart(block, EPRO_MODEL_MAGIC, EproModel{});
    std::string_view line;
    while (NextLine(&line)) {
      const std::vector<std::string_view> t = Tokens(line);
      if (t.empty() || t[0][0] == '#') continue;
      if (t[0] != ":start" || t.size() < 2) return Bad(source_, t[0]);
      bool ok;
      if (t[1] == "duration_weights") {
        source_ = kEproWeightsSource;
        ok = Weights();
      } else if (t[1] == "duration_phone") {
        source_ = kEproStatsSource;
        ok = Statistics();
      } else {
        return Bad(kEproDurationSource, t[1]);
      }
      if (!ok || !End()) return false;
      source_ = kEproDurationSource;
    }
    // The header is copied out and back with memcpy because the block is a byte vector that
    // Serialise may reallocate while it grows.
    EproModel head;
    std::memcpy(&head, block->data(), sizeof head);
    head.sections = sections_;
    std::copy(std::begin(weights_), std::end(weights_), head.weights);
    // Without a statistics section stats stays 0, which EproModelView requires.
    if (sections_ & EPRO_MODEL_STATISTICS) {
      if (!Serialise(block, &head)) return false;
    }
    std::memcpy(block->data(), &head, sizeof head);
    SycDataFinish(block);
    return true;
  }

 private:
  // The next line (without its end) and its number; false at the end.
  bool NextLine(std::string_view* line) {
    // A final newline ends the text without yielding an empty last line; line_ counts every line
    // read so messages can name it.
    if (pos_ >= text_.size()) return false;
    const size_t end = text_.find('\n', pos_);
    const size_t stop = end == std::string::npos ? text_.size() : end;
    *line = std::string_view(text_).substr(pos_, stop - pos_);
    pos_ = stop + 1;
    ++line_;
    return true;
  }
  // The next line holding something.
  bool NextFull(std::string_view* line, std::vector<std::string_view>* t) {
    while (NextLine(line)) {
      *t = Tokens(*line);
      if (!t->empty()) return true;
    }
    return false;
  }

  bool Report(const char* source, int code_line, const char* what) {
    SycTraceWhere(nullptr, source, code_line);
    SycTrace(SYC_TRACE_INTERVENTION, "%s (line %d): %s\n", name_, line_, what);
    return false;
  }
  bool Bad(const char* source, std::string_view what) {
    // The quoted text is cut to 80 characters.
    const std::string w(what.substr(0, 80));
    SycTraceWhere(nullptr, source, __LINE__);
    SycTrace(SYC_TRACE_INTERVENTION, "%s (line %d): bad format \"%s\"\n", name_, line_, w.c_str());
    return false;
  }
  bool Eof() { return Report(source_, __LINE__, "unexpected end of file"); }

  bool End() {
    std::string_view line;
    std::vector<std::string_view> t;
    if (!NextFull(&line, &t)) return Eof();
    if (t.size() != 1 || t[0] != ":end") return Bad(kEproDurationSource, line);
    return true;
  }

  // --- weights ---------------------------------------------------------
  bool Weights() {
    std::string_view line;
    std::vector<std::string_view> t;
    int positions = 0;
    if (!NextFull(&line, &t)) return Eof();
    // Layout of the section: a line "2", then for each of the two positions a name line, the 13
    // location codes, and two domain rows "0 w..." and "1 ...".
    if (t.size() != 1 || !Integer(t[0], &positions) || positions != 2)
      return Report(kEproWeightsSource, __LINE__, "number of positions mismatch");
    for (int k = 0; k < 2; ++k) {
      if (!NextFull(&line, &t)) return Eof();
      int p;
      if (t[0] == "final") {
        p = 0;
      } else if (t[0] == "non-final") {
        p = 1;
      } else {
        const std::string w(t[0].substr(0, 80));
        SycTraceWhere(nullptr, kEproWeightsSource, __LINE__);
        SycTrace(SYC_TRACE_INTERVENTION, "%s (line %d): unknown position '%s'\n", name_, line_, w.c_str());
        return false;
      }
      // The 13 codes, separated by blanks, tabs or line ends.
      std::vector<std::string_view> codes;
      // A line that starts with an integer is a domain row arriving before all 13 codes; together
      // with the size check this keeps the count at exactly 13.
      while (codes.size() < EPRO_LOCATIONS) {
        if (!NextFull(&line, &t)) return Eof();
        int number;
        if (Integer(t[0], &number) || codes.size() + t.size() > EPRO_LOCATIONS)
          return Report(kEproWeightsSource, __LINE__, "number of locations mismatch");
        codes.insert(codes.end(), t.begin(), t.end());
      }
      t = codes;
      // column[c] maps the file's c-th code to its location index, so weights follow the names
      // rather than the file's order.
      int column[EPRO_LOCATIONS];
      for (int c = 0; c < EPRO_LOCATIONS; ++c) {
        column[c] = -1;
        for (int l = 0; l < EPRO_LOCATIONS; ++l)
          if (t[static_cast<size_t>(c)] == kEproLocations[l]) column[c] = l;
        // An unknown code is reported but not fatal: its column stays -1 and its weights are read
        // and dropped at the store below.
        if (column[c] < 0) {
          const std::string w(t[static_cast<size_t>(c)].substr(0, 80));
          SycTraceWhere(nullptr, kEproWeightsSource, __LINE__);
          SycTrace(SYC_TRACE_INTERVENTION, "%s (line %d): unknown location '%s'\n", name_, line_, w.c_str());
        }
      }
      for (int d = 0; d < 2; ++d) {
        if (!NextFull(&line, &t)) return Eof();
        int domain;
        if (!Integer(t[0], &domain)) return Report(kEproWeightsSource, __LINE__, "domain value incorrect");
        if (domain != d) {
          SycTraceWhere(nullptr, kEproWeightsSource, __LINE__);
          SycTrace(SYC_TRACE_INTERVENTION, "%s (line %d): bad format (%d != %d)\n", name_, line_, domain, d);
          return false;
        }
        if (t.size() < 1 + EPRO_LOCATIONS) return Report(kEproWeightsSource, __LINE__, "weight unreadable");
        for (int c = 0; c < EPRO_LOCATIONS; ++c) {
          double w;
          if (!Real(t[1 + static_cast<size_t>(c)], &w)) return Report(kEproWeightsSource, __LINE__, "weight unreadable");
          // Layout is 26 values per position, 2 per location: for non-final (p 1), location "No"
          // (l 3), domain 1, the index is 26 + 6 + 1 = 33.
          if (column[c] >= 0) weights_[p * 26 + column[c] * 2 + d] = w;
        }
      }
    }
    sections_ |= EPRO_MODEL_WEIGHTS;
    return true;
  }

  // --- statistics ------------------------------------------------------
  bool Statistics() {
    // Format: "parameter{k}n" opens a table of n entries keyed on parameter k; each entry is "name
    // mean deviation"; a "[" after an entry announces that the next line opens that entry's
    // sub-table; "]" closes the innermost table, and closing the first one ends the section.
    tables_.clear();
    root_ = Entry{};
    root_.mean = 100;  // a lookup that matches nothing below the root
    std::vector<int> open;  // tables being read, innermost last
    Entry* last = nullptr;  // the entry just added
    bool started = false;
    std::string_view line;
    std::vector<std::string_view> t;
    while (true) {
      if (!NextFull(&line, &t)) return Eof();
      if (line.size() > kMaxLine) return Bad(kEproStatsSource, line);
      int k, n, used = 0;
      const std::string l(line);
      // The trailing " %n" swallows trailing blanks and used must reach the line's end, so nothing
      // else may follow the count.
      if (std::sscanf(l.c_str(), "parameter{%d}%d %n", &k, &n, &used) == 2 && used == static_cast<int>(l.size())) {
        if (k < 0 || k >= EPRO_MAX_PARAMETERS || n < 0) return Bad(kEproStatsSource, line);
        Entry* owner = nullptr;
        // The first parameter line belongs to the root; later ones are accepted only right after a
        // "[".
        if (!started) {
          owner = &root_;
        } else if (pending_) {
          owner = last;
        } else {
          return Bad(kEproStatsSource, line);
        }
        started = true;
        pending_ = false;
        owner->table = static_cast<int>(tables_.size());
        tables_.push_back(Table{k, n, {}});
        open.push_back(owner->table);
        last = nullptr;
        continue;
      }
      if (!started || pending_) return Bad(kEproStatsSource, line);
      if (t.size() == 1 && t[0] == "[") {
        // "[" must follow an entry of the current table that has no sub-table yet.
        if (!last || last->table >= 0) return Bad(kEproStatsSource, line);
        pending_ = true;
        continue;
      }
      if (t.size() == 1 && t[0] == "]") {
        const Table& tb = tables_[static_cast<size_t>(open.back())];
        if (static_cast<int>(tb.entries.size()) != tb.declared)
          return Report(kEproStatsSource, __LINE__, "incompatible model size");
        open.pop_back();
        last = nullptr;
        if (open.empty()) break;
        continue;
      }
      double mean, deviation;
      if (t.size() != 3 || t[0].size() > kMaxLine || !Real(t[1], &mean) || !Real(t[2], &deviation))
        return Bad(kEproStatsSource, line);
      // Add may insert before the end, so last points to the entry just written wherever it
      // landed.
      last = Add(&tables_[static_cast<size_t>(open.back())], t[0], mean, deviation);
      if (!last) return false;
    }
    sections_ |= EPRO_MODEL_STATISTICS;
    return true;
  }

  // Adds or replaces an entry at its sorted place; null when the table is full.
  Entry* Add(Table* tb, std::string_view name, double mean, double deviation) {
    const bool keyed = name != "(null)";
    std::vector<Entry>& e = tb->entries;
    size_t at = e.size();
    // Fast path: a name sorting after the last entry is appended with no search.
    if (!e.empty() && Compare(e.back(), keyed, name) >= 0) {
      at = 0;
      while (at < e.size() && Compare(e[at], keyed, name) < 0) ++at;
      // A repeated name is reported but still succeeds, taking the new numbers and keeping any
      // sub-table already attached.
      if (at < e.size() && Compare(e[at], keyed, name) == 0) {
        Report(kEproStatsSource, __LINE__, "repeated model");
        e[at].mean = mean;
        e[at].deviation = deviation;
        return &e[at];
      }
      // Out-of-order names are reported and then inserted at their sorted place, so the table
      // stays sorted for the binary search in lookup.
      Report(kEproStatsSource, __LINE__, "models not in correct order");
    }
    if (static_cast<int>(e.size()) >= tb->declared) {
      Report(kEproStatsSource, __LINE__, "specified model size insufficient");
      return nullptr;
    }
    Entry n;
    n.keyed = keyed;
    if (keyed) n.key = std::string(name);
    n.mean = mean;
    n.deviation = deviation;
    return &*e.insert(e.begin() + static_cast<std::ptrdiff_t>(at), std::move(n));
  }

  // Writes the statistics after the header: the root entry, then each table
  // (its entries, then their keys) after the entry that leads to it.
  bool Serialise(std::vector<uint8_t>* block, EproModel* head) {
    // Every offset stored below is relative to base, the start of the statistics; offset 0 is the
    // root entry, so a zero table or key field can mean "none".
    const size_t base = block->size();
    try {
      struct Pending {
        const Entry* entry;
        size_t at;  // where the entry was written
      };
      std::vector<Pending> work;
      // Entries are written with zero table and key fields, which are patched later by offset,
      // since the block's storage may move as it grows.
      auto write_entry = [&](const Entry& e) {
        const size_t at = block->size();
        SycDataAppend(block, EproStatEntry{0, 0, e.mean, e.deviation});
        if (e.table >= 0) work.push_back({&e, at});
        return at;
      };
      if (write_entry(root_) != base) return Report(kEproStatsSource, __LINE__, "memory entry point error");
      // A stack of entries awaiting their tables: each table is appended after everything written
      // so far, so it always lies after its entry, which StatsSound relies on.
      while (!work.empty()) {
        const Pending p = work.back();
        work.pop_back();
        const Table& tb = tables_[static_cast<size_t>(p.entry->table)];
        const size_t table = block->size();
        // Keeps offsets well inside 32 bits.
        if (table - base > UINT32_MAX / 2) return Report(kEproStatsSource, __LINE__, "malloc failed");
        PutU32(block, p.at + offsetof(EproStatEntry, table), static_cast<uint32_t>(table - base));
        SycDataAppend(block, EproStatTable{static_cast<uint32_t>(tb.parameter), static_cast<uint32_t>(tb.entries.size())});
        std::vector<size_t> at;
        for (const Entry& e : tb.entries) at.push_back(write_entry(e));
        // Keys follow their table's entries as NUL-terminated strings.
        for (size_t k = 0; k < tb.entries.size(); ++k) {
          if (!tb.entries[k].keyed) continue;
          const size_t key = block->size();
          PutU32(block, at[k] + offsetof(EproStatEntry, key), static_cast<uint32_t>(key - base));
          block->insert(block->end(), tb.entries[k].key.begin(), tb.entries[k].key.end());
          block->push_back(0);
        }
      }
    } catch (const std::bad_alloc&) {
      return Report(kEproStatsSource, __LINE__, "malloc failed");
    }
    head->stats = static_cast<uint32_t>(base);
    head->stats_size = static_cast<uint32_t>(block->size() - base);
    return true;
  }

  std::string_view text_;
  const char* name_;
  const char* source_ = kEproDurationSource;
  size_t pos_ = 0;
  int line_ = 0;
  uint32_t sections_ = 0;
  double weights_[EPRO_WEIGHTS] = {};
  Entry root_;
  std::vector<Table> tables_;
  bool pending_ = false;  // "[" read, its "parameter" line expected
};

constexpr uint32_t kEntry = sizeof(EproStatEntry), kTable = sizeof(EproStatTable);

// The statistics of a checked model, or null.
const uint8_t* Stats(const EproModel* m) {
  // stats is 0 when the model has no statistics.
  return m->stats ? reinterpret_cast<const uint8_t*>(m) + m->stats : nullptr;
}

bool Refuse(std::string* why, const std::string& what) {
  if (why) *why = what;
  return false;
}

// The statistics tree is sound: walks every table once (a sub-table lies
// after its entry and is reached once, so the walk ends).
bool StatsSound(const uint8_t* s, uint32_t size, std::string* why) {
  // Walks from the root entry at offset 0 with a stack of entry offsets, checking each table it
  // meets before reading it.
  if (size < kEntry) return Refuse(why, "statistics too short for their root entry");
  std::vector<uint32_t> entries{0};
  std::vector<bool> seen(size);  // each table is reached once
  while (!entries.empty()) {
    const uint32_t e = entries.back();
    entries.pop_back();
    const uint32_t table = EproStatAt<EproStatEntry>(s, e).table;
    if (!table) continue;
    const std::string where = "table at " + std::to_string(table);
    // Requiring a table to lie after its entry, and to be reached only once, bounds the walk.
    if (table <= e) return Refuse(why, where + " does not follow its entry at " + std::to_string(e));
    if (table > size - kTable) return Refuse(why, where + " past the end of the statistics");
    if (seen[table]) return Refuse(why, where + " reached twice");
    seen[table] = true;
    const EproStatTable t = EproStatAt<EproStatTable>(s, table);
    if (t.parameter >= EPRO_MAX_PARAMETERS)
      return Refuse(why, where + ": parameter " + std::to_string(t.parameter) + " not below 32");
    // Written as a division so that count * kEntry cannot overflow; passing it also keeps every
    // entry of the table inside the statistics.
    if (t.count > (size - table - kTable) / kEntry)
      return Refuse(why, where + ": " + std::to_string(t.count) + " entries past the end of the statistics");
    for (uint32_t k = 0; k < t.count; ++k) {
      const uint32_t at = table + kTable + k * kEntry;
      const uint32_t key = EproStatAt<EproStatEntry>(s, at).key;
      // A key must start inside the statistics and meet a NUL before their end, so strcmp in
      // lookup stays in bounds.
      if (key && (key >= size || !std::memchr(s + key, 0, size - key)))
        return Refuse(why, "entry at " + std::to_string(at) + ": key not ending inside the statistics");
      entries.push_back(at);
    }
  }
  return true;
}

}  // namespace

// The third and fifth arguments are unused; every message goes to the trace.
bool EproModelCompileText(std::string_view text, const char* name, const void*, std::vector<uint8_t>* block,
                          std::string*) {
  Reader r(text, name);
  return r.Read(block);
}

// Clears the block first, so a null file leaves it empty; the whole file is read into memory and
// compiled as text.
bool EproModelCompile(FILE* f, const char* name, std::vector<uint8_t>* block) {
  block->clear();
  if (!f) return false;
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  return EproModelCompileText(text, name, nullptr, block, nullptr);
}

const EproModel* EproModelView(const uint8_t* block, size_t size, std::string* why) {
  std::string head_why;
  // The checks run from the header outward: magic and size, known section bits, finite weights,
  // agreement of flag and offset, bounds of the statistics, then their tree.
  if (!SycDataHeadOf(block, size, EPRO_MODEL_MAGIC, sizeof(EproModel), &head_why)) return Refuse(why, head_why), nullptr;
  const auto* m = reinterpret_cast<const EproModel*>(block);
  if (m->sections & ~uint32_t{EPRO_MODEL_WEIGHTS | EPRO_MODEL_STATISTICS})
    return Refuse(why, "unknown sections " + std::to_string(m->sections)), nullptr;
  for (int k = 0; k < EPRO_WEIGHTS; ++k)
    if (!std::isfinite(m->weights[k])) return Refuse(why, "weight " + std::to_string(k) + " not finite"), nullptr;
  if (((m->sections & EPRO_MODEL_STATISTICS) != 0) != (m->stats != 0))
    return Refuse(why, "statistics announced and held differ"), nullptr;
  if (m->stats) {
    // stats is checked against size before size - stats is formed, so the subtraction cannot wrap.
    if (m->stats < sizeof(EproModel) || m->stats > size || m->stats_size > size - m->stats)
      return Refuse(why, "statistics at " + std::to_string(m->stats) + " (" + std::to_string(m->stats_size) +
                             " bytes) outside the block"), nullptr;
    if (!StatsSound(block + m->stats, m->stats_size, why)) return nullptr;
  }
  return m;
}

const EproModel* EproModelOf(const SycStadFile* rec, std::string* why) {
  uint32_t size = 0;
  const uint8_t* block = SycDataBlockOf(rec, &size);
  if (!block) return Refuse(why, "no model block"), nullptr;
  return EproModelView(block, size, why);
}

int EproModelSections(const EproModel* m) { return m ? static_cast<int>(m->sections) : 0; }

double EproModelWeight(const EproModel* m, int p, int l, int d) {
  // Out-of-range indices give 0 instead of reading past the weights.
  if (!m || p < 0 || p > 1 || l < 0 || l >= EPRO_LOCATIONS || d < 0 || d > 1) return 0;
  return m->weights[p * 26 + l * 2 + d];
}

bool EproModelLookup(const EproModel* m, const char* const* params, int count, double* mean,
                     double* deviation) {
  if (count < 1 || count > EPRO_MAX_PARAMETERS) {
    SycTraceWhere(nullptr, kEproStatsSource, __LINE__);
    SycTrace(SYC_TRACE_INTERVENTION, "%s (line %d): how many (> %d or < 1) parameter names passed\n",
             kEproStatsSource, __LINE__, EPRO_MAX_PARAMETERS);
    return false;
  }
  // Expects a model passed through EproModelView; a null model or one without statistics makes
  // lookup fail.
  const uint8_t* s = m ? Stats(m) : nullptr;
  if (!s) return false;
  uint32_t entry = 0;
  // Descends from the root: each table names which of params to match, and a match moves on to
  // that entry's sub-table.
  while (const uint32_t table = EproStatAt<EproStatEntry>(s, entry).table) {
    const uint32_t parameter = EproStatAt<EproStatTable>(s, table).parameter;
    if (parameter >= static_cast<uint32_t>(count)) {
      SycTraceWhere(nullptr, kEproStatsSource, __LINE__);
      SycTrace(SYC_TRACE_INTERVENTION, "%s (line %d): too few parameter names passed\n", kEproStatsSource, __LINE__);
      return false;
    }
    // A null parameter is searched as the empty string.
    const char* want = params[parameter] ? params[parameter] : "";
    // Keyless entries come first and match nothing.
    uint32_t lo = 0, hi = EproStatAt<EproStatTable>(s, table).count, found = 0;
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      const uint32_t at = table + kTable + mid * kEntry;
      const uint32_t key = EproStatAt<EproStatEntry>(s, at).key;
      // A keyless entry counts as less than any name, so the search moves past it; that works
      // because keyless entries sort first.
      const int c = key ? std::strcmp(reinterpret_cast<const char*>(s + key), want) : -1;
      if (c == 0) {
        found = at;
        break;
      }
      if (c < 0) lo = mid + 1;
      else hi = mid;
    }
    // found stays 0 on a miss because no entry lies at offset 0 except the root, which is never in
    // a table.
    if (!found) break;
    entry = found;
  }
  // The deepest entry matched is returned: with params {"a", "b"}, a root table on parameter 0
  // holding "a", and a sub-table of "a" on parameter 1 without "b", the result is the numbers of
  // "a"; a miss at the first level returns the root's.
  const EproStatEntry found = EproStatAt<EproStatEntry>(s, entry);
  *mean = found.mean;
  *deviation = found.deviation;
  return true;
}

// The word step and the expansion of a word: the search of its parts in the
// table, longest span first, then leftmost, and the words and separators
// written for it.
#include <cstring>
#include <string>
#include <vector>

#include "kernel/stream.h"
#include "kernel/syk.h"
#include "kernel/trace.h"
#include "modules/abrev/abrev_state.h"

namespace abrev {
namespace {

constexpr const char* kSource = "FRONT\\ABREV\\SYC_ABR";

enum Mode { kTop, kPrefix, kRest };

bool IsSeparator(char c) {
  return c == ' ' || c == '.' || c == ',' || c == '-' || c == '/' || c == '\\';
}

void PutWord(State& st, const std::string& w) {
  SycPutData(st.task, SYC_PTM_WORD, w.data(), static_cast<int>(w.size()));
}
void PutSeparator(State& st) { SycPutData(st.task, SYC_PTM_SEPR, " ", 1); }

// The word as words cut at its blanks, a separator for each run of blanks
// between two of them; blanks that end the word stay in the last piece.
void PutWords(State& st, const std::string& w) {
  const size_t last = w.find_last_not_of(' ');
  if (last == std::string::npos) {
    if (!w.empty()) PutWord(st, w);
    return;
  }
  size_t i = w.find_first_not_of(' ');
  bool first = true;
  while (i <= last) {
    size_t j = w.find(' ', i);
    if (j == std::string::npos || j > last) j = w.size();
    if (!first) PutSeparator(st);
    PutWord(st, w.substr(i, j - i));
    first = false;
    if (j >= w.size()) break;
    i = w.find_first_not_of(' ', j);
  }
}

const AbrevTable* TableOf(const State& st) {
  const int v = st.voice;
  const int lang = v >= 0 && v < MAX_SYC_VOX ? Modules().language[v] : 0;
  if (lang <= 0 || lang >= kLanguages) return nullptr;
  const AbrevTable& t = Modules().table[lang];
  return t.count > 0 ? &t : nullptr;
}

struct Found {
  std::string prefix, word, rest;
};

// Splits the word into the text before the abbreviation found, its
// expansion and the text after it; without a hit the word stays whole.
Found Search(const AbrevTable* table, const std::string& w) {
  Found out{"", w, ""};
  if (!table) return out;
  size_t begin = 0;
  while (begin < w.size() && IsSeparator(w[begin])) ++begin;
  size_t end = w.size();
  while (end > begin && IsSeparator(w[end - 1])) --end;
  struct Token {
    size_t from, to;
  };
  std::vector<Token> tokens;
  for (size_t i = begin; i < end;) {
    size_t j = i;
    while (j < end && !IsSeparator(w[j])) ++j;
    tokens.push_back({i, j});
    while (j < end && IsSeparator(w[j])) ++j;
    i = j;
  }
  const int count = static_cast<int>(tokens.size());
  std::string key;
  for (int n = count; n >= 1; --n) {
    for (int s = 0; s + n <= count; ++s) {
      const size_t from = tokens[static_cast<size_t>(s)].from;
      const size_t to = tokens[static_cast<size_t>(s + n - 1)].to;
      key.assign(w, from, to - from);
      size_t key_end = to;
      const char* exp = nullptr;
      if (to < w.size() && w[to] == '.') {
        key += '.';
        exp = AbrevLookup(*table, key.c_str());
        if (exp) key_end = to + 1;
        else key.pop_back();
      }
      if (!exp) exp = AbrevLookup(*table, key.c_str());
      if (!exp) continue;
      out.prefix = w.substr(0, from);
      out.word = exp;
      out.rest = w.substr(key_end);
      return out;
    }
  }
  return out;
}

void Expand(State& st, const std::string& w, Mode mode) {
  if (w.empty()) return;
  if (w == "." && st.state == kDotTaken && mode != kPrefix) {
    st.state = kNothing;  // the full stop stays at the start of the new word
    return;
  }
  bool separators_only = true;
  for (char c : w) separators_only = separators_only && IsSeparator(c);
  if (separators_only) {
    PutWord(st, w);
    PutSeparator(st);
    return;
  }
  Found f = Search(TableOf(st), w);
  if (mode != kPrefix && st.state == kDotTaken && f.rest.empty()) {
    if (!f.prefix.empty()) Expand(st, f.prefix, kPrefix);
    // A word that still ends with the full stop it took gives it back.
    if (!f.word.empty() && f.word.back() == '.') {
      f.word.pop_back();
      st.state = kNothing;
    }
    PutWords(st, f.word);
    return;
  }
  if (!f.prefix.empty()) Expand(st, f.prefix, kPrefix);
  PutWords(st, f.word);
  if (mode == kPrefix || !f.rest.empty()) PutSeparator(st);
  if (!f.rest.empty()) Expand(st, f.rest, mode == kPrefix ? kPrefix : kRest);
}

// Reads the text of a word item (up to its first NUL) into out.
bool ReadWord(State& st, const SycItem& item, std::string* out) {
  out->clear();
  const int size = SycPayloadSize(item);
  if (size <= 0) return true;
  if (size >= 512) {
    SycTraceWhere(st.task, kSource, __LINE__);
    SycTrace(SYC_TRACE_ATTENTION,
             "Erreur: l'item lu depasse la longueur maximale fixee pour un mot prephonetise, lng = %d\n", size);
  }
  const int n = size < kWordMax ? size : kWordMax;
  char buf[kWordMax];
  if (item.data) {
    std::memcpy(buf, item.data, static_cast<size_t>(n));
  } else if (SycRead(st.task, buf, n) != n) {
    SycTraceWhere(st.task, kSource, __LINE__);
    SycTrace(SYC_TRACE_PERTE, "ERREUR SycRead\n");
    SykEnd(st.task, 1952);
    return false;
  }
  out->assign(buf, strnlen(buf, static_cast<size_t>(n)));
  return true;
}

}  // namespace

bool WordStep(State& st, const SycItem* item) {
  st.pending.swap(st.word);
  st.word.clear();
  if (item && !ReadWord(st, *item, &st.word)) return false;
  if (st.state == kNotifHeld && !st.word.empty() && st.word[0] == '.') {
    st.state = kDotTaken;
    st.pending += '.';
  } else {
    st.state = kNothing;
  }
  if (st.pending == "bidon") {
    PutWord(st, st.pending);
    return true;
  }
  if (!st.pending.empty()) Expand(st, st.pending, kTop);
  if (st.state == kDotTaken) st.word.erase(0, 1);
  SycQueueFlush(&st.queue, st.task);
  return true;
}

void FlushWords(State& st) {
  if (!st.word.empty()) WordStep(st, nullptr);
  SycQueueFlush(&st.queue, st.task);
  st.pending.clear();
  st.word.clear();
  st.state = kNothing;
}

}  // namespace abrev

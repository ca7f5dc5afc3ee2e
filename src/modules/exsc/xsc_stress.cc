// The stress step and its table. Syllables (between ".", "+" and "|") are
// weighed H (a long vowel or diphthong, or a vowel followed by a consonant),
// L (a short vowel) or @ (reduced); the table gives, per tag, the usual
// stress pattern of a weight pattern, and a default rule covers the rest.
//
// Table file: "//" comments and blank lines; one row a line:
//     TAG  SYLLABLES  WEIGHTS  STRESSES
// e.g. "NN 2 H@ *.", sorted into one block at load.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>

#include "kernel/trace.h"
#include "modules/exsc/xsc.h"

namespace xsc {

namespace {

// Splits only at blanks, tabs and line ends, copying each token; commas stay inside tokens, and
// empty or all-blank input gives no tokens.
std::vector<std::string> Split(std::string_view s) {
  std::vector<std::string> t;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\n' && s[j] != '\r') ++j;
    if (j > i) t.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return t;
}

// Boundaries and marks are whole tokens, so "a." is one token and ends no syllable.
bool IsSyllableEnd(const std::string& t) { return t == "." || t == "+" || t == "|"; }
bool IsStressMark(const std::string& t) { return t == "*" || t == "~" || t == "-"; }

// Weight class of the syllable tokens[b, e).
char Weigh(const std::vector<std::string>& t, size_t b, size_t e) {
  // A token of VowelWeight 0 counts as no vowel. A vowel of weight above 2 makes the syllable H at
  // once. So does any vowel followed later in the syllable by a token that is neither a stress
  // mark nor a vowel. Otherwise a weight-2 vowel makes it L, and weight-1 vowels leave it @.
  char w = '@';
  for (size_t i = b; i < e; ++i) {
    const int v = VowelWeight(t[i]);
    if (v == 0) continue;
    if (v > 2) return 'H';
    for (size_t j = i + 1; j < e; ++j)
      if (!IsStressMark(t[j]) && VowelWeight(t[j]) == 0) return 'H';
    if (v > 1) w = 'L';
  }
  return w;
}

}  // namespace

// Binary search on (tag, weights). The fields are NUL-ended, so comparing their string_views gives
// the strcmp order that CompileStress sorts by and StressOf checks. Returns the exact match's
// stress string, or nullptr.
const char* StressTable::Find(std::string_view tag, std::string_view weights) const {
  auto key = [](const StressRow& r) { return std::make_tuple(std::string_view(r.tag), std::string_view(r.weights)); };
  const auto want = std::make_tuple(tag, weights);
  const StressRow* e = rows + n;
  const StressRow* it = std::lower_bound(rows, e, want, [&](const StressRow& r, const auto& w) { return key(r) < w; });
  return it != e && key(*it) == want ? it->stress : nullptr;
}

bool CompileStress(std::string_view text, std::vector<uint8_t>* block) {
  std::vector<StressRow> rows;
  int line = 0;
  for (size_t p = 0; p < text.size();) {
    size_t e = text.find('\n', p);
    if (e == std::string_view::npos) e = text.size();
    std::string_view l = text.substr(p, e - p);
    p = e + 1;
    ++line;
    // Text from "//" to the end of the line is dropped before splitting, so a line holding only a
    // comment is skipped like a blank one.
    if (size_t c = l.find("//"); c != std::string_view::npos) l = l.substr(0, c);
    const auto t = Split(l);
    if (t.empty()) continue;
    StressRow r{};
    // The syllable count must be the decimal spelling of the weights' length. "NN 2 H@ *." passes,
    // but "NN 02 H@ *." fails. Each field must also leave room for its NUL.
    const bool ok = t.size() == 4 && t[0].size() < sizeof r.tag && t[2].size() < sizeof r.weights &&
                    t[2].size() == t[3].size() && std::to_string(t[2].size()) == t[1] &&
                    t[2].find_first_not_of("HL@") == std::string::npos &&
                    t[3].find_first_not_of("*~.") == std::string::npos;
    if (!ok) {
      SycTrace(SYC_TRACE_ERREUR, "%s (%d): stress table line %d: bad row\n", kSrcXsc, __LINE__, line);
      return false;
    }
    std::memcpy(r.tag, t[0].data(), t[0].size());
    std::memcpy(r.weights, t[2].data(), t[2].size());
    std::memcpy(r.stress, t[3].data(), t[3].size());
    rows.push_back(r);
  }
  // Stable, so rows with the same tag and weights keep file order, and Find's lower_bound returns
  // the first of them.
  std::stable_sort(rows.begin(), rows.end(), [](const StressRow& a, const StressRow& b) {
    int c = std::strcmp(a.tag, b.tag);
    return c ? c < 0 : std::strcmp(a.weights, b.weights) < 0;
  });
  StressHead h{};
  std::memcpy(h.magic, "XSCSTR1", 8);
  h.rows = static_cast<uint32_t>(rows.size());
  // Rows follow the header with no padding, which StressOf checks exactly.
  h.total = static_cast<uint32_t>(sizeof h + rows.size() * sizeof(StressRow));
  block->assign(h.total, 0);
  std::memcpy(block->data(), &h, sizeof h);
  if (!rows.empty()) std::memcpy(block->data() + sizeof h, rows.data(), rows.size() * sizeof(StressRow));
  return true;
}

bool StressOf(const uint8_t* block, size_t size, StressTable* out) {
  *out = StressTable{};
  if (!block || size < sizeof(StressHead)) return false;
  StressHead h;
  // The header is copied out and needs no alignment, but the rows are used in place.
  std::memcpy(&h, block, sizeof h);
  if (std::memcmp(h.magic, "XSCSTR1", 8) != 0 || h.total > size ||
      uint64_t{h.rows} * sizeof(StressRow) + sizeof h != h.total)
    return false;
  const auto* rows = reinterpret_cast<const StressRow*>(block + sizeof h);
  for (uint32_t i = 0; i < h.rows; ++i) {
    const StressRow& r = rows[i];
    if (!std::memchr(r.tag, 0, sizeof r.tag) || !std::memchr(r.weights, 0, sizeof r.weights) ||
        !std::memchr(r.stress, 0, sizeof r.stress) || std::strlen(r.stress) != std::strlen(r.weights))
      return false;
    // Find searches the rows by halves: they must stay in their order.
    if (i > 0) {
      const int c = std::strcmp(rows[i - 1].tag, r.tag);
      if (c > 0 || (c == 0 && std::strcmp(rows[i - 1].weights, r.weights) > 0)) return false;
    }
  }
  out->rows = rows;
  out->n = h.rows;
  return true;
}

// Returns 0 if reading or compiling fails, else what SycStadStoreBlock returns.
int LoadStress(void*, SycStadFile* rec, void*) {
  std::string text;
  std::vector<uint8_t> block;
  return SycReadFileText(rec->name, &text) && CompileStress(text, &block) ? SycStadStoreBlock(block, rec) : 0;
}

bool StressOfStad(const SycStadFile* rec, StressTable* out) {
  *out = StressTable{};
  uint32_t total = 0;
  const uint8_t* b = SycStadBlock(rec, sizeof(StressHead), offsetof(StressHead, total), &total);
  return b && StressOf(b, total, out);
}

std::string Weights(std::string_view phones) {
  const auto t = Split(phones);
  std::string w;
  size_t b = 0;
  for (size_t i = 0; i <= t.size(); ++i)
    if (i == t.size() || IsSyllableEnd(t[i])) {
      // An empty syllable between two adjacent boundaries is kept. The empty tail after a final
      // boundary is dropped: "a . . b" gives three weights and "a ." one.
      if (i > b || i < t.size()) w.push_back(Weigh(t, b, i));
      b = i + 1;
    }
  return w;
}

std::string Stress(std::string_view phones, std::string_view tag, const StressTable* table) {
  std::vector<std::string> t;
  // Marks already present are dropped, so the output carries only the ones placed here.
  for (auto& x : Split(phones))
    if (!IsStressMark(x)) t.push_back(std::move(x));
  // Syllables as token ranges.
  std::vector<std::pair<size_t, size_t>> syl;
  size_t b = 0;
  for (size_t i = 0; i <= t.size(); ++i)
    if (i == t.size() || IsSyllableEnd(t[i])) {
      if (i > b || i < t.size()) syl.emplace_back(b, i);
      b = i + 1;
    }
  std::string weights;
  for (const auto& [s, e] : syl) weights.push_back(Weigh(t, s, e));
  std::string pattern(weights.size(), '.');
  // A found row is as long as the weights, because StressOf made its stress and weights lengths
  // equal and Find matched the weights.
  const char* row = table && !tag.empty() ? table->Find(tag, weights) : nullptr;
  if (row) {
    pattern = row;
  } else if (!weights.empty()) {
    const long n = static_cast<long>(weights.size());
    long pick = -1;
    // Default rule: a final H takes the stress, else a penultimate L or H. Failing that, the first
    // H before the last syllable, then the first non-@ syllable. "LL@" stresses index 1, "H@@"
    // index 0, "@L" index 1.
    if (weights[n - 1] == 'H') {
      pick = n - 1;
    } else if (n >= 2 && weights[n - 2] != '@') {
      pick = n - 2;
    } else if (n >= 2) {
      for (long i = 0; i < n - 1 && pick < 0; ++i)
        if (weights[i] == 'H') pick = i;
    }
    for (long i = 0; i < n && pick < 0; ++i)
      if (weights[i] != '@') pick = i;
    // All-@ weights leave every syllable unstressed.
    if (pick >= 0) pattern[pick] = '*';
  }
  std::string out;
  auto put = [&](const std::string& x) {
    if (!out.empty()) out.push_back(' ');
    out += x;
  };
  for (size_t s = 0; s < syl.size(); ++s) {
    // The mark follows the syllable's first vowel of weight above 1; a
    // stressed syllable with only a reduced or syllabic vowel keeps its
    // stress on that vowel rather than losing it.
    size_t at = syl[s].second, any = syl[s].second;
    // A syllable with no vowel keeps at at its end, which the loop below never reaches, so it gets
    // no mark even when stressed.
    for (size_t i = syl[s].first; i < syl[s].second; ++i) {
      const int v = VowelWeight(t[i]);
      if (v != 0 && any == syl[s].second) any = i;
      if (v > 1) {
        at = i;
        break;
      }
    }
    if (at == syl[s].second) at = any;
    for (size_t i = syl[s].first; i < syl[s].second; ++i) {
      put(t[i]);
      if (i == at && pattern[s] != '.') put(pattern[s] == '*' ? "*" : "~");
    }
    // Each boundary token is written back after its syllable, a final one included.
    if (syl[s].second < t.size()) put(t[syl[s].second]);
  }
  return out;
}

}  // namespace xsc

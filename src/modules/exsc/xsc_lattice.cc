// The letter-to-sound engine: a lattice of rule arcs over the framed word,
// pruned to the arcs whose contexts can be met, and the best path through it.
//
// Lattice: at each position the grapheme entries of the letter's group are
// tried in file order, and the rules of an entry that is spelled there. A
// rule's right measure is 0 when its right context is spelled by the letters
// that follow, else 1 + the letters that agreed; its left measure is 0 when
// arcs already made meet its left context, else 1 + the letters it could be
// followed back. Fully matching rules make arcs; near misses steer the
// correspondence that weight-0 rules (the fallbacks) take, through the
// running best sum A, the remembered correspondence B and the best measures
// C and D.
//
// Best path: fewest weight-0 arcs, then largest total weight, then first
// found. The best continuation from an arc is remembered with the arc and
// taken again, without a new search, whenever another path reaches it (when
// it fits that path's contexts); each arc is searched from once, so the work
// is bounded by arcs x the widest position (LtsWork). Along a path only the
// candidates without left context and those whose nearest left
// correspondence is the path's last are tried, and those that choose alike
// on every path are compared once per position.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/trace.h"
#include "modules/exsc/xsc.h"

namespace xsc {

namespace {

constexpr int kNone = -1;

struct Arc {
  int from, to;
  int rule;     // kNone for the empty arc of an uncovered position
  int corr;     // correspondence carried (kNone: nothing)
  int32_t weight;
  // The rule's contexts, copied for the search so that it does not go back
  // to the rule tables: offsets in Work::ctx and lengths.
  uint32_t left = 0, right = 0;
  uint16_t nleft = 0, nright = 0;
  bool marked = false;
  int span_in = 0, span_out = 0;
  // An arc without contexts that a twin (same letters, same correspondence,
  // no contexts) beats on weight is never the better choice: the search
  // leaves it out.
  bool dominated = false;
  bool past = false;  // its remembered continuation looks back past it  // its span among those ending at `to` / starting at `from`
  // Remembered best continuation.
  bool searched = false;
  bool reachable = false;  // a continuation to the end exists
  int next = kNone;        // next arc of the continuation, kNone at the end
  int zeros = 0;           // weight-0 arcs of the arc and its continuation
  int64_t total = 0;       // weight of the arc and its continuation
};

struct Work {
  const Rules* r = nullptr;
  std::string_view w;  // the framed word
  int n = 0;           // its length; arcs end at most at n
  std::vector<Arc> arcs;
  std::vector<std::vector<int>> starting;  // arc indices by start position
  std::vector<std::vector<int>> cands;     // the same without dominated arcs
  // The candidates again: those without left context, and the others by
  // the nearest correspondence of their left context, in arc order within
  // each. A path can only be continued by the first and by those whose
  // nearest left correspondence is its last.
  std::vector<std::vector<int>> free;
  std::vector<std::vector<std::pair<uint32_t, int>>> by_left;
  std::vector<std::vector<int>> fitting;  // by depth: the candidates of a step, in arc order
  // Per position, while no right context is pending: once the candidates
  // without contexts are searched, those whose continuation does not look
  // back past them are chosen the same way along every path; their best is
  // kept, and the free candidates left to test on each path.
  struct Settled {
    bool ready = false;
    int best = kNone, zeros = 0;
    int64_t total = 0;
    std::vector<int> rest;
  };
  std::vector<Settled> settled;
  // Contexts only see which correspondence spans which letters: the arcs
  // are gathered into spans (from, to, correspondence) with their count of
  // unmarked arcs, by end and by start position.
  struct Span {
    int from, to, corr, live;
  };
  std::vector<std::vector<Span>> ending, leaving;
  std::vector<uint16_t> ctx;     // the contexts of the arcs' rules
  std::vector<uint8_t> blank;    // by correspondence: its grapheme begins with a blank
  bool StartsBlank(int c) const { return blank[static_cast<size_t>(c)]; }
  std::vector<uint32_t> keys;                        // EndKeys of the current position
  // While the lattice is built, the spans ending at positions already
  // passed no longer change: row[pos * n_corr + c] is where the span of
  // correspondence c ending at pos starts (kNoSpan: none, kSeveral: more
  // than one), when the rows take at most 1 MB (rows on; the shipped rules
  // need about 160 kB for the longest piece).
  std::vector<int32_t> row;
  bool rows = false;
  // The spans the current position has made, by correspondence (when
  // stamped with the position's stamp): their end and indices.
  struct Recent {
    uint32_t stamp;
    int to, in, out;
  };
  std::vector<Recent> recent;
  uint32_t recent_stamp = 0;
  std::vector<uint64_t> endset;                      // the same as bits, by correspondence
  bool Ends(uint32_t c) const { return endset[c >> 6] >> (c & 63) & 1; }
  std::vector<uint32_t> rules;                       // the rules of an entry that can matter here
  std::vector<uint64_t> seen;                        // those rules as bits of the entry's range
  // Per position, a filter of the correspondences of the spans ending there
  // (bit corr % 256), and whether one of them ends there from two places.
  std::vector<std::array<uint64_t, 4>> ends_mask;
  std::vector<uint8_t> ends_twice;
  bool MayEnd(int pos, int c) const {
    return ends_mask[static_cast<size_t>(pos)][static_cast<size_t>(c & 255) >> 6] >> (c & 63) & 1;
  }
  int max_left = 0;                 // longest left context of the rules
  // Left-context search: states (context index, position) that failed in
  // the current search carry its stamp.
  std::vector<uint32_t> failed;
  uint32_t stamp = 0;
  int reach = 0;  // the smallest position reached backwards
  LtsWork work{};              // what this word cost
  std::vector<int> path;      // arcs chosen so far (best-path search)
  std::vector<int> pending;   // correspondences the right contexts require next
};


// Can the context ctx[0..i) (nearest last) be met by unmarked arcs ending at
// pos? Failed states are remembered; w.reach keeps the farthest point.
constexpr int32_t kNoSpan = -1, kSeveral = -2;

// Where the live span of correspondence c ending at `at` starts, kNoSpan or
// kSeveral.
int32_t EndsFrom(const Work& w, int at, int c) {
  const size_t ncorr = w.r->head->n_corr;
  if (w.rows) return w.row[static_cast<size_t>(at) * ncorr + static_cast<size_t>(c)];
  int32_t from = kNoSpan;
  if (w.MayEnd(at, c))
    for (const Work::Span& x : w.ending[static_cast<size_t>(at)])
      if (x.live && x.corr == c) {
        if (from != kNoSpan) return kSeveral;
        from = x.from;
        if (!w.ends_twice[static_cast<size_t>(at)]) break;
      }
  return from;
}

bool LeftMet(Work& w, const uint16_t* ctx, int i, int pos) {
  if (pos < w.reach) w.reach = pos;
  if (i == 0) return true;
  const size_t key = static_cast<size_t>(i) * static_cast<size_t>(w.n + 1) + static_cast<size_t>(pos);
  if (w.failed[key] == w.stamp) return false;
  const int c = ctx[i - 1];
  if (w.StartsBlank(c)) {
    // A grapheme beginning with a blank meets only the start of the word.
    if (pos == 1 && i == 1) return true;
  } else {
    if (w.MayEnd(pos, c))
      for (const Work::Span& x : w.ending[static_cast<size_t>(pos)])
        if (x.live && x.corr == c && LeftMet(w, ctx, i - 1, x.from)) return true;
  }
  w.failed[key] = w.stamp;
  return false;
}

// The left measure of a context at pos (0: met).
int LeftMeasure(Work& w, const uint16_t* ctx, int k, int pos) {
  if (k == 0) return 0;
  // A correspondence spans a fixed number of letters, so following the
  // context back usually meets one span a step: walk that chain, and search
  // only where a step offers several.
  int at = pos;
  for (int i = k; i > 0; --i) {
    const int c = ctx[i - 1];
    const int32_t from = EndsFrom(w, at, c);
    if (from == kSeveral) break;
    if (from == kNoSpan) {
      // A grapheme beginning with a blank meets only the start of the word.
      if (i == 1 && at == 1 && w.StartsBlank(c)) return 0;
      return 1 + (pos - at);
    }
    at = from;
    if (i == 1) return 0;
  }
  if (++w.stamp == 0) {  // wrapped: forget every old stamp
    std::fill(w.failed.begin(), w.failed.end(), 0);
    w.stamp = 1;
  }
  w.reach = pos;
  if (LeftMet(w, ctx, k, pos)) return 0;
  return 1 + (pos - w.reach);
}

// The right measure of a context spelled from q (0: spelled).
int RightMeasure(const Work& w, const uint16_t* ctx, int k, int q) {
  int agreed = 0;
  for (int i = 0; i < k; ++i) {
    if (q >= w.n && ctx[i] == w.r->boundary && i == k - 1) return 0;  // the end of the word
    const char* g = w.r->Graph(ctx[i]);
    for (; *g; ++g, ++q, ++agreed)
      if (q >= w.n || w.w[static_cast<size_t>(q)] != *g) return 1 + agreed;
  }
  return 0;
}

// Can the context be met by unmarked arcs starting at q?
bool RightMet(const Work& w, const uint16_t* ctx, int i, int k, int q) {
  if (i == k) return true;
  if (q >= w.n) return i == k - 1 && ctx[i] == w.r->boundary;
  for (const Work::Span& x : w.leaving[static_cast<size_t>(q)])
    if (x.live && x.corr == ctx[i] && RightMet(w, ctx, i + 1, k, x.to)) return true;
  return false;
}

void AddArc(Work& w, int from, int to, int rule, int corr, int32_t weight) {
  w.arcs.push_back(Arc{from, to, rule, corr, weight});
  if (rule != kNone) {
    const Rule& ru = w.r->rules[rule];
    Arc& a = w.arcs.back();
    a.nleft = ru.nleft, a.nright = ru.nright;
    a.left = static_cast<uint32_t>(w.ctx.size());
    a.right = a.left + ru.nleft;
    if (ru.nleft || ru.nright) {
      w.ctx.resize(a.right + ru.nright);
      std::copy_n(w.r->ctx + ru.left, ru.nleft, w.ctx.data() + a.left);
      std::copy_n(w.r->ctx + ru.right, ru.nright, w.ctx.data() + a.right);
    }
  }
  const int id = static_cast<int>(w.arcs.size()) - 1;
  w.starting[static_cast<size_t>(from)].push_back(id);
  // Has this position made a span of the correspondence already (then
  // most likely this one)?
  bool fresh = false;
  if (corr != kNone) {
    Work::Recent& m = w.recent[static_cast<size_t>(corr)];
    fresh = m.stamp != w.recent_stamp;
    if (!fresh && m.to == to) {
      ++w.ending[static_cast<size_t>(to)][static_cast<size_t>(m.in)].live;
      ++w.leaving[static_cast<size_t>(from)][static_cast<size_t>(m.out)].live;
      w.arcs.back().span_in = m.in;
      w.arcs.back().span_out = m.out;
      return;
    }
  }
  // Arcs are made position by position, so the spans from this position
  // are the last of those ending at `to`, and all of those leaving `from`;
  // twins come one after the other.
  auto join = [&](std::vector<Work::Span>& spans) {
    for (size_t i = spans.size(); !fresh && i-- > 0 && spans[i].from == from;)
      if (spans[i].to == to && spans[i].corr == corr) {
        ++spans[i].live;
        return static_cast<int>(i);
      }
    spans.push_back({from, to, corr, 1});
    return static_cast<int>(spans.size()) - 1;
  };
  // The same correspondence ending here from elsewhere?
  if (corr != kNone && !w.ends_twice[static_cast<size_t>(to)] && w.MayEnd(to, corr))
    for (const Work::Span& x : w.ending[static_cast<size_t>(to)])
      if (x.corr == corr && x.from != from) w.ends_twice[static_cast<size_t>(to)] = 1;
  const int in = join(w.ending[static_cast<size_t>(to)]);
  if (corr != kNone) {
    auto& m = w.ends_mask[static_cast<size_t>(to)];
    const size_t bit = static_cast<size_t>(corr & 255);
    m[bit >> 6] |= uint64_t{1} << (bit & 63);
  }
  const int out = join(w.leaving[static_cast<size_t>(from)]);
  w.arcs.back().span_in = in;
  w.arcs.back().span_out = out;
  if (corr != kNone) w.recent[static_cast<size_t>(corr)] = {w.recent_stamp, to, in, out};
}

int GroupOf(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 1 : 0; }

// The correspondences of the spans ending at a position, and its row.
void EndKeys(Work& w, int p) {
  for (uint32_t c : w.keys) w.endset[c >> 6] = 0;
  w.keys.clear();
  int32_t* row = w.rows ? w.row.data() + static_cast<size_t>(p) * w.r->head->n_corr : nullptr;
  for (const Work::Span& x : w.ending[static_cast<size_t>(p)])
    if (x.corr != kNone) {
      const uint32_t c = static_cast<uint32_t>(x.corr);
      w.keys.push_back(c);
      w.endset[c >> 6] |= uint64_t{1} << (c & 63);
      if (row) row[c] = row[c] == kNoSpan ? x.from : kSeveral;
    }
}

// Rows are on while the lattice is built, and left all kNoSpan.
void Rows(Work& w, bool on) {
  const size_t ncorr = w.r->head->n_corr;
  const size_t size = static_cast<size_t>(w.n + 1) * ncorr;
  if (on) {
    w.rows = size <= (size_t{1} << 18);
    if (w.rows && w.row.size() < size) w.row.resize(size, kNoSpan);
    return;
  }
  if (w.rows)
    for (size_t p = 0; p <= static_cast<size_t>(w.n); ++p)
      for (const Work::Span& x : w.ending[p])
        if (x.corr != kNone) w.row[p * ncorr + static_cast<size_t>(x.corr)] = kNoSpan;
  w.rows = false;
}

// Gathers the entry's rules that can matter at p: those without left
// context and those whose nearest left correspondence ends at p (or, at the
// word's start, begins with a blank). A rule of any other bucket has left
// measure 1, which neither makes an arc nor counts as a near miss.
void Relevant(Work& w, const Entry& en, int p) {
  const Rules& r = *w.r;
  w.rules.clear();
  const Bucket* b = r.buckets + en.bucket_first;
  const Bucket* e = r.buckets + en.bucket_end;
  int taken = 0;
  auto take = [&](const Bucket& k) {
    w.rules.insert(w.rules.end(), r.index + k.first, r.index + k.first + k.count);
    ++taken;
  };
  // The buckets' lists are each in file order: several are merged back
  // into it through a bit per rule of the entry.
  auto merge = [&] {
    const size_t words = (en.end - en.first + 63) / 64;
    if (w.seen.size() < words) w.seen.resize(words);
    for (uint32_t i : w.rules) {
      const uint32_t k = i - en.first;
      w.seen[k >> 6] |= uint64_t{1} << (k & 63);
    }
    w.rules.clear();
    for (size_t j = 0; j < words; ++j)
      for (uint64_t bits = w.seen[j]; bits; bits &= bits - 1)
        w.rules.push_back(en.first + static_cast<uint32_t>(j * 64) + static_cast<uint32_t>(std::countr_zero(bits)));
    std::fill(w.seen.begin(), w.seen.begin() + static_cast<ptrdiff_t>(words), 0);
  };
  for (const Bucket* k = b; k < e; ++k)
    if (k->key == kNoLeft || w.Ends(k->key) || (p == 1 && w.StartsBlank(static_cast<int>(k->key)))) take(*k);
  if (taken > 1) merge();
}

void Build(Work& w) {
  const Rules& r = *w.r;
  int64_t A = 0;
  int B = kNone;
  int C = -1, D = -1;
  Rows(w, true);
  for (int p = 1; p < w.n; ++p) {
    bool made = false;
    if (++w.recent_stamp == 0) {  // wrapped: forget every old stamp
      for (Work::Recent& m : w.recent) m.stamp = 0;
      w.recent_stamp = 1;
    }
    EndKeys(w, p);
    const int g = GroupOf(w.w[static_cast<size_t>(p)]);
    const uint32_t end = GroupReady(r, g) ? r.head->group[g + 1] : r.head->group[g];  // damaged: no entries
    for (uint32_t e = r.head->group[g]; e < end; ++e) {
      const Entry& en = r.entries[e];
      const Corr& k = r.corr[en.corr];
      if (static_cast<size_t>(p) + k.glen > static_cast<size_t>(w.n) ||
          w.w.compare(static_cast<size_t>(p), k.glen, r.Graph(en.corr), k.glen) != 0)
        continue;
      const int corr = static_cast<int>(en.corr);
      int64_t S = 0;
      Relevant(w, en, p);
      for (uint32_t i : w.rules) {
        const Rule& ru = r.rules[i];
        const int R = RightMeasure(w, r.ctx + ru.right, ru.nright, p + k.glen);
        if (R != 0 && !(A == 0 && R >= 2 && R >= C)) continue;
        // A one-correspondence context was gathered because it ends here.
        const int L = ru.nleft == 1 && p > 1 ? 0 : LeftMeasure(w, r.ctx + ru.left, ru.nleft, p);
        if (L != 0 && !(A == 0 && L >= 2 && L >= D)) continue;
        if (R == 0 && L == 0) {
          S += ru.weight;
          if (S > A) A = S, B = corr;
          AddArc(w, p, p + k.glen, static_cast<int>(i), ru.weight == 0 && B != kNone ? B : corr, ru.weight);
          made = true;
          if (ru.nleft == 0 && ru.nright == 0) A = 0, B = kNone, C = -1, D = -1;
        } else if (R == 0) {
          B = corr, C = 0, D = L;
        } else if ((R > C && C != 0) || L == 0 || (L > D && D != 0)) {
          B = corr, C = R, D = L;
        }
      }
    }
    if (!made) {
      const std::string_view word = w.w.substr(1, static_cast<size_t>(w.n - 2));
      const int before = p - 1;
      const std::string after(word.substr(std::min(word.size(), static_cast<size_t>(p))));
      SycTrace(SYC_TRACE_ATTENTION, "%s (%d): can't find rule for: \"%.*s\" '%c' \"%s\"\n", kSrcRules, __LINE__,
               before, word.data(), w.w[static_cast<size_t>(p)], after.c_str());
      AddArc(w, p, p + 1, kNone, kNone, 0);
    }
  }
  Rows(w, false);
}

void Prune(Work& w) {
  for (bool changed = true; changed;) {
    changed = false;
    for (Arc& a : w.arcs) {
      if (a.marked || a.rule == kNone) continue;
      if ((a.nleft && LeftMeasure(w, w.ctx.data() + a.left, a.nleft, a.from) != 0) ||
          (a.nright && !RightMet(w, w.ctx.data() + a.right, 0, a.nright, a.to))) {
        a.marked = changed = true;
        --w.ending[static_cast<size_t>(a.to)][static_cast<size_t>(a.span_in)].live;
        --w.leaving[static_cast<size_t>(a.from)][static_cast<size_t>(a.span_out)].live;
      }
    }
  }
}

bool ContextFree(const Arc& a) { return a.nleft == 0 && a.nright == 0; }

// Twins come from the rules of one entry, so they stand next to each other
// among the arcs of a position: each run of context-free arcs with the same
// end and correspondence keeps its best (fewest weight-0, heaviest, first).
void Dominate(Work& w) {
  for (size_t p = 0; p <= static_cast<size_t>(w.n); ++p) {
    const std::vector<int>& from = w.starting[p];
    int best = kNone;
    for (int id : from) {
      Arc& a = w.arcs[static_cast<size_t>(id)];
      if (a.marked || !ContextFree(a)) continue;
      Arc* b = best == kNone ? nullptr : &w.arcs[static_cast<size_t>(best)];
      if (!b || b->to != a.to || b->corr != a.corr) {
        best = id;
        continue;
      }
      const int za = a.weight == 0, zb = b->weight == 0;
      if (za < zb || (za == zb && a.weight > b->weight)) {
        b->dominated = true;
        best = id;
      } else {
        a.dominated = true;
      }
    }
  }
  const size_t n = static_cast<size_t>(w.n) + 1;
  if (w.cands.size() < n) w.cands.resize(n), w.free.resize(n), w.by_left.resize(n), w.settled.resize(n);
  for (size_t p = 0; p < n; ++p) {
    w.cands[p].clear(), w.free[p].clear(), w.by_left[p].clear();
    for (int id : w.starting[p]) {
      const Arc& a = w.arcs[static_cast<size_t>(id)];
      if (a.dominated) continue;
      w.cands[p].push_back(id);
      if (a.nleft) w.by_left[p].push_back({w.ctx[a.left + a.nleft - 1u], id});
      else w.free[p].push_back(id);
    }
    std::sort(w.by_left[p].begin(), w.by_left[p].end());
    w.work.widest = std::max(w.work.widest, w.cands[p].size());
  }
}

// Does the arc's left context fit the chosen correspondences?
bool LeftFits(const Work& w, const Arc& a) {
  const uint16_t* ctx = w.ctx.data() + a.left;
  size_t back = w.path.size();
  for (int i = a.nleft; i-- > 0;) {
    // A grapheme beginning with a blank meets only the start of the word.
    if (back == 0) return i == 0 && w.StartsBlank(ctx[i]);
    if (w.arcs[static_cast<size_t>(w.path[--back])].corr != ctx[i] || w.StartsBlank(ctx[i])) return false;
  }
  return true;
}

// Does the arc fit the path so far (its left context, and the pending right
// constraints against its own correspondence)?
bool Fits(const Work& w, const Arc& a, bool contexts) {
  if (!contexts) return true;
  if (!w.pending.empty() && a.corr != w.pending.front()) return false;
  if (a.rule == kNone && !w.pending.empty()) return false;
  return LeftFits(w, a);
}

// Does the continuation remembered with arc x (found along another path)
// also fit this one? Its first arcs must meet the constraints still pending
// and the left contexts that reach back past x. A continuation that does not
// fit is not taken: the path would break the contexts of its own rules.
bool ContinuationFits(Work& w, int x, const std::vector<int>& pending) {
  const size_t base = w.path.size();
  w.path.push_back(x);
  bool ok = true;
  size_t k = 0;
  int a = w.arcs[static_cast<size_t>(x)].next;
  for (; ok && a != kNone && (k < pending.size() || static_cast<int>(k) + 1 < w.max_left);
       a = w.arcs[static_cast<size_t>(a)].next, ++k) {
    const Arc& arc = w.arcs[static_cast<size_t>(a)];
    ok = (k >= pending.size() || arc.corr == pending[k]) && LeftFits(w, arc);
    w.path.push_back(a);
  }
  // At the end of the word only the boundary may still be pending.
  if (ok && a == kNone && k < pending.size())
    ok = k + 1 == pending.size() && pending[k] == w.r->boundary;
  w.path.resize(base);
  return ok;
}

// Pending constraints after taking arc a; false when they disagree.
bool Merge(const Work& w, const Arc& a, bool contexts, std::vector<int>* out) {
  if (w.pending.size() <= 1) out->clear();
  else out->assign(w.pending.begin() + 1, w.pending.end());
  if (!contexts || a.rule == kNone) return true;
  for (int i = 0; i < a.nright; ++i) {
    const int c = w.ctx[a.right + static_cast<uint32_t>(i)];
    if (static_cast<size_t>(i) < out->size()) {
      if ((*out)[static_cast<size_t>(i)] != c) return false;
    } else {
      out->push_back(c);
    }
  }
  return true;
}

bool Better(int zeros, int64_t total, int best_zeros, int64_t best_total) {
  return zeros < best_zeros || (zeros == best_zeros && total > best_total);
}

// Settles the free candidates of a position when they are all searched.
void Settle(Work& w, size_t at, bool marked_too) {
  Work::Settled& st = w.settled[at];
  st.best = kNone;
  st.rest.clear();
  for (int b : w.free[at]) {
    const Arc& x = w.arcs[static_cast<size_t>(b)];
    if (x.marked && !marked_too) continue;
    if (x.nright || x.past) {
      st.rest.push_back(b);
      continue;
    }
    if (!x.searched) return;
    if (x.reachable && (st.best == kNone || Better(x.zeros, x.total, st.zeros, st.total)))
      st.best = b, st.zeros = x.zeros, st.total = x.total;
  }
  st.ready = true;
}

// The best continuation from the position after arc id (the arc's own
// entries are filled in).
void Search(Work& w, int id, bool contexts, bool marked_too) {
  Arc& a0 = w.arcs[static_cast<size_t>(id)];
  a0.searched = true;
  const int pos = a0.to;
  const int own_zero = a0.weight == 0 ? 1 : 0;
  const int64_t own = a0.weight;
  if (pos >= w.n) {
    const bool ok = !contexts || w.pending.empty() ||
                    (w.pending.size() == 1 && w.pending[0] == w.r->boundary);
    a0.reachable = ok, a0.next = kNone, a0.zeros = own_zero, a0.total = own;
    return;
  }
  int best = kNone, best_zeros = 0;
  int64_t best_total = 0;
  std::vector<int> saved, merged;
  // Along a path only the free candidates and those whose nearest left
  // correspondence is the path's last can fit; the others are passed over
  // as the fit test would pass them. The settled ones are compared at the
  // end: a candidate wins by fewer weight-0 arcs, then larger total, then
  // by coming first, so the order of comparison does not matter.
  const size_t at = static_cast<size_t>(pos);
  Work::Settled& st = w.settled[at];
  const bool plain = contexts && w.pending.empty();
  const bool use_settled = plain && st.ready && !w.path.empty();
  const std::vector<int>* cands = &w.cands[at];
  if (contexts && !w.path.empty()) {
    const std::vector<int>& free = use_settled ? st.rest : w.free[at];
    const auto& by = w.by_left[at];
    const int last = w.arcs[static_cast<size_t>(w.path.back())].corr;
    auto [g, ge] = last == kNone ? std::pair{by.end(), by.end()}
                                 : std::equal_range(by.begin(), by.end(), std::pair<uint32_t, int>{last, 0},
                                                    [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<int>& fitting = w.fitting[w.path.size()];
    fitting.clear();
    auto f = free.begin();
    while (f != free.end() || g != ge)
      fitting.push_back(g == ge || (f != free.end() && *f < g->second) ? *f++ : (g++)->second);
    cands = &fitting;
  }
  w.work.weighed += cands->size();
  for (int b : *cands) {
    Arc& x = w.arcs[static_cast<size_t>(b)];
    if ((x.marked && !marked_too) || !Fits(w, x, contexts)) continue;
    if (!Merge(w, x, contexts, &merged)) continue;
    if (x.searched) {
      if (contexts && x.reachable && (x.past || !merged.empty()) && !ContinuationFits(w, b, merged)) continue;
    } else {
      saved.swap(w.pending);
      w.pending.swap(merged);
      w.path.push_back(b);
      Search(w, b, contexts, marked_too);
      w.path.pop_back();
      w.pending.swap(saved);
    }
    if (!x.reachable) continue;
    if (best == kNone || Better(x.zeros, x.total, best_zeros, best_total))
      best = b, best_zeros = x.zeros, best_total = x.total;
  }
  if (use_settled && st.best != kNone &&
      (best == kNone || Better(st.zeros, st.total, best_zeros, best_total) ||
       (st.zeros == best_zeros && st.total == best_total && st.best < best)))
    best = st.best, best_zeros = st.zeros, best_total = st.total;
  if (plain && !st.ready) Settle(w, at, marked_too);
  a0.reachable = best != kNone;
  a0.next = best;
  // Does an arc of the continuation look back past this one?
  a0.past = false;
  int k = 0;
  for (int c = best; c != kNone && k + 1 < w.max_left; c = w.arcs[static_cast<size_t>(c)].next, ++k) {
    const Arc& x = w.arcs[static_cast<size_t>(c)];
    if (x.nleft > k + 1) a0.past = true;
  }
  a0.zeros = own_zero + best_zeros;
  a0.total = own + best_total;
}

// Fills path with the best path's arcs; false when none reaches the end.
bool BestPath(Work& w, bool contexts, bool marked_too) {
  ++w.work.passes;
  for (Arc& a : w.arcs) a.searched = a.reachable = false;
  for (int p = 0; p <= w.n; ++p) w.settled[static_cast<size_t>(p)].ready = false;
  // A virtual arc before the first position starts the search.
  w.arcs.push_back(Arc{0, 1, kNone, kNone, 1});
  const int start = static_cast<int>(w.arcs.size()) - 1;
  w.path.clear();
  w.pending.clear();
  Search(w, start, contexts, marked_too);
  const bool ok = w.arcs[static_cast<size_t>(start)].reachable;
  w.path.clear();
  for (int a = w.arcs[static_cast<size_t>(start)].next; ok && a != kNone; a = w.arcs[static_cast<size_t>(a)].next)
    w.path.push_back(a);
  w.arcs.pop_back();
  return ok;
}

}  // namespace

static thread_local LtsWork last_work;

LtsWork LastLtsWork() { return last_work; }

std::string Lts(const Rules& rules, std::string_view framed) {
  thread_local Work work;
  Work& w = work;
  last_work = {};
  w.r = &rules;
  w.w = framed;
  w.n = static_cast<int>(framed.size());
  w.arcs.clear();
  std::string out;
  if (w.n < 3 || !rules.head) return out;
  // The lists of every position are kept from word to word, emptied.
  for (auto* lists : {&w.ending, &w.leaving}) {
    if (lists->size() < static_cast<size_t>(w.n + 1)) lists->resize(static_cast<size_t>(w.n + 1));
    for (int p = 0; p <= w.n; ++p) (*lists)[static_cast<size_t>(p)].clear();
  }
  if (w.starting.size() < static_cast<size_t>(w.n + 1)) w.starting.resize(static_cast<size_t>(w.n + 1));
  for (int p = 0; p <= w.n; ++p) w.starting[static_cast<size_t>(p)].clear();
  w.ends_mask.assign(static_cast<size_t>(w.n + 1), {});
  w.ends_twice.assign(static_cast<size_t>(w.n + 1), 0);
  w.max_left = rules.max_left;
  w.failed.assign(static_cast<size_t>(kMaxContext + 1) * static_cast<size_t>(w.n + 1), 0);
  w.stamp = 0;
  w.keys.clear();
  w.ctx.clear();
  w.blank.resize(rules.head->n_corr);
  for (uint32_t c = 0; c < rules.head->n_corr; ++c) w.blank[c] = rules.Graph(c)[0] == ' ';
  w.recent.resize(rules.head->n_corr);
  w.endset.assign((rules.head->n_corr + 63) / 64, 0);
  w.fitting.resize(std::max(w.fitting.size(), static_cast<size_t>(w.n + 2)));
  w.work = {};
  Build(w);
  w.work.arcs = w.arcs.size();
  Prune(w);
  Dominate(w);
  // Contexts that no single path meets fall back to the unmarked arcs alone,
  // then to every arc: a word always gets the phones the lattice holds.
  if (!BestPath(w, true, false) && !BestPath(w, false, false)) BestPath(w, false, true);
  last_work = w.work;
  for (int a : w.path) {
    const int c = w.arcs[static_cast<size_t>(a)].corr;
    if (c == kNone || rules.corr[c].plen == 0) continue;
    if (!out.empty()) out.push_back(' ');
    out.append(rules.Phon(static_cast<uint32_t>(c)), rules.corr[c].plen);
  }
  return out;
}

}  // namespace xsc

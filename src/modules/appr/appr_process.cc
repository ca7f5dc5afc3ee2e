// Processing a stretch of phones: rules, pitch smoothing at the joins, and
// the choice of the units that cover the phones at the lowest cost.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "kernel/trace.h"
#include "modules/appr/appr_state.h"

namespace appr {

namespace {

constexpr long kMaxStates = 200000;  // bound on the states of one search

// Final pitch of a phone (0: unvoiced at its end).
int FinalPitch(const SycPhoRecord& a) {
  // A p0 below SYC_PHO_FLAG_LAST is the start pitch and the points add their changes: 120 with +10
  // and -5 ends at 125. Below 16384, p0 holds the end pitch above SYC_PHO_FLAG_LAST; from 16384 up
  // the end is unvoiced.
  if (a.p0 < SYC_PHO_FLAG_LAST) {
    int f = a.p0;
    for (int k = 0; k < a.n; ++k) f += a.point[k].pitch;
    return f;
  }
  return a.p0 < 16384 ? a.p0 - SYC_PHO_FLAG_LAST : 0;
}

// Saturates a change to a point's int8 range: 200 gives 127, -300 gives -128.
int8_t Change(long v) { return static_cast<int8_t>(std::clamp<long>(v, -128, 127)); }

void Join(SycPhoRecord& a, SycPhoRecord& b) {
  if (b.n <= 0) return;  // no initial pitch
  // b's start pitch: p0 itself up to SYC_PHO_FLAG_LAST, p0 less SYC_PHO_FLAG_FIRST from 16384 up,
  // and 0 (unvoiced) in between.
  const int pb = b.p0 <= SYC_PHO_FLAG_LAST ? b.p0 : b.p0 >= 16384 ? b.p0 - SYC_PHO_FLAG_FIRST : 0;
  const int pa = FinalPitch(a);
  if (pb == pa) return;
  // a ends unvoiced: an a whose p0 is 0 gets pb as its flagged end; otherwise its points are
  // redrawn so that it reaches pb.
  if (pa == 0) {
    if (a.p0 == 0) {
      a.p0 = static_cast<int16_t>(pb + SYC_PHO_FLAG_LAST);
      return;
    }
    // From its initial pitch to pb, in proportion to the time passed.
    const int start = a.p0 >= 16384 ? a.p0 - SYC_PHO_FLAG_FIRST : a.p0 >= SYC_PHO_FLAG_LAST ? 0 : a.p0;
    a.p0 = static_cast<int16_t>(start);
    long total = 0;
    for (int k = 0; k < a.n; ++k) total += a.point[k].duration;
    long t = 0, f = start;
    for (int k = 0; k < a.n; ++k) {
      t += a.point[k].duration;
      // E.g. start 100, pb 140, durations 10 and 30: the targets are 110 then 140, so the changes
      // are +10 and +30.
      const long target = total > 0 ? start + std::lround(double(pb - start) * double(t) / double(total)) : start;
      a.point[k].pitch = Change(target - f);
      f += a.point[k].pitch;
    }
    return;
  }
  if (pb != 0) {
    // Both are voiced, so they meet at the mean: pa 120 and pb 140 give 130, b's first change
    // grows by 10, and a is made to end at 130.
    const int m = (pa + pb) / 2;
    // b starts at m; its first point keeps its pitch.
    b.point[0].pitch = Change(long{b.point[0].pitch} - (m - pb));
    b.p0 = static_cast<int16_t>(b.p0 >= 16384 ? m + SYC_PHO_FLAG_FIRST : m);
    if (a.p0 >= SYC_PHO_FLAG_LAST) {
      a.p0 = static_cast<int16_t>(m + SYC_PHO_FLAG_LAST);
    } else if (a.n > 0) {
      const int before = pa - a.point[a.n - 1].pitch;
      a.point[a.n - 1].pitch = Change(m - before);
    } else {
      a.p0 = static_cast<int16_t>(m);
    }
    return;
  }
  // b starts unvoiced: its flagged start takes a's end pitch.
  b.p0 = static_cast<int16_t>(pa + SYC_PHO_FLAG_FIRST);
}

// A chain of units in the search: prev is the state it extends, end the number of phones covered,
// cost the sum so far, and estimate the guess for the rest that orders the open list.
struct SearchState {
  int prev;
  int unit;  // index into the units, -1 for the empty chain
  int cost;
  int estimate;
  int end;
};

bool SameUnit(const Unit& a, const Unit& b) {
  return a.length == b.length && a.part == b.part && a.number == b.number && a.substitute == b.substitute &&
         std::memcmp(a.phones, b.phones, static_cast<size_t>(a.length)) == 0;
}

}  // namespace

void SmoothPitch(std::vector<Phone>& phones) {
  for (size_t i = 1; i < phones.size(); ++i) Join(phones[i - 1].proso, phones[i].proso);
}

void SetUnit(Phone& p, const Unit& u, bool compressed) {
  // Compressed, the offsets are the unit number plus a running sum of marks: 1000 with marks 40
  // and 60 gives 1000, 1040, 1100. Otherwise they are records of kSegRecord bytes, with unit 1 at
  // 0, so unit 3, phone 1 is at 6336.
  p.unit_length = std::clamp(u.length, 0, kMaxUnit);
  p.part = u.part;
  p.substitute = u.substitute;
  std::memset(p.offset, 0, sizeof p.offset);
  std::memcpy(p.unit_phones, u.phones, sizeof p.unit_phones);
  for (int k = 0; k < p.unit_length; ++k) {
    if (compressed) {
      p.offset[k] = k == 0 ? static_cast<int32_t>(u.number) : p.offset[k - 1] + u.marks[k - 1];
    } else {
      p.offset[k] = (static_cast<int32_t>(u.number) - 1) * kSegRecord + kSegRecord * k;
    }
  }
}

bool ChooseUnits(const Voice& v, std::vector<Phone>& phones) {
  // Best-first search for the cheapest chain of units covering every phone, with consecutive units
  // sharing one phone. Each unit costs its last phone's rvalue, or kSubstituteCost. Fewer than two
  // phones need no unit; the result is false when no chain is found before kMaxStates states.
  for (Phone& p : phones) {
    p.unit_length = 0, p.part = -1, p.substitute = false;
    std::memset(p.offset, 0, sizeof p.offset);
  }
  const int last = static_cast<int>(phones.size()) - 1;  // L
  if (last <= 0) return true;
  std::vector<int16_t> seq(phones.size());
  for (size_t i = 0; i < phones.size(); ++i) seq[i] = phones[i].phone;

  std::vector<Unit> units, found;
  std::vector<SearchState> states{{-1, -1, 0, 0, 0}};
  std::vector<int> open{0};
  // For each end, the lowest cost already expanded; a new state that is no cheaper there is not
  // added.
  std::vector<int> closed(phones.size() + 2, INT_MAX);
  int best = -1, best_cost = INT_MAX;
  while (!open.empty() && static_cast<long>(states.size()) < kMaxStates) {
    const int si = open.front();
    open.erase(open.begin());
    const SearchState s = states[static_cast<size_t>(si)];
    if (s.end == last + 1) {
      if (s.cost < best_cost) best = si, best_cost = s.cost;
      continue;
    }
    closed[static_cast<size_t>(s.end)] = std::min(closed[static_cast<size_t>(s.end)], s.cost);
    // The first unit starts at phone 0, and each later one on the last phone of the chain.
    const int p = s.unit < 0 ? 0 : s.end - 1;
    v.axm.Candidates(seq.data() + p, last + 1 - p, &found);
    // Nothing fits here: the units of the first pair that has any stand in, with their phones
    // marked kSubstitutePhone.
    if (found.empty()) {
      v.axm.FirstUnits(&found);
      for (Unit& u : found) {
        u.substitute = true;
        std::memset(u.phones, kSubstitutePhone, sizeof u.phones);
      }
    }
    for (const Unit& u : found) {
      if (u.length < 2 || p + u.length - 1 > last) continue;
      const int lp = seq[static_cast<size_t>(p + u.length - 1)];
      const double step =
          u.substitute ? kSubstituteCost : (lp >= 0 && lp < v.dico->count ? double(v.dico->rvalue[lp]) : 0.0);
      // A 16-bit cost that saturates: a wrapped sum would make a dear chain cheap.
      const int cost = static_cast<int>(std::clamp(std::trunc(s.cost + step), -32768.0, 32767.0));
      const int end = s.unit < 0 ? u.length : s.end + u.length - 1;
      const int r = last - u.length - p;
      // Ten for each started block of 49 in r: r 0 gives 0, 49 gives 10, and 50 gives 20.
      const int estimate = 10 * (r / 49 + (r % 49 != 0 ? 1 : 0));
      if (best >= 0 && cost + estimate >= best_cost) continue;
      if (closed[static_cast<size_t>(end)] <= cost) continue;
      // The same unit ending at the same place is kept once: a cheaper new state replaces the open
      // one, while an equal or dearer one is dropped.
      bool drop = false;
      for (size_t k = 0; k < open.size(); ++k) {
        const SearchState& o = states[static_cast<size_t>(open[k])];
        if (o.end != end || !SameUnit(units[static_cast<size_t>(o.unit)], u)) continue;
        if (cost < o.cost) open.erase(open.begin() + static_cast<long>(k));
        else drop = true;
        break;
      }
      if (drop) continue;
      units.push_back(u);
      states.push_back({si, static_cast<int>(units.size() - 1), cost, estimate, end});
      const int ni = static_cast<int>(states.size() - 1);
      // open stays sorted by cost plus estimate; upper_bound puts a new state after its equals.
      auto at = std::upper_bound(open.begin(), open.end(), cost + estimate, [&](int pr, int idx) {
        const SearchState& o = states[static_cast<size_t>(idx)];
        return pr < o.cost + o.estimate;
      });
      open.insert(at, ni);
    }
  }
  if (best < 0) return false;
  // Walks back from the best state to the empty chain, setting each unit on its first phone; the
  // other phones keep the cleared fields.
  for (int si = best; si >= 0 && states[static_cast<size_t>(si)].unit >= 0; si = states[static_cast<size_t>(si)].prev) {
    const SearchState& s = states[static_cast<size_t>(si)];
    const Unit& u = units[static_cast<size_t>(s.unit)];
    const int first = s.end - u.length;
    SetUnit(phones[static_cast<size_t>(first)], u, v.axm.compressed);
  }
  return true;
}

bool ProcessStretch(State& st, std::vector<Phone>& phones) {
  const Voice& v = st.voice;
  if (!v.rules || !v.dico || !v.ext) return false;
  if (!ApplyPhonemeRules(v, phones, false)) return false;
  SmoothPitch(phones);
  if (!ChooseUnits(v, phones)) return false;
  // With external phonemes there is a second rule pass, where an external phone takes the last
  // matching rule, and then a new choice of units; pitch is not smoothed again.
  if (v.rules->external_count > 0) {
    if (!ApplyPhonemeRules(v, phones, true) || !ChooseUnits(v, phones)) return false;
  }
  for (Phone& p : phones) {
    // A phone still outside the dictionary is reported and becomes phone 0.
    if (p.phone >= 0 && p.phone < v.dico->count) continue;
    SYC_REPORT(SYC_TRACE_ATTENTION, st.task,
               " Le phoneme externe suivant %d n'a pas ete transforme par des reglesen phoneme appartenant au dico ",
               p.phone);
    SycTrace(SYC_TRACE_PLAIN, "\n");
    p.phone = 0;
  }
  return true;
}

}  // namespace appr

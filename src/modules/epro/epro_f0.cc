// Stage 5: pitch targets from the target tree, joined into one contour and
// sampled in every phoneme ("f0", "f1".."f3", "pdur1".."pdur3").
#include "modules/epro/epro_f0.h"

#include <cmath>
#include <cstring>

#include "kernel/trace.h"
#include "ling/node.h"
#include "modules/epro/epro_classes.h"
#include "modules/epro/epro_state.h"

namespace {

// Records this file's source name and the given line for the trace message that each caller emits
// right after it.
void Where(int line) { SycTraceWhere(nullptr, kEproF0Source, line); }

// Accent values a1 a2 a3 of accents 0 (none) to 6.
constexpr int8_t kAccent[7][3] = {{0, 0, 1}, {0, 1, 0}, {0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {1, 0, 1}, {1, 0, 1}};
// Boundary values b1..b6 of tones 1 to 6.
constexpr int8_t kTone[7][6] = {{0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 1, 0}, {0, 0, 0, 1, 0, 1},
                                {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 0, 0}, {0, 0, 0, 1, 1, 0}};

// One-hot code of the nearest significant boundary from i in direction d.
void Bound(const std::vector<EproSyllableTiming>& r, size_t i, int d, int8_t* out) {
  // Starts at record i itself and steps by d, which is -1 or +1, skipping records with boundary 0.
  // A record with boundary 3 therefore sets out[2] both when looking back and when looking ahead.
  // If no boundary is found, out keeps the zeros the caller wrote.
  for (long j = static_cast<long>(i); j >= 0 && j < static_cast<long>(r.size()); j += d) {
    const int b = r[static_cast<size_t>(j)].boundary;
    if (!b) continue;
    if (b >= 1 && b <= 6) {
      // One-hot over six slots: tone b goes to out[b - 1].
      out[b - 1] = 1;
    } else if (d < 0) {
      Where(__LINE__);
      SycTrace(SYC_TRACE_PLAIN, "%s (%d): Previous significant bound (value, %d) INCORRECTLY identified!\n",
               kEproF0Source, __LINE__, b);
    } else {
      Where(__LINE__);
      SycTrace(SYC_TRACE_PLAIN, "%s (%d): Next significant bound (value, %d) INCORRECTLY identified!\n",
               kEproF0Source, __LINE__, b);
    }
    // The first nonzero boundary ends the search even when it is out of range, so any valid
    // boundary beyond it is not considered.
    return;
  }
}

// Keeps ts < te for every stored segment; EproF0Value divides by te - ts.
void AddSegment(std::vector<EproF0Segment>* s, double ts, double fs, double te, double fe) {
  if (!(ts < te)) {
    Where(__LINE__);
    SycTrace(SYC_TRACE_PLAIN, "%s (%d): bad target requested\n", kEproF0Source, __LINE__);
    return;
  }
  s->push_back({ts, fs, te, fe});
}

}  // namespace

// Fills the 103 slots as follows. out[0] is the phrase-end flag, out[1..6] the previous boundary
// and out[7..12] the next one. Then come ten blocks of nine, for records i-3 to i+6, each holding
// three accent bits and six tone bits (13 + 10 * 9 = 103).
void EproF0Features(const std::vector<EproSyllableTiming>& r, size_t i, int8_t out[EPRO_F0_FEATURES]) {
  std::memset(out, 0, EPRO_F0_FEATURES);
  // Set when i is the last record, or when the next record follows a pause longer than 50 ms.
  out[0] = i + 1 >= r.size() || r[i + 1].pause_before > 50;
  Bound(r, i, -1, out + 1);
  Bound(r, i, 1, out + 7);
  // A window slot outside the sentence gets accent 0 ({0,0,1}) and no tone, so it sets f[2] and
  // f[3]. For i = 0 and k = 0, that is features 15 and 16.
  for (int k = 0; k < 10; ++k) {
    int8_t* f = out + 13 + 9 * k;
    const long j = static_cast<long>(i) - 3 + k;
    const EproSyllableTiming* s = j >= 0 && j < static_cast<long>(r.size()) ? &r[static_cast<size_t>(j)] : nullptr;
    const int accent = s && s->accent >= 1 && s->accent <= 6 ? s->accent : 0;
    std::memcpy(f, kAccent[accent], 3);
    const int tone = s && s->boundary >= 1 && s->boundary <= 6 ? s->boundary : 0;
    // Without a tone, b1 (f[3]) is set, or b2 (f[4]) when the syllable is lengthened. kTone[0] is
    // never copied.
    if (tone) std::memcpy(f + 3, kTone[tone], 6);
    else f[s && s->lengthened ? 4 : 3] = 1;
  }
}

// For each record, the features pick a leaf whose five targets are placed at start, nucleus start,
// nucleus middle, nucleus end and end. Consecutive points join into straight segments.
void EproF0Targets(const EproF0Tree* tree, const std::vector<EproSyllableTiming>& r, bool male,
                   std::vector<EproF0Segment>* segments) {
  int8_t features[EPRO_F0_FEATURES];
  for (size_t i = 0; i < r.size(); ++i) {
    const EproSyllableTiming& s = r[i];
    EproF0Features(r, i, features);
    const int32_t* leaf = EproF0TreeWalk(tree, features);
    double t[5];
    // leaf[k] / 2 is integer division: 200 gives 105 and 101 gives 55.
    for (int k = 0; k < 5; ++k) t[k] = male ? leaf[k] / 2 + 5 : leaf[k];
    // Without a nucleus, both nucleus times are 0, so m is 0 too.
    const double m = (s.nucleus_start + s.nucleus_end) / 2;
    const size_t first = segments->size();
    const double at[5] = {s.start, s.nucleus_start, m, s.nucleus_end, s.end};
    // Only strictly increasing pairs become segments. A nucleus that starts at the syllable start
    // adds no segment before it, and a span that goes back in time is dropped without a trace.
    for (int k = 0; k < 4; ++k)
      if (at[k] < at[k + 1]) AddSegment(segments, at[k], t[k], at[k + 1], t[k + 1]);
    // When this record's first segment starts exactly where the previous record's last ends, both
    // ends take the mean: 140 and 110 give 125. Records separated by a pause keep their own
    // values.
    if (first > 0 && segments->size() > first && (*segments)[first].ts == (*segments)[first - 1].te) {
      const double mean = ((*segments)[first].fs + (*segments)[first - 1].fe) / 2;
      (*segments)[first].fs = (*segments)[first - 1].fe = mean;
    }
  }
}

// Assumes segments in time order. An empty list gives 100 Hz.
double EproF0Value(const std::vector<EproF0Segment>& s, double t) {
  if (s.empty()) return 100;
  if (t <= s.front().ts) return s.front().fs;
  for (size_t k = 0; k < s.size(); ++k) {
    const EproF0Segment& g = s[k];
    // The first segment ending at or after t either holds t or follows the gap holding t. For k =
    // 0, t is already past front().ts, so the bridging branch only runs with k >= 1 and s[k - 1]
    // exists. For example, t = 250 between 200:120 and 300:140 gives 130.
    if (t <= g.te) {
      if (t >= g.ts) return g.fs + (g.fe - g.fs) * (t - g.ts) / (g.te - g.ts);
      const EproF0Segment& p = s[k - 1];  // between p and g
      return p.fe + (g.fs - p.fe) * (t - p.te) / (g.ts - p.te);
    }
  }
  return s.back().fe;
}

// Positions are fractions of the duration. Only segment ends strictly inside (t0, t1) are added,
// and the point at 1.0 is always added last.
int EproF0Sample(const std::vector<EproF0Segment>& s, double t0, double duration, double* f0,
                 EproPoint points[10]) {
  const double t1 = t0 + duration;
  *f0 = EproF0Value(s, t0);
  if (s.empty()) return 0;
  int n = 0;
  auto add = [&](double pos, double f) {
    // Drops a point at the same position as the one before, such as a segment end equal to the
    // next segment's start.
    if (n > 0 && points[n - 1].pos == pos) return;
    // Past ten points, the tenth is overwritten, so the end point at 1.0 always survives.
    if (n < 10) points[n++] = {pos, f};
    else points[9] = {pos, f};
  };
  for (const EproF0Segment& g : s) {
    // Relies on time order: segments wholly before t0 are skipped, and the loop stops at the first
    // one starting at or after t1.
    if (g.te <= t0) continue;
    if (g.ts >= t1) break;
    if (t0 < g.ts && g.ts < t1) add((g.ts - t0) / duration, g.fs);
    if (t0 < g.te && g.te < t1) add((g.te - t0) / duration, g.fe);
  }
  add(1.0, EproF0Value(s, t1));
  return n;
}

// ---------------------------------------------------------------------------

namespace {

// The phonemes in spoken order, pauses included.
std::vector<DlistNode*> Phonemes(EproState* st) {
  // Only nodes owned by the phoneme list are kept among the root's children.
  std::vector<DlistNode*> children, out;
  EproChildren(st->phonemes->root, &children);
  for (DlistNode* n : children)
    if (n->owner == st->phonemes) out.push_back(n);
  return out;
}

}  // namespace

// The clock t sums phoneme durations in spoken order. Phonemes not linked to the current syllable
// count as pauses; they advance t, and those before the syllable's first phoneme add to
// pause_before. For example, a 50 ms pause followed by three 80 ms phonemes, the second being the
// nucleus, gives start 50, nucleus 130 to 210 and end 290.
void EproF0Records(EproState* st, std::vector<EproSyllableTiming>* records) {
  const std::vector<DlistNode*> phonemes = Phonemes(st);
  records->clear();
  std::vector<DlistNode*> syllables, own;
  EproChildren(st->syllables->root, &syllables);
  double t = 0;
  size_t next = 0;  // the next phoneme not yet timed
  for (DlistNode* syl : syllables) {
    own.clear();
    EproLinkedAll(syl, st->phonemes, &own);
    EproSyllableTiming r;
    bool started = false;
    for (DlistNode* ph : own) {
      for (; next < phonemes.size() && phonemes[next] != ph; ++next) {  // pauses on the way
        const double d = CellGetDouble(ATOM_DURATION, phonemes[next]->data);
        t += d;
        if (!started) r.pause_before += d;
      }
      // Steps past ph itself so the next syllable's search starts after it.
      if (next < phonemes.size()) ++next;
      if (!started) r.start = t;
      started = true;
      const double d = CellGetDouble(ATOM_DURATION, ph->data);
      const double begin = t;
      t += d;
      // Position 2 marks the nucleus phoneme.
      if (CellGetInt(ATOM_POSITION, ph->data) == 2) {
        r.nucleus_start = begin;
        r.nucleus_end = t;
      }
      if (EproPhoneVoiced(CellGetText(ATOM_LABEL, ph->data))) r.voiced_end = t;
    }
    r.end = t;
    // Drops syllables with no phoneme or zero length, and those whose voiced_end equals their
    // start.
    if (!started || r.start == r.end || r.start == r.voiced_end) continue;
    Cell* c = syl->data;
    // An accent is kept only when there is a nucleus of positive length.
    r.accent = r.nucleus_end > r.nucleus_start ? CellGetInt(ATOM_ACCENT, c) : 0;
    r.boundary = CellGetInt(ATOM_BOUNDARY, c);
    r.lengthened = CellValueType(ATOM_LENGTHEN, c) != 0;
    records->push_back(r);
  }
  // Gives the last syllable a phrase-final tone, so the features see a boundary there.
  if (!records->empty() && records->back().boundary == 0) records->back().boundary = 3;
}

// Without a loaded tree or without records, segments stay empty and every phoneme gets 100 Hz and
// no points. sex 1 selects the male targets. Always returns 1.
int EproPitchTargets(EproState* st) {
  std::vector<EproSyllableTiming> records;
  EproF0Records(st, &records);
  std::vector<EproF0Segment> segments;
  // Four segments is the most one record adds.
  segments.reserve(4 * records.size());
  if (const EproF0Tree* tree = EproF0TreeLoaded(); tree && !records.empty())
    EproF0Targets(tree, records, st->sex == 1, &segments);

  static const Atom kF[3] = {ATOM_F1, ATOM_F2, ATOM_F3};
  static const Atom kPdur[3] = {ATOM_PDUR1, ATOM_PDUR2, ATOM_PDUR3};
  // The clock must follow the same spoken order and durations as EproF0Records, or the phonemes
  // would sample the contour at the wrong times.
  double t = 0;
  for (DlistNode* ph : Phonemes(st)) {
    Cell* c = ph->data;
    const double d = CellGetDouble(ATOM_DURATION, c);
    double f0;
    EproPoint p[10];
    const int n = EproF0Sample(segments, t, d, &f0, p);
    CellSetDouble(ATOM_F0, f0, c);
    for (int k = 0; k < n; ++k) {
      // Only three F and PDUR slots exist. Later points overwrite slot 2, so slot 2 ends with the
      // last point, the phoneme's end.
      const int slot = k < 3 ? k : 2;
      if (k >= 3) {
        Where(__LINE__);
        SycTrace(SYC_TRACE_PLAIN, "%s (%d): too many F0 changes in phoneme\n", kEproF0Source, __LINE__);
      }
      CellSetDouble(kF[slot], p[k].f, c);
      CellSetDouble(kPdur[slot], p[k].pos, c);
    }
    t += d;
  }
  return 1;
}

// Walking the diphones: period plans, ordinary intervals, the join within a
// unit, the transition between units with its blends, the end of a stretch
// and the take-back of an interval.
#include "modules/tds/tds_synth.h"

#include <cmath>
#include <cstring>
#include <new>

#include "kernel/trace.h"

namespace {

void Report(TdsState& st) {
  SYC_REPORT(SYC_TRACE_ATTENTION, st.task, "erreur interne module %s (dicophone douteux ?).\n", "tds");
}

float Factor(float f) { return std::isfinite(f) && f > 0.0f ? f : 1.0f; }

// The plan of interval i of d, from the carried remainder.
TdsPlan MakePlan(TdsState& st, const TdsDiphone& d, int i) {
  TdsPlan pl;
  pl.index = i;
  const int a = d.A(i);
  const float t = Factor(d.t[static_cast<size_t>(i)]);
  const float p = Factor(d.p[static_cast<size_t>(i)]);
  const int next = i + 1 < d.n - 1 ? i + 1 : i;
  const int a2 = d.A(next);
  const float p2 = Factor(d.p[static_cast<size_t>(next)]);
  const double pq = std::round(static_cast<double>(static_cast<float>(a) / p));
  int P = pq > 1e6 ? 1000000 : pq < -1e6 ? -1000000 : static_cast<int>(pq);
  const double dd = std::trunc(static_cast<double>(static_cast<float>(a) * t));
  int D = dd > 1e8 ? 100000000 : static_cast<int>(dd);
  if (D == 0) D = P;
  if (P > TDS_MAX_PERIOD) {
    SYC_REPORT(SYC_TRACE_ATTENTION, st.task, "tds: pitch trop bas\n");
    pl.v = 1;
    pl.P = TDS_MAX_PERIOD;
    pl.s = 0.0f;
    return pl;
  }
  const float r = static_cast<float>(D) + st.remainder;
  // The next interval's period, bounded like P: a tiny pitch factor must not
  // overflow the conversion.
  const double pq2 = std::trunc(static_cast<double>(static_cast<float>(a2) / p2));
  const int P2 = pq2 > 1e6 ? 1000000 : static_cast<int>(pq2);
  if (P <= 0 || 1.33f * r < static_cast<float>(P)) {
    st.remainder += static_cast<float>(D);
    pl.v = 0;
    pl.P = P;
    return pl;
  }
  const float A = static_cast<float>(P2 - P) / r;
  float w = static_cast<float>(P);
  int v = 1;
  while (w < r - 0.33f * r && v < 32767) {
    const float next_w = std::trunc(w + static_cast<float>(P) + A * w);
    if (!(next_w > w)) break;  // a falling step would never reach the target
    w = next_w;
    ++v;
  }
  pl.v = v;
  pl.P = P;
  pl.s = static_cast<float>(P2 - P) / static_cast<float>(v);
  st.remainder += static_cast<float>(D) - w;
  return pl;
}

int Min(int a, int b) { return a < b ? a : b; }

// Periods 1 .. v-1 of an interval, repeating the pulse at mark e of d.
bool Repeats(TdsState& st, const TdsDiphone& d, const TdsPlan& pl, int e) {
  for (int k = 1; k < pl.v; ++k) {
    const int c = pl.Length(k);
    if (!TdsWritePeriod(st, c, SrcOf(d), d.Mark(e), Min(d.After(e), c), SrcOf(d), d.Mark(e) - Min(d.Before(e), c),
                        Min(d.Before(e), c)))
      return false;
  }
  return true;
}

// The whole interval i of d from left mark l.
bool Ordinary(TdsState& st, const TdsDiphone& d, const TdsPlan& pl, int l) {
  const int e = pl.index + 1;
  const int c = pl.P;
  const int L = Min(d.After(l), c), R = Min(d.A(pl.index), c);
  if (!TdsWritePeriod(st, c, SrcOf(d), d.Mark(l), L, SrcOf(d), d.Mark(e) - R, R)) return false;
  return Repeats(st, d, pl, e);
}

void SyncStep(TdsState& st, const TdsDiphone& d, int i) {
  if (!st.sync_written && i >= d.boundary) {
    TdsPutSync(st, d.phone);
    st.sync_written = true;
  }
}

void Owed(TdsState& st) {
  if (!st.owed) return;
  TdsPutSync(st, st.prev.phone);
  st.owed = false;
}

// Join: the pending interval of prev, then interval j of cur (unless j waits).
bool Join(TdsState& st, const TdsPlan& pj, bool write_j) {
  TdsDiphone& a = st.prev;
  TdsDiphone& b = st.cur;
  const TdsPlan& pe = st.pend_plan;
  const int e1 = pe.index + 1;
  Owed(st);
  // Junction.
  TdsSrc js = st.pend_ends_last ? SrcOf(b) : SrcOf(a);
  const int jpos = st.pend_ends_last ? b.Mark(0) : a.Mark(e1);
  const int jlen = st.pend_ends_last ? b.After(0) : a.After(e1);
  {
    const int c = pe.P;
    const int R = Min(a.A(pe.index), c);
    if (!TdsWritePeriod(st, c, SrcOf(a), a.Mark(st.pend_left), Min(a.After(st.pend_left), c), SrcOf(a),
                        a.Mark(e1) - R, R))
      return false;
  }
  for (int k = 1; k < pe.v; ++k) {
    const int c = pe.Length(k);
    const int R = Min(a.A(pe.index), c);
    if (!TdsWritePeriod(st, c, js, jpos, Min(jlen, c), SrcOf(a), a.Mark(e1) - R, R)) return false;
  }
  st.pending = false;
  if (!write_j) return true;
  SyncStep(st, b, pj.index);
  const int j1 = pj.index + 1;
  const int c = pj.P;
  const int R = Min(b.A(pj.index), c);
  if (!TdsWritePeriod(st, c, js, jpos, Min(jlen, c), SrcOf(b), b.Mark(j1) - R, R)) return false;
  return Repeats(st, b, pj, j1);
}

// Transition between two units.
bool Transition(TdsState& st, const TdsPlan& pj, bool write_j) {
  TdsDiphone& a = st.prev;
  TdsDiphone& b = st.cur;
  const TdsPlan& pe = st.pend_plan;
  const int zl = st.pend_left, z = a.Mark(zl);
  const int j = pj.index;
  const int Lp = a.After(zl);
  const int h = Min(zl > 0 ? a.A(zl - 1) : Lp, Lp);
  const int Ln = b.A(j);
  const int g = Min(Lp, Ln);
  const int q = Min(j + 1 < b.n - 1 ? b.A(j + 1) : Ln, Ln);
  const int y = j + 1 < b.n - 1 ? b.Mark(j + 1) : b.Mark(j);
  if (Lp < 0 || Ln < 0 || h < 0 || g < 0 || q < 0) {
    Report(st);
    return false;
  }
  std::vector<int16_t> rise, fall;
  try {
    rise.assign(static_cast<size_t>(Lp), 0);
    fall.assign(static_cast<size_t>(Ln), 0);
  } catch (const std::bad_alloc&) {
    SYC_REPORT(SYC_TRACE_PLAIN, st.task, "Allocation memoire ligne %d, fichier %s\n", __LINE__, __FILE__);
    return false;
  }
  {
    const float* wh = st.win.Get(h);
    const float* wg = st.win.Get(g);
    const int ha = z - h < 0 ? 0 : z - h;
    const int gb = b.Mark(j + 1) - g < 0 ? 0 : b.Mark(j + 1) - g;
    for (int pos = 0; pos < Lp; ++pos) {
      const int ih = pos - (Lp - h), ig = pos - (Lp - g);
      const bool in_h = ih >= 0, in_g = ig >= 0;
      float va = in_h ? a.S(ha + ih) * wh[h - 1 - ih] : 0.0f;
      float vb = in_g ? b.S(gb + ig) * wg[g - 1 - ig] : 0.0f;
      rise[static_cast<size_t>(pos)] = TdsClip(in_h && in_g ? (va + vb) / 2.0f : va + vb);
    }
    const float* wq = st.win.Get(q);
    for (int pos = 0; pos < Ln; ++pos) {
      const bool in_g = pos < g, in_q = pos < q;
      float va = in_g ? a.S(z + pos) * wg[pos] : 0.0f;
      float vb = in_q ? b.S(y + pos) * wq[pos] : 0.0f;
      fall[static_cast<size_t>(pos)] = TdsClip(in_g && in_q ? (va + vb) / 2.0f : va + vb);
    }
  }
  Owed(st);
  const TdsSrc rs{rise.data(), Lp}, fs{fall.data(), Ln};
  {
    const int c = pe.P, E = Min(Lp, c);
    if (!TdsWritePeriod(st, c, SrcOf(a), z, E, rs, Lp - E, E)) return false;
  }
  for (int k = 1; k < pe.v; ++k) {
    const int c = pe.Length(k);
    const int F = Min(Ln, c), R = Min(Lp, c);
    if (!TdsWritePeriod(st, c, fs, 0, F, rs, Lp - R, R)) return false;
  }
  st.pending = false;
  if (!write_j) return true;
  SyncStep(st, b, j);
  const int c = pj.P, F = Min(Ln, c);
  if (!TdsWritePeriod(st, c, fs, 0, F, SrcOf(b), b.Mark(j + 1) - F, F)) return false;
  return Repeats(st, b, pj, j + 1);
}

void FadeOut(TdsState& st) {
  const int c = st.wp - st.last_start;
  const float* w = st.win.Get(c);
  for (int k = 0; k < c; ++k)
    st.block[st.last_start + k] = TdsClip(static_cast<float>(st.block[st.last_start + k]) * w[k]);
}

void EndStretch(TdsState& st) {
  st.pending = false;
  st.tb_valid = false;
  st.stretch_open = false;
  st.code[0] = '#';
  st.code[1] = ' ';
}

}  // namespace

// Synthesizes cur; returns true when it received at least one period.
bool TdsSynthesize(TdsState& st) {
  TdsDiphone& d = st.cur;
  const int intervals = d.n - 1;
  bool received = false;
  bool first = true;        // no interval of d written or made pending yet
  int left = 0;             // left mark in d
  bool wrote_ordinary = false;
  st.sync_written = false;
  st.tb_valid = false;
  st.code[0] = d.phone[0];
  st.code[1] = d.phone[1];
  const bool continuing = st.pending && st.has_prev && st.prev.cont != 0;
  for (int i = 0; i < intervals; ++i) {
    const TdsPlan pl = MakePlan(st, d, i);
    const bool last = i == intervals - 1;
    if (pl.v == 0) {
      if (last && d.cont != 0 && !first) {
        if (wrote_ordinary && st.tb_valid) {
          // Take the last ordinary interval back: it waits for the next diphone.
          const int removed = st.wp - st.tb_wp;
          st.wp = st.tb_wp;
          st.last_start = st.tb_last;
          st.prev_start = st.tb_prev;
          st.sync_count -= removed;
          st.sync_total -= removed;
          st.pending = true;
          st.pend_plan = st.tb_plan;
          st.pend_left = st.tb_left;
          st.pend_ends_last = false;
        } else {
          st.pending = false;  // nothing can be taken back: the next diphone starts on its own marks
        }
      }
      continue;
    }
    if (first) {
      first = false;
      received = true;
      if (continuing) {
        const bool write_j = !last;
        const bool ok = st.prev.cont == 2 ? Join(st, pl, write_j) : Transition(st, pl, write_j);
        if (!ok) return false;
        if (!write_j) {
          left = i;
        } else {
          left = i + 1;
          continue;
        }
      } else {
        // A stretch begins with a fade-in; a stretch that goes on with
        // nothing pending starts on this diphone's own marks.
        if (!st.stretch_open) st.fade_in = true;
        st.stretch_open = true;
        left = i;
        if (!last) {
          SyncStep(st, d, i);
          if (!Ordinary(st, d, pl, left)) return false;
          left = i + 1;
          continue;
        }
      }
    } else if (!last) {
      received = true;
      st.tb_valid = true;
      st.tb_wp = st.wp;
      st.tb_last = st.last_start;
      st.tb_prev = st.prev_start;
      st.tb_plan = pl;
      st.tb_left = left;
      SyncStep(st, d, i);
      if (!Ordinary(st, d, pl, left)) return false;
      wrote_ordinary = true;
      left = i + 1;
      continue;
    }
    // The last interval.
    received = true;
    if (d.cont == 0) {
      SyncStep(st, d, i);
      const int c = pl.P;
      const int R = Min(d.A(i), c);
      if (!TdsWritePeriod(st, c, SrcOf(d), d.Mark(left), Min(d.After(left), c), SrcOf(d), d.Mark(i + 1) - R, R))
        return false;
    } else {
      st.pending = true;
      st.pend_plan = pl;
      st.pend_left = left;
      st.pend_ends_last = true;
    }
  }
  if (d.cont == 0 && !received && st.pending && st.has_prev) {
    // The stretch ends on a diphone without periods: the pending interval
    // closes it with its first period.
    TdsDiphone& a = st.prev;
    const TdsPlan& pe = st.pend_plan;
    const int c = pe.P, R = Min(a.A(pe.index), c);
    Owed(st);
    if (!TdsWritePeriod(st, c, SrcOf(a), a.Mark(st.pend_left), Min(a.After(st.pend_left), c), SrcOf(a),
                        a.Mark(pe.index + 1) - R, R))
      return false;
    if (st.wp > st.last_start) FadeOut(st);
    if (TdsPutBlock(st, st.wp)) TdsClearOutput(st);
    EndStretch(st);
    return false;
  }
  if (d.cont == 0) {
    if (received) {
      if (st.pending) {
        // The last interval got no period: the stretch closes after what was written.
        st.pending = false;
      }
      if (st.wp > st.last_start) FadeOut(st);
      if (!st.sync_written) {
        TdsPutSync(st, d.phone);
        st.sync_written = true;
      }
      if (TdsPutBlock(st, st.wp)) TdsClearOutput(st);
      EndStretch(st);
    }
  } else if (received && !st.sync_written) {
    st.owed = true;
  }
  return received;
}

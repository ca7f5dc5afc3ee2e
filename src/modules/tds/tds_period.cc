// The output block of the synthesizer: periods written one after the other,
// the block changed when a period would not fit (the last two periods move
// to the new block), and the synchronisation items.
#include <algorithm>
#include <cstring>

#include "kernel/trace.h"
#include "modules/tds/tds_synth.h"

bool TdsPutBlock(TdsState& st, int count) {
  if (count <= 0) return true;
  if (st.sink.put(st.sink.ctx, SYC_SIG, st.block, 2 * count) < 0) {
    SYC_REPORT(SYC_TRACE_PERTE, st.task, "SycTake() pour sortie de signal impossible\n");
    return false;
  }
  return true;
}

namespace {

// Makes room for c more samples: the samples before the period before the
// last one are written and the rest moves to the start of the block.
bool ChangeBlock(TdsState& st, int c) {
  int cut = st.prev_start;
  if (cut < 0 || cut > st.wp) cut = st.wp;
  if (st.wp - cut + c > TDS_BLOCK) cut = st.wp;  // the two periods cannot stay
  if (!TdsPutBlock(st, cut)) return false;
  std::memmove(st.block, st.block + cut, sizeof(int16_t) * static_cast<size_t>(st.wp - cut));
  st.wp -= cut;
  st.last_start = st.last_start >= cut ? st.last_start - cut : 0;
  st.prev_start = st.prev_start >= cut ? st.prev_start - cut : 0;
  // A take-back point before the cut would take back samples already
  // written: nothing can be taken back any more.
  if (st.tb_valid && st.tb_wp < cut) st.tb_valid = false;
  if (st.tb_valid) {
    st.tb_wp -= cut;
    st.tb_last = st.tb_last >= cut ? st.tb_last - cut : 0;
    st.tb_prev = st.tb_prev >= cut ? st.tb_prev - cut : 0;
  }
  return true;
}

int Checked(TdsState& st, int n) {
  if (n >= 0) return n;
  SYC_REPORT(SYC_TRACE_ATTENTION, st.task, "erreur interne module %s (dicophone douteux ?).\n", "tds");
  return 0;
}

}  // namespace

bool TdsWritePeriod(TdsState& st, int c, TdsSrc fs, int fstart, int L, TdsSrc rs, int rstart, int R) {
  c = Checked(st, c);
  L = Checked(st, L);
  R = Checked(st, R);
  if (c > TDS_BLOCK) c = TDS_BLOCK;
  if (L > c) L = c;
  if (R > c) R = c;
  if (c == 0) return true;
  if (st.wp + c > TDS_BLOCK && !ChangeBlock(st, c)) {
    st.failed = true;
    return false;
  }
  int16_t* out = st.block + st.wp;
  const float* wf = st.win.Get(L);
  const float* wr = st.win.Get(R);
  const int rise = c - R;
  // Each sample is 0, plus the falling part where j < L, plus the rising
  // part where j >= rise, summed in that order. A part whose source sample
  // lies outside its signal adds nothing. Three plain loops over the ranges
  // (rather than one loop that tests each sample) let the compiler
  // vectorise them; the sums are the same, in the same order.
  float acc[TDS_BLOCK];
  std::fill(acc, acc + c, 0.0f);
  {
    const int j0 = std::max(0, -fstart), j1 = std::min(L, fs.n - fstart);
    for (int j = j0; j < j1; ++j) acc[j] += static_cast<float>(fs.d[fstart + j]) * wf[j];
  }
  {
    const int i0 = std::max(0, -rstart), i1 = std::min(R, rs.n - rstart);
    for (int i = i0; i < i1; ++i) acc[rise + i] += static_cast<float>(rs.d[rstart + i]) * wr[R - 1 - i];
  }
  for (int j = 0; j < c; ++j) out[j] = TdsClip(acc[j]);
  if (st.fade_in) {
    const float* w = st.win.Get(c);
    for (int k = 0; k < c; ++k) out[k] = TdsClip(static_cast<float>(out[k]) * w[c - 1 - k]);
    st.fade_in = false;
  }
  st.prev_start = st.last_start;
  st.last_start = st.wp;
  st.wp += c;
  st.sync_count += c;
  st.sync_total += c;
  st.written_since_tb += c;
  return true;
}

void TdsPutSync(TdsState& st, const char code[2]) {
  SycPhoSync s{};
  s.phoneme[0] = code[0];
  s.phoneme[1] = code[1];
  s.samples = static_cast<int16_t>(st.sync_count > 32767 ? 32767 : st.sync_count < 0 ? 0 : st.sync_count);
  const DicoPhones* ph = st.voice.phones;
  const char sym[3] = {code[0], code[1], '\0'};
  const int i = ph ? FindPhone(sym, ph) : -1;
  if (i >= 0) {
    s.code[0] = ph->sync[i][0];
    s.code[1] = ph->sync[i][1];
    std::memcpy(s.pair, ph->sync_bytes[i], 16);
  }
  if (st.sink.put(st.sink.ctx, SYC_PHO_SYNC, &s, sizeof s) < 0)
    SYC_REPORT(SYC_TRACE_PERTE, st.task, "manque de memoire pour donnees item\n");
  st.sync_count = 0;
}

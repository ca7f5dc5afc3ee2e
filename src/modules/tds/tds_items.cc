// The items the synthesizer reads: signal references, diphones (their
// signals fetched and decoded), the finishing of the output and silences.
#include <cstring>
#include <new>

#include "kernel/trace.h"
#include "modules/tds/tds_codec.h"
#include "modules/tds/tds_synth.h"
#include "modules/tds/tds_trame.h"

namespace {

// Closes the file of a file reference, drops the inline signal bytes and clears has_ref; until
// TdsRef stores a new reference, TdsFac fails at its has_ref check.
void CloseRef(TdsState& st) {
  if (st.ref_file) std::fclose(st.ref_file);
  st.ref_file = nullptr;
  st.ref_inline.clear();
  st.has_ref = false;
}

// Reports a loss-level trace for the task and returns TDS_ERROR, so each caller can return its
// result directly.
int Fail(TdsState& st, const char* text) {
  SYC_REPORT(SYC_TRACE_PERTE, st.task, "%s", text);
  return TDS_ERROR;
}

// Decodes count samples of the coding from bytes (room checked by caller).
void Decode(int coding, const uint8_t* bytes, int count, int16_t* out) {
  // Linear samples are copied two bytes each in host order. Any coding other than linear or A-law
  // is decoded as mu-law: trame returns before this call and Fetch rejects every other coding.
  if (coding == SYC_CODING_LINEAR) {
    std::memcpy(out, bytes, 2 * static_cast<size_t>(count));
  } else if (coding == SYC_CODING_ALAW) {
    for (int i = 0; i < count; ++i) out[i] = TdsAlaw(bytes[i]);
  } else {
    for (int i = 0; i < count; ++i) out[i] = TdsMulaw(bytes[i]);
  }
}

// The bytes of a diphone's signal that lie in memory: base + size is what the
// reference may address.
int FetchFrom(TdsState& st, TdsDiphone& d, const uint8_t* base, uint64_t size, uint64_t start, int count,
              int coding, const SycUacFacView& fac) {
  // For trame, the decoder fills d.sig itself and must report at least count samples; otherwise
  // the fetch fails.
  if (coding == SYC_CODING_TRAME) {
    // Whole frames decoded from the diphone's first frame; the frame value's
    // samples are dropped and the decoder keeps what follows.
    const TdsTrameDecode decode = TdsTrameDecoder();
    if (!decode || !st.voice.trame) return Fail(st, "Codage du dico non reconnu\n");
    if (!base || start > size) return Fail(st, "reference tds incorrecte (erreur interne)\n");
    if (decode(st.voice.trame, base + start, static_cast<size_t>(size - start), fac.frame_start(),
               fac.frame_value(), count - 1, &d.sig) < count)
      return Fail(st, "reference tds incorrecte (erreur interne)\n");
    return 0;
  }
  // Byte count per sample: e.g. 100 linear samples need 200 bytes, and 100 A-law samples need 100.
  const int bps = coding == SYC_CODING_LINEAR ? 2 : 1;
  const uint64_t need = static_cast<uint64_t>(count) * static_cast<uint64_t>(bps);
  // start > size is tested first, so size - start cannot wrap around in the room check.
  if (!base || start > size || need > size - start) return Fail(st, "reference tds incorrecte (erreur interne)\n");
  // count can reach 1000001 because TdsFac bounds marks at 1000000; a failed allocation is
  // reported, not propagated.
  try {
    d.sig.assign(static_cast<size_t>(count), 0);
  } catch (const std::bad_alloc&) {
    return Fail(st, "Allocation memoire impossible...\n");
  }
  Decode(coding, base + start, count, d.sig.data());
  return 0;
}

// The bytes of the dictionary signal a diphone of count samples takes.
uint64_t Need(const TdsState& st, int count, int coding, const SycUacFacView& fac) {
  // The trame byte count comes from the trame library; the other codings need count times 1 or 2
  // bytes, e.g. 101 mu-law samples take 101 bytes.
  if (coding == SYC_CODING_TRAME) return TdsTrameBytes(st.voice.trame, fac.frame_value(), count - 1);
  return static_cast<uint64_t>(count) * (coding == SYC_CODING_LINEAR ? 2u : 1u);
}

int Fetch(TdsState& st, TdsDiphone& d, const SycUacFacView& fac) {
  // Samples 0 through the last mark must exist, so the count is that mark plus one: marks 0, 80,
  // 160 give 161 samples.
  const int count = d.m.back() + 1;
  const int coding = st.ref_coding;
  if (coding != SYC_CODING_LINEAR && coding != SYC_CODING_ALAW && coding != SYC_CODING_MULAW &&
      coding != SYC_CODING_TRAME)
    return Fail(st, "Codage du dico non reconnu\n");
  // The reference is read as an unsigned 32-bit value for each kind below.
  const uint32_t ref = static_cast<uint32_t>(fac.reference());
  switch (st.ref_kind) {
    case SYC_REF_POINTER: {
      // A 32-bit address: the offset of the signal from the base of the
      // execution area, inside one of the voice's loaded signal files.
      const uint8_t* at = SycStaticBase(SYC_AREA_EXEC) + ref;
      // The address must fall inside one loaded signal file, and its offset is measured from that
      // file's start.
      for (int k = 0; k < TDS_MAX_PARTS; ++k) {
        const uint8_t* b = st.voice.any[k];
        if (b && at >= b && at < b + st.voice.any_size[k])
          return FetchFrom(st, d, b, st.voice.any_size[k], static_cast<uint64_t>(at - b), count, coding, fac);
      }
      return Fail(st, "reference tds incorrecte (erreur interne)\n");
    }
    case SYC_REF_OFFSET: {
      const uint64_t need = Need(st, count, coding, fac);
      // A zero need is rejected along with any span the execution area does not fully cover.
      if (need == 0 || !SycStaticValid(SYC_AREA_EXEC, ref, need))
        return Fail(st, "reference tds incorrecte (erreur interne)\n");
      return FetchFrom(st, d, SycStaticBase(SYC_AREA_EXEC) + ref, need, 0, count, coding, fac);
    }
    case SYC_REF_DICO: {
      // For dictionary references, the mode field selects the part.
      const int part = fac.mode();
      if (part < 0 || part >= TDS_MAX_PARTS || !st.voice.part[part])
        return Fail(st, "reference a une partietds incorrecte (erreur interne)\n");
      // A trame reference counts frames of 32 bytes.
      const uint64_t start = coding == SYC_CODING_TRAME ? uint64_t{ref} * 32 : ref;
      return FetchFrom(st, d, st.voice.part[part], st.voice.part_size[part], start, count, coding, fac);
    }
    case SYC_REF_FILE: {
      // The diphone is read from the named file at the reference's offset.
      const uint64_t need = Need(st, count, coding, fac);
      // Reads are capped at 2^26 bytes, so a large count cannot force an unbounded buffer.
      if (need == 0 || need > (uint64_t{1} << 26)) return Fail(st, "reference tds incorrecte (erreur interne)\n");
      std::vector<uint8_t> bytes(need);
      if (!st.ref_file || std::fseek(st.ref_file, static_cast<long>(ref), SEEK_SET) != 0 ||
          std::fread(bytes.data(), 1, bytes.size(), st.ref_file) != bytes.size())
        return Fail(st, "reference tds incorrecte (erreur interne)\n");
      return FetchFrom(st, d, bytes.data(), bytes.size(), 0, count, coding, fac);
    }
    case SYC_REF_INLINE:
      // The signal of the reference item just before, from its first byte.
      return FetchFrom(st, d, st.ref_inline.data(), st.ref_inline.size(), 0, count, coding, fac);
    default:
      return Fail(st, "reference tds incorrecte (erreur interne)\n");
  }
}

}  // namespace

// Only positions and the take-back point are reset; callers that must not lose samples send them
// first.
void TdsClearOutput(TdsState& st) {
  st.wp = st.last_start = st.prev_start = 0;
  st.tb_valid = false;
  st.written_since_tb = 0;
}

// Unlike TdsFinish, nothing is sent: written samples and pending intervals are dropped.
void TdsReset(TdsState& st) {
  CloseRef(st);
  TdsClearSpeech(st);
}

void TdsClearSpeech(TdsState& st) {
  st.has_prev = false;
  st.prev = TdsDiphone{};
  st.cur = TdsDiphone{};
  TdsClearOutput(st);
  st.remainder = 0.0f;
  st.fade_in = false;
  st.stretch_open = false;
  st.pending = false;
  st.sync_count = 0;
  st.sync_total = 0;
  // '#' followed by a space is the sync code used when no diphone sets one.
  st.code[0] = '#';
  st.code[1] = ' ';
  st.owed = st.sync_written = false;
  st.failed = false;
}

int TdsPutDesc(TdsState& st, int rate) {
  // Announces the sample rate of the signal that follows; TdsRef ignores the sink's result.
  const SycSigDesc d{rate, 2, 1, 16, 1, SYC_CODING_LINEAR, 1};
  return st.sink.put(st.sink.ctx, SYC_C_SIG, &d, sizeof d);
}

int TdsFinish(TdsState& st) {
  int result = 0;
  // Counted samples and silences are sent as a sync item before the remaining block.
  if (st.sync_count != 0) TdsPutSync(st, st.code);
  // The result is -1 only when the sink rejects the block; the output is cleared either way.
  if (st.wp > 0 && !TdsPutBlock(st, st.wp)) result = -1;
  TdsClearOutput(st);
  st.has_prev = false;
  st.prev = TdsDiphone{};
  st.pending = false;
  st.stretch_open = false;
  st.fade_in = false;
  st.owed = st.sync_written = false;
  st.sync_count = 0;
  st.code[0] = '#';
  st.code[1] = ' ';
  // The duration the last plan left over belongs to the finished speech:
  // carried on, it would make the next text's periods depend on where the
  // one before ended (or was stopped).
  st.remainder = 0.0f;
  return result;
}

// Sends the samples before the second-to-last period, keeping the last two. For example,
// prev_start 300 and wp 500 send 300 samples and move 200 to the block's start.
void TdsBeforeOther(TdsState& st) {
  const int cut = st.prev_start;
  if (cut <= 0 || cut > st.wp) return;
  if (!TdsPutBlock(st, cut)) return;
  std::memmove(st.block, st.block + cut, sizeof(int16_t) * static_cast<size_t>(st.wp - cut));
  st.wp -= cut;
  // last_start is never below prev_start, so it stays non-negative after the shift.
  st.last_start -= cut;
  st.prev_start = 0;
  // A take-back point inside the sent part cannot be restored and is dropped.
  if (st.tb_valid && st.tb_wp < cut) st.tb_valid = false;
  if (st.tb_valid) {
    st.tb_wp -= cut;
    st.tb_last = st.tb_last >= cut ? st.tb_last - cut : 0;
    st.tb_prev = st.tb_prev >= cut ? st.tb_prev - cut : 0;
  }
}

void TdsSilence(TdsState& st, int32_t ms) {
  // With rate 16000 and ms 250, n is 4000 samples. The 64-bit product prevents overflow, negative
  // n is ignored and the bound keeps sync_count within int32.
  const int64_t rate = st.has_ref ? st.ref_rate : st.voice.rate;
  const int64_t n = rate * static_cast<int64_t>(ms) / 1000;
  if (n > 0 && n < INT32_MAX - st.sync_count) st.sync_count += static_cast<int32_t>(n);
}

int TdsRef(TdsState& st, const uint8_t* payload, int length) {
  if (length < static_cast<int>(sizeof(SycUacRefHeader))) return Fail(st, "reference tds incorrecte (erreur interne)\n");
  SycUacRefHeader h;
  std::memcpy(&h, payload, sizeof h);
  if (h.coding != SYC_CODING_MULAW && h.coding != SYC_CODING_ALAW && h.coding != SYC_CODING_LINEAR &&
      h.coding != SYC_CODING_TRAME)
    return Fail(st, "tds ne traite que du signal code lineairement, loi A ou loi u!\n");
  FILE* file = nullptr;
  // The file name follows the 8-byte header and is limited to 259 characters or the end of the
  // payload.
  if (h.kind == SYC_REF_FILE) {
    const char* name = reinterpret_cast<const char*>(payload + 8);
    const size_t n = strnlen(name, static_cast<size_t>(length - 8) < 259 ? static_cast<size_t>(length - 8) : 259);
    const std::string path(name, n);
    file = std::fopen(path.c_str(), "rb");
    // A failed open leaves the previous reference in place.
    if (!file) {
      SYC_REPORT(SYC_TRACE_PERTE, st.task, "Impossible d'ouvrir le fichier de signal d'analyse %s\n", path.c_str());
      return TDS_ERROR;
    }
  }
  const bool first = !st.has_ref;
  // A rate change finishes the current output before the switch and sends a new descriptor. For
  // example, a 16000 reference followed by an 8000 one flushes, then announces 8000. A same-rate
  // reference keeps the stretch going.
  const bool changed = st.has_ref && h.rate != st.ref_rate;
  if (changed) TdsFinish(st);
  CloseRef(st);
  st.has_ref = true;
  st.ref_kind = h.kind;
  st.ref_coding = h.coding;
  st.ref_rate = h.rate;
  st.ref_file = file;
  // The inline signal is copied, so the caller's buffer need not outlive the call.
  if (h.kind == SYC_REF_INLINE) st.ref_inline.assign(payload + 8, payload + length);
  if (first || changed) TdsPutDesc(st, h.rate);
  return 0;
}

int TdsFac(TdsState& st, const SycItem& it) {
  SycUacFacView fac;
  // A malformed item only warns and returns 0, while fetch failures return an error.
  if (!SycUacFacView::Open(it, &fac)) {
    SYC_REPORT(SYC_TRACE_ATTENTION, st.task, "erreur interne module %s (dicophone douteux ?).\n", "tds");
    return 0;
  }
  TdsDiphone& d = st.cur;
  d = TdsDiphone{};
  d.n = fac.n;
  d.cont = fac.continuation();
  d.boundary = fac.boundary();
  std::memcpy(d.phone, fac.first_phone(), 2);
  for (int k = 0; k < d.n; ++k) {
    d.m.push_back(fac.mark(k));
    // Marks must be non-negative, non-decreasing and at most 1000000; marks 0, 120, 90 are
    // rejected at k = 2.
    if (d.m.back() < 0 || (k > 0 && d.m.back() < d.m[static_cast<size_t>(k) - 1]) || d.m.back() > 1000000) {
      SYC_REPORT(SYC_TRACE_ATTENTION, st.task, "erreur interne module %s (dicophone douteux ?).\n", "tds");
      return 0;
    }
  }
  // There is one time factor and one pitch factor per interval, so n marks give n-1 of each.
  for (int k = 0; k + 1 < d.n; ++k) {
    d.t.push_back(fac.time_factor(k));
    d.p.push_back(fac.pitch_factor(k));
  }
  if (!st.has_ref) return Fail(st, "reference tds incorrecte (erreur interne)\n");
  if (const int e = Fetch(st, d, fac)) return e;
  // A single mark has no interval, so its signal is fetched but nothing is written.
  if (d.n < 2) return 0;
  // failed is cleared here, so only this diphone's write failures count.
  st.failed = false;
  const bool received = TdsSynthesize(st);
  // cur replaces prev only when it received periods and no write failed; otherwise the earlier
  // prev remains.
  if (received && !st.failed) {
    st.prev = std::move(st.cur);
    st.has_prev = true;
  }
  return 0;
}

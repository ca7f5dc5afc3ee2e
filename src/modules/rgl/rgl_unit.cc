// Units: the phones of a unit with their prosody, the diphones read from the
// segmentation data, the time and pitch factors of every analysis interval,
// the SYC_UAC_REF and SYC_UAC_FAC items, and the silences around a stretch.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kernel/stream.h"
#include "kernel/syk.h"
#include "kernel/item_text.h"
#include "kernel/trace.h"
#include "kernel/voice_names.h"
#include "modules/rgl/rgl_task.h"

namespace rgl {

namespace {

// Source name given to SycTraceWhere when CloseUnit cannot read a diphone.
constexpr const char* kSource = "PSOLAV1\\RGL\\REGUL";

// Taken in 64 bits, so marks far apart give their true distance: -2000000000 to 2000000000 is 4e9,
// not a wrapped negative 32-bit value.
int64_t Span(const Diphone& d, int from, int to) { return int64_t{d.pos[to]} - d.pos[from]; }

// A phone of one segment of n samples, without pitch.
Phone Scaled(int64_t n) {
  // One segment with no pitch, already converted so ConvertPhone leaves it alone. A length below 1
  // becomes 1, so RealisePhone still shrinks the half instead of returning early with factors of
  // 1.
  Phone p;
  p.points = 1;
  p.dur[0] = static_cast<int32_t>(n < 1 ? 1 : n);
  p.converted = true;
  return p;
}

// The payload is copied into a malloc'd buffer, and the negative length makes the item own it. If
// allocation fails, the loss is reported and the task ends with kErrorEnd.
void EmitPayload(State& st, uint16_t code, const std::vector<uint8_t>& bytes) {
  void* p = std::malloc(bytes.size());
  if (!p) {
    SYC_REPORT(SYC_TRACE_PERTE, st.task, "manque de memoire pour donnees d'item\n");
    Fail(st, kErrorEnd);
    return;
  }
  std::memcpy(p, bytes.data(), bytes.size());
  Emit(st, SycPayload(code, p, -static_cast<int>(bytes.size())));
}

// SYC_UAC_REF payload: kind, coding and frequency in an 8-byte header, then the inline signal
// bytes, or nothing when only the mode changes.
void EmitRef(State& st, int kind, const uint8_t* signal, uint32_t size) {
  std::vector<uint8_t> b(8 + size);
  SycSet16(b.data(), 0, kind);
  SycSet16(b.data(), 2, st.dico->coding);
  SycSet32(b.data(), 4, st.dico->frequency);
  if (size) std::memcpy(b.data() + 8, signal, size);
  EmitPayload(st, SYC_UAC_REF, b);
}

// Writes a complete diphone; false after an error.
bool WriteDiphone(State& st, const Diphone& d, int continuation) {
  const char* first_phone = d.code;
  const Dico& dc = *st.dico;
  const Module& m = Modules();
  // Trame signals count 32-byte frames and packed ones count bytes with an exclusive end. Others
  // count 512-byte blocks with an inclusive end, so start 10 and end 15 give offset 5120 and
  // length 3072.
  const bool trame = dc.coding == DICO_TRAME;
  // The diphone's signal in its part's speech signal file.
  uint64_t off, len;
  if (trame) {
    off = uint64_t{d.start} * 32;
    len = (uint64_t{d.end} - d.start + 1) * 32;
  } else if (d.packed) {
    off = d.start;
    len = uint64_t{d.end} - d.start;
  } else {
    off = uint64_t{d.start} * 512;
    len = (uint64_t{d.end} - d.start + 1) * 512;
  }
  // The check comes before any use of len, which would be huge for a reversed diphone.
  if (d.end < d.start) {
    SYC_REPORT(SYC_TRACE_ATTENTION, st.task, "erreur interne: marquage de diphone incorrect\n");
    return false;
  }
  const PartSignal& sig = st.ana[d.part];
  // The signal travels inside the item when the part's file is kept open, or when the part is at
  // or above the inline threshold.
  const bool in_line = sig.file || (m.inline_from > 0 && d.part >= m.inline_from);
  int32_t reference = 0;
  int mode;
  if (in_line) {
    // The 8-byte header plus the signal must fit in one payload.
    if (8 + len > static_cast<uint64_t>(SYC_PAYLOAD_MAX)) {
      SYC_REPORT(SYC_TRACE_ATTENTION, st.task, "signal de diphone trop long pour un item (%lu octets)\n",
                 static_cast<unsigned long>(len));
      return false;
    }
    std::vector<uint8_t> bytes(len);
    bool ok;
    if (sig.file)
      ok = std::fseek(sig.file, static_cast<long>(off), SEEK_SET) == 0 &&
           std::fread(bytes.data(), 1, len, sig.file) == len;
    else
      ok = sig.bytes && off + len <= sig.size;
    if (ok && !sig.file) std::memcpy(bytes.data(), sig.bytes + off, len);
    if (!ok) {
      SYC_REPORT(SYC_TRACE_ATTENTION, st.task, "signal du diphone hors du fichier de parole (partie %d)\n", d.part);
      return false;
    }
    EmitRef(st, SYC_REF_INLINE, bytes.data(), static_cast<uint32_t>(len));
    // Mode 5 marks an inline signal. inline_prev makes the next diphone that is not inline first
    // send a SYC_UAC_REF that switches the mode back.
    mode = 5;
    st.inline_prev = true;
  } else if (m.inline_from > 0) {
    if (st.inline_prev) EmitRef(st, SYC_REF_DICO, nullptr, 0);
    st.inline_prev = false;
    // The part is named by its number: the reference is the frame index for trame coding, else the
    // byte offset.
    mode = d.part;
    reference = static_cast<int32_t>(trame ? d.start : off);
  } else {
    if (!sig.bytes || off + len > sig.size) {
      SYC_REPORT(SYC_TRACE_ATTENTION, st.task, "signal du diphone hors du fichier de parole (partie %d)\n", d.part);
      return false;
    }
    if (st.inline_prev) EmitRef(st, SYC_REF_POINTER, nullptr, 0);
    st.inline_prev = false;
    // Address mode: the reference is the signal's offset from the execution area's base, as
    // rgl_state.h describes. It is checked first against the loaded signal.
    mode = -1;
    reference = static_cast<int32_t>(sig.bytes + off - SycStaticBase(SYC_AREA_EXEC));
  }
  // Layout: a 16-byte header, mi time floats, mi pitch floats, n 32-bit positions, n 16-bit
  // attributes, then the boundary and two code bytes. These start at 16 + 8mi + 6n = 14n + 8,
  // which is 134 for 9 marks.
  const int n = d.count, mi = n - 1;
  std::vector<uint8_t> b(static_cast<size_t>(SycUacFacLength(n)));
  uint8_t* p = b.data();
  SycSet32(p, 0, reference);
  // Stored as a signed byte, so mode -1 becomes 0xFF.
  p[4] = static_cast<uint8_t>(static_cast<int8_t>(mode));
  // Callers pass 2 when more diphones of the unit follow, 1 for a unit's last diphone and 0 for
  // the stretch's last.
  p[5] = static_cast<uint8_t>(continuation);
  SycSet16(p, 6, n);
  if (trame) {
    SycSet32(p, 8, d.frame_start);
    SycSet16(p, 12, d.frame_value);
  }
  SycSet16(p, 14, 1);
  for (int i = 0; i < mi; ++i) {
    std::memcpy(p + 16 + 4 * i, &d.time[i], 4);
    std::memcpy(p + 16 + 4 * mi + 4 * i, &d.pitch[i], 4);
  }
  for (int i = 0; i < n; ++i) {
    SycSet32(p, 16 + 8 * mi + 4 * i, d.pos[i]);
    SycSet16(p, 16 + 8 * mi + 4 * n + 2 * i, d.attr[i]);
  }
  SycSet16(p, 14 * n + 8, d.boundary);
  p[14 * n + 10] = static_cast<uint8_t>(first_phone[0]);
  p[14 * n + 11] = static_cast<uint8_t>(first_phone[1]);
  EmitPayload(st, SYC_UAC_FAC, b);
  return true;
}

// A phone with no segments: RealisePhone leaves its intervals at factors of 1.
const Phone kNoProsody{};

// Indices past the stored phones fall back to kNoProsody.
const Phone& PhoneAt(const State& st, int k) { return k < st.count ? st.phones[k] : kNoProsody; }

// The silent half of a diphone on the side of a voice change inside a
// phrase is left out, so that the stretch ends or starts at the phone
// boundary: a silence phone has no duration there, and the synthesizer
// gives every analysis interval at least a period. Trame-coded signals keep
// their halves (their frames count from the diphone's first mark).
bool CanTrim(const State& st, const Diphone& d) {
  // A boundary strictly inside the marks leaves at least one interval in the half that is kept.
  return st.dico->coding != DICO_TRAME && d.boundary >= 1 && d.boundary < d.count - 1;
}

// Marks 0..boundary are kept, so the boundary becomes the last mark.
void DropRightHalf(Diphone& d) { d.count = d.boundary + 1; }

// Marks from the boundary on move down to index 0.
void DropLeftHalf(Diphone& d) {
  const int b = d.boundary;
  for (int i = b; i < d.count; ++i) {
    d.pos[i - b] = d.pos[i];
    d.attr[i - b] = d.attr[i];
    d.time[i - b] = d.time[i];
    d.pitch[i - b] = d.pitch[i];
  }
  d.count -= b;
  d.boundary = 0;
}

// The carried diphone gets its right half from the phone alone and is
// written as the last of the stretch.
void FinishCarry(State& st, const Phone& last, int64_t sil) {
  if (!st.has_carry) return;
  Diphone& c = st.carry;
  // Under option Q every converted phone has 0 points, so no phone counts as silent.
  const bool silent_phone = last.points == 0 && !Modules().no_prosody;
  // Once trimmed, the right half has no intervals, and RealisePhone changes nothing.
  if (st.joined && silent_phone && CanTrim(st, c)) DropRightHalf(c);
  Half right{&c, c.boundary, c.count - 1};
  if (st.joined && silent_phone) {
    RealisePhone(kNoProsody, &right, 1);
  } else if (sil >= 0 && silent_phone) {
    const int64_t s = Span(c, c.boundary, c.count - 1), t = st.dico->per10ms;
    int64_t rest;
    if (sil - t > s) {
      rest = sil - s;
      RealisePhone(kNoProsody, &right, 1);
    } else {
      rest = t + s > 0 ? t * sil / (t + s) : sil;
      Phone scaled = Scaled(sil - rest);
      RealisePhone(scaled, &right, 1);
    }
    st.pending_silence += rest;
  } else {
    RealisePhone(last, &right, 1);
    if (sil > 0) st.pending_silence += sil;
  }
  // The carry is cleared even when the write fails.
  if (!WriteDiphone(st, c, 0)) Fail(st, kErrorEnd);
  st.has_carry = false;
}

}  // namespace

void Emit(State& st, SycItem it) { st.out.push_back(it); }

// The error is always recorded, but the task is ended only when there is one.
void Fail(State& st, int value) {
  st.error = value;
  if (st.task) SykEnd(st.task, value);
}

// Example: 300 ms with silence factor 1 at 16000 Hz gives 4800 samples. Zero or negative input, or
// no dictionary, gives 0.
int64_t SilenceSamples(const State& st, int32_t ms) {
  if (ms <= 0 || !st.dico) return 0;
  const double v = ms * st.f.silence * st.dico->frequency * 0.001;
  return v > 0 ? static_cast<int64_t>(v) : 0;
}

// The samples beyond keep go out as whole milliseconds: pending 4160 with keep 1600 writes 160 ms.
// Any part below a millisecond is not carried over.
void WriteSilence(State& st, int64_t keep) {
  if (!st.dico || st.pending_silence <= keep) return;
  const int64_t n = st.pending_silence - keep;
  st.pending_silence = keep;
  const int64_t ms = n * 1000 / st.dico->frequency;
  if (ms > 0) Emit(st, SycImmediate(SYC_SIL, static_cast<uint32_t>(ms)));
}

// Delayed items go out after the unit's diphones, in the order they arrived.
void EmptyRing(State& st) {
  while (!st.ring.empty()) {
    Emit(st, st.ring.front());
    st.ring.pop_front();
  }
}

// The unit and its carry are dropped unwritten; pending silence and joined stay.
void ClearUnit(State& st) {
  st.has_ref = false;
  st.count = 0;
  st.has_carry = false;
}

// Payload: a 16-bit segment count, two code bytes, a 16-bit start pitch p0, then at 8 + 4k a
// duration byte and a signed pitch-step byte per segment. Counts above kMaxSegments are reported
// and cut to it.
bool PhoneOfItem(const SycItem& it, SycTask* task, Phone* out) {
  const uint8_t* p = SycBytes(it);
  const int size = SycPayloadSize(it);
  if (!p || size < 8) return false;
  int n = SycGet16(p, 0);
  if (n < 0) return false;
  if (n > kMaxSegments) {
    SYC_REPORT(SYC_TRACE_ATTENTION, task,
               "nombre de segments trop grand dans: %s\n - Augmentez MAX_SEGMENT dans appl.h\n", SycItemText(it, true, true));
    n = kMaxSegments;
  }
  if (size < SycPhoLength(n)) return false;
  *out = Phone{};
  out->points = n;
  out->code[0] = static_cast<char>(p[2]);
  out->code[1] = static_cast<char>(p[3]);
  const int p0 = SycGet16(p, 4);
  // The flagged forms: no pitch at the start, or none after it.
  int base = p0, first = p0;
  bool last_zero = false;
  // A p0 at or above the first flag gives the real start pitch, and the end pitch becomes 0. A p0
  // at the second flag gives a start pitch of 0, with steps still counted from the unflagged
  // value.
  if (p0 >= SYC_PHO_FLAG_FIRST) {
    base = first = p0 - SYC_PHO_FLAG_FIRST;
    last_zero = true;
  } else if (p0 >= SYC_PHO_FLAG_LAST) {
    base = p0 - SYC_PHO_FLAG_LAST;
    first = 0;
  }
  out->pitch[0] = first;
  int run = base;
  // pitch[k+1] is the start pitch plus the steps so far: p0 100 with steps 50 and 0 gives 100,
  // 150, 150.
  for (int k = 0; k < n; ++k) {
    out->dur[k] = p[8 + 4 * k];
    run += static_cast<int8_t>(p[9 + 4 * k]);
    out->pitch[k + 1] = run;
  }
  if (last_zero && n > 0) out->pitch[n] = 0;
  return true;
}

// Runs once per phone. 50 ms at factor 1 and 16000 Hz becomes 800 samples. 150 Hz after the map
// becomes the period 16000/150, truncated to 106. A pitch of 0 or less stays 0.
void ConvertPhone(Phone* p, const Factors& f, int frequency, bool no_prosody) {
  if (p->converted) return;
  p->converted = true;
  if (no_prosody) {
    p->points = 0;
    return;
  }
  for (int k = 0; k < p->points; ++k) {
    const double v = p->dur[k] * f.phone * frequency * 0.001;
    p->dur[k] = v < 1 ? 1 : static_cast<int32_t>(v);
  }
  for (int k = 0; k <= p->points; ++k) {
    if (p->pitch[k] <= 0) {
      p->pitch[k] = 0;
      continue;
    }
    double hz = f.map.Apply(p->pitch[k]);
    if (hz < 1.0) hz = 1.0;
    const double period = frequency / hz;
    p->pitch[k] = period < 1 ? 1 : static_cast<int32_t>(period);
  }
}

void RealisePhone(const Phone& p, Half* halves, int count) {
  // Every covered interval is reset to factors of 1 while its length is summed in double.
  double a = 0;
  for (int h = 0; h < count; ++h)
    for (int i = halves[h].from; i < halves[h].to; ++i) {
      halves[h].d->time[i] = halves[h].d->pitch[i] = 1.0f;
      a += static_cast<double>(halves[h].d->pos[i + 1]) - halves[h].d->pos[i];
    }
  double dsum = 0;
  for (int j = 0; j < p.points; ++j) dsum += p.dur[j];
  if (p.points == 0 || dsum <= 0 || a <= 0) return;
  // One time factor for every interval: 1600 samples over 1280 analysis samples gives 1.25.
  const float tf = static_cast<float>(dsum / a);
  double s[kMaxSegments];
  // s[j] is segment j's share of the analysis span: two 800-sample segments over 1280 get 640
  // each.
  for (int j = 0; j < p.points; ++j) s[j] = p.dur[j] * a / dsum;
  // The last interval of the phone, for the time of its pitch.
  int last_h = -1, last_i = -1;
  for (int h = 0; h < count; ++h)
    if (halves[h].to > halves[h].from) last_h = h, last_i = halves[h].to - 1;
  int j = 0;
  double acc = 0;
  for (int h = 0; h < count; ++h) {
    Diphone& d = *halves[h].d;
    for (int i = halves[h].from; i < halves[h].to; ++i) {
      const double len = static_cast<double>(d.pos[i + 1]) - d.pos[i];
      // An interval that would overrun its segment by more than 0.001 moves to the next one. The
      // last segment takes whatever remains.
      while (acc + len > s[j] + 0.001 && j + 1 < p.points) {
        ++j;
        acc = 0;
      }
      acc += len;
      d.time[i] = tf;
      double t0 = p.pitch[j], t1 = p.pitch[j + 1];
      // Unvoiced intervals, and those with no pitch at either end, keep a pitch factor of 1. A
      // missing end takes the other end's value.
      if (d.attr[i] == 0 || (t0 <= 0 && t1 <= 0) || len <= 0) continue;
      if (t0 <= 0) t0 = t1;
      if (t1 <= 0) t1 = t0;
      double t = acc;
      // The phone's last interval is timed from its start, so it takes the period near the
      // segment's end.
      if (h == last_h && i == last_i && j == p.points - 1) t = s[j] - len;
      // The period is interpolated inside the segment only: an interval
      // that overruns it (longer than a short last segment) takes the
      // period at the segment's end rather than extrapolating past it,
      // which can give a negative period.
      const double at = s[j] > 0 ? std::clamp(t / s[j], 0.0, 1.0) : 0.0;
      // 1/period is interpolated, and the factor is the interval's length over the target period:
      // 160 samples at a 320 period give 0.5.
      const double inv = 1.0 / t0 + (1.0 / t1 - 1.0 / t0) * at;
      d.pitch[i] = static_cast<float>(len * inv);
    }
  }
}

bool AddPhone(State& st, const SycItem& it) {
  Phone ph;
  // A malformed phone is skipped, but processing goes on.
  if (!PhoneOfItem(it, st.task, &ph)) {
    SYC_REPORT(SYC_TRACE_ATTENTION, st.task, "SYC_PHO incorrect (%d octets), ignore.\n", SycPayloadSize(it));
    return true;
  }
  // A phone beyond the unit's count closes the unit as the stretch's end and writes all pending
  // silence.
  if (st.has_ref && st.count >= st.ref.n) {
    SYC_REPORT(SYC_TRACE_ATTENTION, st.task, "commande prosodique surnumeraire ignoree: %s\n", SycItemText(it, true, true));
    CloseUnit(st, true, -1);
    WriteSilence(st, 0);
    return true;
  }
  // Without a unit, only the newest phone is kept, and NewUnit takes it as the unit's first.
  if (!st.has_ref && st.count > 0) st.count = 0;  // a phone with no unit of its own
  // A unit's first phone plus 15 more fill the table, so the 17th ends the task.
  if (st.count >= kMaxPhones) {
    SYC_REPORT(SYC_TRACE_INTERVENTION, st.task, "Depassement de MAX_PHON_UAC. ");
    SycTrace(SYC_TRACE_INTERVENTION, "Traitement interrompu.\n");
    st.has_ref = false;
    st.count = 0;
    Fail(st, kErrorEnd);
    return false;
  }
  st.phones[st.count++] = ph;
  return true;
}

void NewUnit(State& st, const SycItem& it) {
  if (st.count == 0) {
    SYC_REPORT(SYC_TRACE_ATTENTION, st.task, "SYC_UAC_ID sans SYC_PHO initial, ignore: %s\n", SycItemText(it, true, true));
    return;
  }
  // The last stored phone becomes phone 0 of the new unit. The previous unit closes non-final, so
  // its last diphone stays carried into this one.
  const Phone first = st.phones[st.count - 1];
  if (st.has_ref) CloseUnit(st, false, -1);
  SycUacId ref{};
  const size_t size = static_cast<size_t>(SycPayloadSize(it));
  // A short payload leaves the rest of ref zeroed.
  std::memcpy(&ref, SycBytes(it), std::min(sizeof ref, size));
  // Every offset the unit uses must be in the item.
  if (ref.n < 2 || ref.n > SYC_UAC_ID_MAX || size < 4 + 4 * static_cast<size_t>(ref.n)) {
    SYC_REPORT(SYC_TRACE_ATTENTION, st.task, "reception d'uac_id de longueur incorrecte (%d)\n", ref.n);
    if (st.has_ref) CloseUnit(st, true, -1);
    ClearUnit(st);
    Fail(st, kErrorEnd);
    return;
  }
  st.ref = ref;
  st.has_ref = true;
  st.phones[0] = first;
  st.count = 1;
}

void CloseUnit(State& st, bool final, int64_t sil) {
  const Module& m = Modules();
  if (!st.dico) return;
  if (!st.has_ref) {
    if (final) {
      if (st.has_carry) FinishCarry(st, PhoneAt(st, st.count - 1), sil);
      else if (sil > 0) st.pending_silence += sil;
      st.count = 0;
    }
    EmptyRing(st);
    return;
  }
  const Dico& dc = *st.dico;
  // Checked again here, since ref could have come in without NewUnit's checks.
  const int n = st.ref.n, part = st.ref.part;
  bool ok = true;
  if (part < 0 || part >= dc.parts) {
    SYC_REPORT(SYC_TRACE_ATTENTION, st.task, "reception d'uac_id specifiant une partie de ");
    SycTrace(SYC_TRACE_ATTENTION, "dictionnaire incorrecte (%d), pour la voix #%d (%s)\n", part, st.voices.current + 1,
             SycVoiceName(st.voices.current));
    ok = false;
  } else if (n < 2 || n > SYC_UAC_ID_MAX) {
    SYC_REPORT(SYC_TRACE_ATTENTION, st.task, "reception d'uac_id de longueur incorrecte (%d)\n", n);
    ok = false;
  }
  // Only phones up to n are converted; missing ones act as kNoProsody.
  for (int k = 0; k < st.count && k < n; ++k) ConvertPhone(&st.phones[k], st.f, dc.frequency, m.no_prosody);
  // Diphone k joins phones k and k+1. Phone k drives both the carried right half and this
  // diphone's left half.
  for (int k = 0; ok && k < n - 1; ++k) {
    if (k >= n - 1) {
      SYC_REPORT(SYC_TRACE_ATTENTION, st.task, "erreur interne: requete pour le diphone d'indice %d", k);
      SycTrace(SYC_TRACE_ATTENTION, " dans une uac de longueur %d.\n", n);
      ok = false;
      break;
    }
    Diphone d;
    if (!ReadDiphone(st.seg[part], st.ref.offset, n, k, &d)) {
      SycTraceWhere(st.task, kSource, __LINE__);
      ok = false;
      break;
    }
    d.part = part;
    const Phone& ph = PhoneAt(st, k);
    d.code[0] = ph.code[0];
    d.code[1] = ph.code[1];
    Half left{&d, 0, d.boundary};
    if (!st.has_carry) {
      // Leading silence, before the first diphone of a stretch.
      const int64_t p = st.pending_silence, s = Span(d, 0, d.boundary);
      const bool joined = st.joined;
      st.joined = false;
      if (joined && ph.points == 0 && !m.no_prosody && p == 0) {
        if (CanTrim(st, d)) DropLeftHalf(d);
        left.to = d.boundary;
        RealisePhone(kNoProsody, &left, 1);
      } else if (ph.points > 0 || m.no_prosody || p == 0) {
        WriteSilence(st, 0);
        RealisePhone(ph, &left, 1);
      } else if (p >= s) {
        st.pending_silence = p - s;
        WriteSilence(st, 0);
        RealisePhone(kNoProsody, &left, 1);
      } else {
        st.pending_silence = 0;
        RealisePhone(Scaled(p), &left, 1);
      }
    } else {
      Half both[2] = {{&st.carry, st.carry.boundary, st.carry.count - 1}, left};
      RealisePhone(ph, both, 2);
      // The carry is written only now, once phone k has set its right half.
      if (!WriteDiphone(st, st.carry, st.carry_unit_end ? 1 : 2)) {
        ok = false;
        break;
      }
    }
    // The new diphone waits until its right half's phone is known.
    st.carry = d;
    st.has_carry = true;
    st.carry_unit_end = k == n - 2;
  }
  // On failure the unit and carry are dropped, delayed items still go out, and the task ends.
  if (!ok) {
    st.has_carry = false;
    st.has_ref = false;
    st.count = 0;
    EmptyRing(st);
    Fail(st, kErrorEnd);
    return;
  }
  // Only a final close writes the carry, using phone n-1. Otherwise the carry stays for the next
  // unit.
  if (final) {
    FinishCarry(st, PhoneAt(st, n - 1), sil);
    st.count = 0;
  }
  st.has_ref = false;
  EmptyRing(st);
}

}  // namespace rgl

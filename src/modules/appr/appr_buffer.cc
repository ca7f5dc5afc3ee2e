// The item buffer of a stretch: phonemes are gathered between silences, each
// stretch begins and ends with the silence phone, and once complete the
// stretch is processed and its items rebuilt into the output queue, each
// unit's SYC_UAC_ID after the SYC_PHO of its first phone.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kernel/stream.h"
#include "kernel/syk.h"
#include "kernel/trace.h"
#include "modules/appr/appr_state.h"

namespace appr {

namespace {

// A space as the second character marks a one-letter name. Returns 0 when the phone is unknown or
// out of range.
int PhoneType(const Voice& v, const char* code) {
  char name[3] = {code[0], code[1] == ' ' ? '\0' : code[1], '\0'};
  const int p = FindRulePhone(name, v.ext);
  return p >= 0 && p < MAX_NBPHON ? v.ext->type[p] : 0;
}

// The duration of a phone: the sum of its segment durations.
int Duration(const SycPhoRecord& r) {
  int d = 0;
  // Counts at most SYC_PHO_MAX_POINTS segments, even when n is larger.
  for (int k = 0; k < r.n && k < SYC_PHO_MAX_POINTS; ++k) d += r.point[k].duration;
  return d;
}

// Has the voice's silence symbol and no segments, so its duration is zero.
SycPhoRecord SilenceRecord(const Voice& v) {
  SycPhoRecord r{};
  r.phoneme[0] = v.dico->symbol[v.silence][0];
  r.phoneme[1] = v.dico->symbol[v.silence][1];
  return r;
}

// Grow runs before every push, and only phoneme entries count in phonemes.
void PushEntry(State& st, Entry e) {
  Grow(st, 1);
  if (e.pho) ++st.fill.phonemes;
  st.fill.entries.push_back(e);
}

void PlaceSilence(State& st) {
  Entry e;
  e.pho = true;
  e.silence = true;
  e.proso = SilenceRecord(st.voice);
  PushEntry(st, e);
}

Entry* LastPhoneme(State& st) {
  for (auto it = st.fill.entries.rbegin(); it != st.fill.entries.rend(); ++it)
    if (it->pho) return &*it;
  return nullptr;
}

void* Block(const void* data, size_t size) {
  void* p = std::malloc(size);
  if (p) std::memcpy(p, data, size);
  return p;
}

bool EmitPayload(State& st, uint16_t code, const void* data, size_t size) {
  void* p = Block(data, size);
  if (!p) {
    SYC_REPORT(SYC_TRACE_PERTE, st.task, "pb reservation memoire.\n");
    return false;
  }
  // The negative length marks the item as owning its block, which ClearBuffers and DropOut test
  // before dropping it.
  Emit(st, SycPayload(code, p, -static_cast<int>(size)));
  return true;
}

// The buffer's items into the output queue, phones rebuilt with their units.
bool Rebuild(State& st, std::vector<Phone>& phones) {
  const Voice& v = st.voice;
  size_t j = 0;
  for (size_t i = 0; i < st.fill.entries.size(); ++i) {
    Entry& e = st.fill.entries[i];
    if (!e.pho) {
      Emit(st, e.item);
      e.item = SycItem{};
      continue;
    }
    // The phones follow entry order: each phone built from entry i is emitted at that entry.
    // Returns false unless every phone is emitted.
    for (; j < phones.size() && phones[j].entry == static_cast<int>(i); ++j) {
      Phone& p = phones[j];
      SycPhoRecord r = p.proso;
      r.phoneme[0] = v.dico->symbol[p.phone][0];
      r.phoneme[1] = v.dico->symbol[p.phone][1];
      if (!EmitPayload(st, SYC_PHO, &r, sizeof r)) return false;
      if (p.unit_length < 1) continue;
      // The unit's unit_length phones must all lie within the remaining phones.
      if (j + static_cast<size_t>(p.unit_length) - 1 >= phones.size()) {
        SYC_REPORT(SYC_TRACE_PERTE, st.task, "incoherence lors de la constitution du buffer d'unites.\n");
        return false;
      }
      // The rules may rewrite the pair. The unit is then looked up again and, for a substitute or
      // a missing pair, replaced by the table's first unit.
      if (p.unit_length == 2) {
        uint8_t pair[2] = {p.unit_phones[0], p.unit_phones[1]};
        if (ApplyUnitRules(v, pair)) {
          Unit u;
          std::vector<Unit> first;
          if (p.substitute || !v.axm.FindPair(pair[0], pair[1], &u)) {
            if (!v.axm.FirstUnits(&first)) return false;
            u = first.front();
          }
          SetUnit(p, u, v.axm.compressed);
        }
      }
      // The SYC_UAC_ID goes right after the SYC_PHO of the unit's first phone.
      SycUacId id{};
      id.n = static_cast<int16_t>(p.unit_length);
      id.part = static_cast<int16_t>(p.part);
      std::memcpy(id.offset, p.offset, sizeof id.offset);
      if (!EmitPayload(st, SYC_UAC_ID, &id, sizeof id)) return false;
    }
  }
  return j == phones.size();
}

// Returns false so that callers can return its result directly.
bool EndWithError(State& st, const char* message) {
  SYC_REPORT(SYC_TRACE_PERTE, st.task, "%s", message);
  ClearBuffers(st);
  SykEnd(st.task, kErrorEnd);
  return false;
}

// Processes the filling buffer and queues its items; the buffer is emptied.
bool Process(State& st) {
  // Each phone keeps its buffer index, so Rebuild can emit it back in place among the other items.
  std::vector<Phone> phones;
  for (size_t i = 0; i < st.fill.entries.size(); ++i) {
    const Entry& e = st.fill.entries[i];
    if (!e.pho) continue;
    Phone p;
    p.proso = e.proso;
    char name[3] = {e.proso.phoneme[0], e.proso.phoneme[1] == ' ' ? '\0' : e.proso.phoneme[1], '\0'};
    p.phone = static_cast<int16_t>(FindRulePhone(name, st.voice.ext));
    p.entry = static_cast<int>(i);
    phones.push_back(p);
  }
  if (!ProcessStretch(st, phones)) return EndWithError(st, "pb pour pretraiter le buffer!\n");
  if (!Rebuild(st, phones)) return EndWithError(st, "pb pour mettre a jour le buffer!\n");
  ClearBuffers(st);  // only the (now empty) filling buffer: out keeps its items
  return true;
}

}  // namespace

// Enlarges the reserve when fewer than 5*phonemes + 3 + extra - 1 slots are free. The new capacity
// is 110 percent, or size + 5*phonemes + 4 if larger. Example: capacity 100, 10 entries, 4
// phonemes, extra 1 need 23 slots; 90 are free, so nothing changes.
bool Grow(State& st, int extra) {
  Buffer& b = st.fill;
  const size_t need = 5 * static_cast<size_t>(b.phonemes) + 3;
  if (b.capacity - std::min(b.capacity, b.entries.size()) < need + static_cast<size_t>(extra) - 1) {
    b.capacity = std::max(b.capacity * 11 / 10, b.entries.size() + 5 * static_cast<size_t>(b.phonemes) + 4);
    b.entries.reserve(b.capacity);
  }
  return true;
}

void ClearBuffers(State& st) {
  for (Entry& e : st.fill.entries)
    if (e.item.length < 0) SycDrop(st.task, &e.item);
  st.fill.entries.clear();
  st.fill.phonemes = 0;
  st.fill.trailing = 0;
}

// Each phoneme is forwarded at once as a SYC_PHO_PROSO copy and also buffered. trailing sums the
// silence since the last phone that is not silence; a non-silent phone after such silence ends the
// stretch.
bool AddPho(State& st, SycItem& it) {
  SycPhoRecord rec;
  if (!SycPhoRead(it, &rec)) {
    SYC_REPORT(SYC_TRACE_ATTENTION, st.task, "SYC_PHO incorrect (%d octets), ignore.\n", SycPayloadSize(it));
    SycDrop(st.task, &it);
    return true;
  }
  const bool silence = PhoneType(st.voice, rec.phoneme) == DICO_SILENCE;
  Buffer& b = st.fill;
  if (b.phonemes == 0) {
    PlaceSilence(st);
  } else if (!silence && b.trailing != 0) {
    // The silence before this phone ends the stretch: handled again after it.
    Entry e;
    e.item = SycImmediate(SYC_SIL, static_cast<uint32_t>(b.trailing));
    PushEntry(st, e);
    // Go replays the held item on its next pass, where it opens a new stretch with its own leading
    // silence.
    st.held = true;
    st.held_item = it;
    it = SycItem{};
    return Process(st);
  } else if (b.phonemes > kMaxStretch) {
    PlaceSilence(st);
    Entry e;
    e.item = SycImmediate(SYC_SIL, 0);
    PushEntry(st, e);
    if (!Process(st)) return false;
    PlaceSilence(st);
  }
  SycPhoRecord copy = rec;
  if (!EmitPayload(st, SYC_PHO_PROSO, &copy, sizeof copy)) {
    SycDrop(st.task, &it);
    SykEnd(st.task, -1);
    return false;
  }
  SycDrop(st.task, &it);
  const int d = Duration(rec);
  Entry* last = LastPhoneme(st);
  // Consecutive silences merge into one entry by adding their durations.
  if (silence && last && last->silence) {
    last->silence_ms += d;
    if (b.trailing != 0) b.trailing += d;
    return true;
  }
  Entry e;
  e.pho = true;
  e.proso = rec;
  // A silence entry drops its segments and keeps its duration in silence_ms.
  if (silence) {
    b.trailing += d;
    e.silence = true;
    e.silence_ms = d;
    e.proso.n = 0;
    std::memset(e.proso.point, 0, sizeof e.proso.point);
  }
  PushEntry(st, e);
  return true;
}

void AddOther(State& st, SycItem& it) {
  Entry e;
  e.item = it;
  it = SycItem{};
  PushEntry(st, e);
}

// Returns true with nothing done when inactive or empty. A complete flush ends the stretch on a
// silence before processing it.
bool Flush(State& st, bool complete) {
  if (!st.active || st.fill.Empty()) return true;
  if (st.fill.phonemes == 0) {  // no phoneme: the items go on as they are
    for (Entry& e : st.fill.entries) Emit(st, e.item);
    st.fill.entries.clear();
    return true;
  }
  if (complete) {
    Entry* last = LastPhoneme(st);
    if (!last || !last->silence) PlaceSilence(st);
  }
  return Process(st);
}

}  // namespace appr

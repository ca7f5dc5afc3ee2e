#include "ling/lexicon_coder.h"

namespace {

constexpr uint32_t kTop = 0xFFFF;
constexpr uint32_t kFirstQuarter = 0x4000;
constexpr uint32_t kHalf = 0x8000;
constexpr uint32_t kThirdQuarter = 0xC000;

// One step of the scaling after a symbol: when [low, high] lies in the lower
// half, the upper half or the middle half, that half's start is subtracted
// and the interval doubled. Returns what was subtracted, or -1 (no step).
int64_t Scale(uint32_t& low, uint32_t& high) {
  uint32_t sub;
  if (high < kHalf)
    sub = 0;
  else if (low >= kHalf)
    sub = kHalf;
  else if (low >= kFirstQuarter && high < kThirdQuarter)
    sub = kFirstQuarter;
  else
    return -1;
  low = 2 * (low - sub);
  high = 2 * (high - sub) + 1;
  return sub;
}

// Writes bits most significant first into at most cap bytes of out (which
// starts zeroed); sets full instead of writing past them.
struct BitSink {
  uint8_t* out;
  size_t cap;
  size_t bits = 0;
  bool full = false;
  void Put(int bit) {
    if (bits >= cap * 8) {
      full = true;
      return;
    }
    if (bit) out[bits >> 3] |= uint8_t(0x80u >> (bits & 7));
    ++bits;
  }
};

struct Encoder {
  uint32_t low = 0, high = kTop, pending = 0;
  BitSink sink;

  void Emit(int bit) {
    sink.Put(bit);
    for (; pending > 0; --pending) sink.Put(!bit);
  }
  // False when the symbol has no share.
  bool Symbol(const LexiconModel& m, int s) {
    const uint32_t total = uint32_t(m.totals[LEXICON_TOTALS - 1]);
    const uint32_t from = uint32_t(m.totals[s]), to = uint32_t(m.totals[s + 1]);
    if (to <= from) return false;
    const uint32_t range = high - low + 1;
    high = low + range * to / total - 1;
    low = low + range * from / total;
    for (int64_t sub; (sub = Scale(low, high)) >= 0;) {
      if (sub == kFirstQuarter)
        ++pending;
      else
        Emit(sub == kHalf);
    }
    return true;
  }
  // The bit that says in which quarter low lies, then the pending bits and
  // one more, the opposite of it.
  void Flush() {
    ++pending;
    Emit(low < kFirstQuarter ? 0 : 1);
  }
  size_t Bytes() const { return (sink.bits + 7) / 8; }
};

}  // namespace

bool lexicon_model_check(const LexiconModel& m, std::string* why) {
  if (m.totals[0] != 0) {
    *why = "the first total is not 0";
    return false;
  }
  for (int s = 0; s + 1 < LEXICON_TOTALS; ++s)
    if (m.totals[s + 1] < m.totals[s]) {
      *why = "the totals decrease at symbol " + std::to_string(s);
      return false;
    }
  if (m.totals[LEXICON_END + 1] <= m.totals[LEXICON_END]) {
    *why = "the end symbol has no share";
    return false;
  }
  if (m.totals[LEXICON_TOTALS - 1] > LEXICON_MAX_TOTAL) {
    *why = "the total " + std::to_string(m.totals[LEXICON_TOTALS - 1]) + " is above " +
           std::to_string(LEXICON_MAX_TOTAL);
    return false;
  }
  return true;
}

int lexicon_key(const LexiconModel& m, std::string_view word, uint8_t* key) {
  uint8_t buf[LEXICON_MAX_KEY] = {};
  Encoder e{.sink = {buf, sizeof buf}};
  for (unsigned char c : word)
    if (!e.Symbol(m, c) || e.sink.full) return -1;
  if (!e.Symbol(m, LEXICON_END)) return -1;
  e.Flush();
  if (e.sink.full) return -1;
  const size_t n = e.Bytes();
  for (size_t i = 0; i < n; ++i) key[i] = buf[i];
  return int(n);
}

bool lexicon_encode(const LexiconModel& m, const std::vector<int>& symbols,
                    std::vector<uint8_t>* out) {
  // Each symbol costs at most 16 bits with a total below 2^14, plus the flush.
  std::vector<uint8_t> buf(2 * (symbols.size() + 1) + 4, 0);
  Encoder e{.sink = {buf.data(), buf.size()}};
  for (int s : symbols)
    if (s < 0 || s >= LEXICON_END || !e.Symbol(m, s)) return false;
  if (!e.Symbol(m, LEXICON_END)) return false;
  e.Flush();
  if (e.sink.full) return false;
  buf.resize(e.Bytes());
  *out = std::move(buf);
  return true;
}

int lexicon_decode(const LexiconModel& m, const uint8_t* p, const uint8_t* end, uint8_t* out,
                   int cap) {
  const uint32_t total = uint32_t(m.totals[LEXICON_TOTALS - 1]);
  if (total == 0 || total > uint32_t(LEXICON_MAX_TOTAL)) return -1;
  size_t bit = 0;
  const size_t nbits = size_t(end - p) * 8;
  auto next = [&]() -> uint32_t {
    uint32_t b = bit < nbits ? (p[bit >> 3] >> (7 - (bit & 7))) & 1u : 0u;
    ++bit;
    return b;
  };
  uint32_t value = 0;
  for (int i = 0; i < 16; ++i) value = 2 * value + next();
  uint32_t low = 0, high = kTop;
  for (int n = 0; n < cap;) {
    const uint32_t range = high - low + 1;
    const uint32_t cum = ((value - low + 1) * total - 1) / range;
    if (cum >= total) return -1;
    // The symbol s with totals[s] <= cum < totals[s + 1].
    int lo = 0, hi = LEXICON_TOTALS - 1;  // totals[lo] <= cum < totals[hi]
    while (hi - lo > 1) {
      int mid = (lo + hi) / 2;
      if (uint32_t(m.totals[mid]) <= cum) lo = mid; else hi = mid;
    }
    const int s = lo;
    const uint32_t from = uint32_t(m.totals[s]), to = uint32_t(m.totals[s + 1]);
    if (to <= from || to > total) return -1;  // only an unchecked model gets here
    high = low + range * to / total - 1;
    low = low + range * from / total;
    if (s == LEXICON_END) return n;
    out[n++] = uint8_t(s);
    for (int64_t sub; (sub = Scale(low, high)) >= 0;) value = 2 * (value - uint32_t(sub)) + next();
  }
  return -1;
}

#include "ling/lexicon_coder.h"

namespace {

constexpr uint32_t kTop = 0xFFFF;
constexpr uint32_t kFirstQuarter = 0x4000;
constexpr uint32_t kHalf = 0x8000;

// Division by the model's total, as a multiplication: exact for every
// dividend below 2^30 (range times a total) and total below 2^14.
struct Divider {
  uint64_t magic;
  explicit Divider(uint32_t total) : magic(((uint64_t{1} << 44) + total - 1) / total) {}
  uint32_t operator()(uint32_t x) const { return uint32_t((uint64_t{x} * magic) >> 44); }
};

// The scaling after a symbol has narrowed [low, high], done as the
// published coder does it one bit at a time, here in two runs. First the
// leading bits low and high share are settled, each shift doubling the
// interval; then the middle-half steps ("underflow": low in the second
// quarter, high in the third) that may follow, whose bits stay pending.

// The number of leading bits (of 16) that low and high share.
int SharedBits(uint32_t low, uint32_t high) {
  const uint32_t x = (low ^ high) & kTop;
  return x ? __builtin_clz(x) - 16 : 16;
}

// The number of middle-half steps: low reads 01 1..., high 10 0...
int UnderflowBits(uint32_t low, uint32_t high) {
  const uint32_t y = (low & ~high & 0x7FFF) << 17;  // bits 14.. at the top
  return __builtin_clz(~y);
}

// Writes bits most significant first into at most cap bytes of out (which
// starts zeroed); sets full instead of writing past them.
struct BitSink {
  uint8_t* out;
  size_t cap;
  size_t bits = 0;
  bool full = false;
  // The n low bits of v, the highest first.
  void Put(uint32_t v, uint32_t n) {
    if (bits + n > cap * 8) {
      full = true;
      return;
    }
    for (uint32_t i = n; i-- > 0; ++bits)
      if ((v >> i) & 1) out[bits >> 3] |= uint8_t(0x80u >> (bits & 7));
  }
  void Run(int bit, uint32_t n) {
    for (; n > 16; n -= 16) Put(bit ? 0xFFFF : 0, 16);
    Put(bit ? 0xFFFF : 0, n);
  }
};

// Reads bits most significant first; zero bits past the end.
struct BitSource {
  const uint8_t* p;
  const uint8_t* end;
  uint64_t buf = 0;
  int count = 0;
  uint32_t Take(int n) {  // n <= 16
    while (count < n) {
      buf = (buf << 8) | (p < end ? *p++ : 0u);
      count += 8;
    }
    count -= n;
    return uint32_t(buf >> count) & ((1u << n) - 1);
  }
};

struct Encoder {
  uint32_t low = 0, high = kTop, pending = 0;
  BitSink sink;
  Divider div;

  // A settled bit, then the pending bits, its opposite.
  void Emit(int bit) {
    sink.Put(uint32_t(bit), 1);
    sink.Run(!bit, pending);
    pending = 0;
  }
  // False when the symbol has no share.
  bool Symbol(const LexiconModel& m, int s) {
    const uint32_t from = uint32_t(m.totals[s]), to = uint32_t(m.totals[s + 1]);
    if (to <= from) return false;
    const uint32_t range = high - low + 1;
    high = low + div(range * to) - 1;
    low = low + div(range * from);
    if (const int n = SharedBits(low, high)) {
      Emit(int(low >> 15));
      sink.Put(low >> (16 - n), uint32_t(n - 1));
      low = (low << n) & kTop;
      high = ((high << n) | ((1u << n) - 1)) & kTop;
    }
    const int k = UnderflowBits(low, high);
    pending += uint32_t(k);
    low = (low << k) & 0x7FFF;
    high = ((high << k) & 0x7FFF) | kHalf | ((1u << k) - 1);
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

bool LexiconModelCheck(const LexiconModel& m, std::string* why) {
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

void LexiconModelIndex(LexiconModel* m) {
  int s = 0;
  for (int i = 0; i < 256; ++i) {
    const int32_t c = 64 * i;
    while (s < LEXICON_END && m->totals[s + 1] <= c) ++s;
    m->start[i] = uint16_t(s);
  }
}

int LexiconKey(const LexiconModel& m, std::string_view word, uint8_t* key) {
  uint8_t buf[LEXICON_MAX_KEY] = {};
  const uint32_t total = uint32_t(m.totals[LEXICON_TOTALS - 1]);
  if (total == 0 || total > uint32_t(LEXICON_MAX_TOTAL)) return -1;
  Encoder e{.sink = {buf, sizeof buf}, .div = Divider(total)};
  for (unsigned char c : word)
    if (!e.Symbol(m, c) || e.sink.full) return -1;
  if (!e.Symbol(m, LEXICON_END)) return -1;
  e.Flush();
  if (e.sink.full) return -1;
  const size_t n = e.Bytes();
  for (size_t i = 0; i < n; ++i) key[i] = buf[i];
  return int(n);
}

bool LexiconEncode(const LexiconModel& m, const std::vector<int>& symbols,
                   std::vector<uint8_t>* out) {
  // Each symbol costs at most 16 bits with a total below 2^14, plus the flush.
  std::vector<uint8_t> buf(2 * (symbols.size() + 1) + 4, 0);
  const uint32_t total = uint32_t(m.totals[LEXICON_TOTALS - 1]);
  if (total == 0 || total > uint32_t(LEXICON_MAX_TOTAL)) return false;
  Encoder e{.sink = {buf.data(), buf.size()}, .div = Divider(total)};
  for (int s : symbols)
    if (s < 0 || s >= LEXICON_END || !e.Symbol(m, s)) return false;
  if (!e.Symbol(m, LEXICON_END)) return false;
  e.Flush();
  if (e.sink.full) return false;
  buf.resize(e.Bytes());
  *out = std::move(buf);
  return true;
}

int LexiconDecode(const LexiconModel& m, const uint8_t* p, const uint8_t* end, uint8_t* out,
                  int cap) {
  const uint32_t total = uint32_t(m.totals[LEXICON_TOTALS - 1]);
  if (total == 0 || total > uint32_t(LEXICON_MAX_TOTAL)) return -1;
  BitSource in{p, end};
  uint32_t value = in.Take(16);
  uint32_t low = 0, high = kTop;
  const Divider div(total);
  for (int n = 0; n < cap;) {
    const uint32_t range = high - low + 1;
    const uint32_t cum = ((value - low + 1) * total - 1) / range;
    if (cum >= total) return -1;
    // The symbol s with totals[s] <= cum < totals[s + 1].
    int s = m.start[cum >> 6] <= LEXICON_END ? m.start[cum >> 6] : 0;
    if (uint32_t(m.totals[s]) > cum) s = 0;
    while (s < LEXICON_END && uint32_t(m.totals[s + 1]) <= cum) ++s;
    const uint32_t from = uint32_t(m.totals[s]), to = uint32_t(m.totals[s + 1]);
    if (to <= from || to > total) return -1;  // only an unchecked model gets here
    high = low + div(range * to) - 1;
    low = low + div(range * from);
    if (s == LEXICON_END) return n;
    out[n++] = uint8_t(s);
    if (const int b = SharedBits(low, high)) {
      low = (low << b) & kTop;
      high = ((high << b) | ((1u << b) - 1)) & kTop;
      value = ((value << b) & kTop) | in.Take(b);
    }
    const int k = UnderflowBits(low, high);
    low = (low << k) & 0x7FFF;
    high = ((high << k) & 0x7FFF) | kHalf | ((1u << k) - 1);
    value = (value & kHalf) | ((value << k) & 0x7FFF) | in.Take(k);
  }
  return -1;
}

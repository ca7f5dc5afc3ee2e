/*
 * Turns table texts into binary blocks that describe themselves, and checks such blocks back into
 * the views of DecompBlocks. Every block starts with a DecompBlockHead giving magic, kind, count,
 * size, extra and total, followed by a body laid out by kind: Start writes the header, Put appends
 * raw bytes, and Finish patches total last. DecompBlocksSet checks the header, the exact body size
 * and the body's content before pointing DecompBlocks' spans into the bytes, so those bytes must
 * outlive the views; DecompBlocksCompile keeps them in own[kind]. DecompLoadBlock and
 * DecompLoadTransform compile blocks for SycStadStoreBlock, and DecompBlockOf finds them again.
 */
#include "modules/decomp/decomp_compiled.h"

#include <bit>
#include <cmath>
#include <numbers>

#include "kernel/trace.h"

namespace {

constexpr char kMagic[8] = "TRAMTAB";
// The body of every block starts this many bytes in.
constexpr size_t kHead = sizeof(DecompBlockHead);

// Stores the reason and returns false, so call sites can write return Fail(...).
bool Fail(std::string* why, const char* text) {
  *why = text;
  return false;
}

// Appends the bytes of a plain value or array.
template <class T>
void Put(std::vector<uint8_t>* b, const T* v, size_t n = 1) {
  // Copies the object representation in host byte order, so only plain trivially copyable values
  // belong here.
  const auto* p = reinterpret_cast<const uint8_t*>(v);
  b->insert(b->end(), p, p + sizeof(T) * n);
}

void Start(std::vector<uint8_t>* b, int kind, uint32_t count, uint32_t size) {
  // Value-initialized, so total and extra read zero until Finish and the sequence case fill them.
  DecompBlockHead h{};
  std::memcpy(h.magic, kMagic, sizeof h.magic);
  h.kind = uint32_t(kind);
  h.count = count;
  h.size = size;
  // A reused buffer keeps nothing of its previous block.
  b->clear();
  Put(b, &h);
}

void Finish(std::vector<uint8_t>* b) {
  // Header plus body; DecompBlocksSet requires it to equal the size it is given, so this must run
  // after the last Put.
  const uint32_t total = uint32_t(b->size());
  std::memcpy(b->data() + offsetof(DecompBlockHead, total), &total, sizeof total);
}

// A fixed-size record: both arrays are copied whole, and count says how many centroids matter.
DecompQuantRec QuantRec(const DecompQuant& q) {
  DecompQuantRec r{};
  r.count = q.count;
  std::memcpy(r.centroids, q.centroids, sizeof r.centroids);
  std::memcpy(r.thresholds, q.thresholds, sizeof r.thresholds);
  return r;
}

// The body is one DecompTreeRec {first, nodes} per tree, then every tree's nodes back to back, and
// the header size is the total node count. Trees of 3 and 5 nodes give records {0,3} and {3,5} and
// size 8.
void CompileTrees(int kind, const std::vector<HuffTree>& trees, std::vector<uint8_t>* b) {
  uint32_t nodes = 0;
  std::vector<DecompTreeRec> recs;
  for (const HuffTree& t : trees) {
    recs.push_back({nodes, uint32_t(t.nodes.size())});
    nodes += uint32_t(t.nodes.size());
  }
  Start(b, kind, uint32_t(trees.size()), nodes);
  Put(b, recs.data(), recs.size());
  for (const HuffTree& t : trees) Put(b, t.nodes.data(), t.nodes.size());
}

// A quantizer record at p, read in place: its centroid count and reals.
int32_t QuantCount(const uint8_t* p) {
  // Read with memcpy, which does not depend on the record's alignment.
  int32_t c;
  std::memcpy(&c, p + offsetof(DecompQuantRec, count), sizeof c);
  return c;
}
// A view in place over the first count centroids.
DecompReals QuantCentroids(const uint8_t* p) {
  return DecompReals(p + offsetof(DecompQuantRec, centroids), size_t(QuantCount(p)));
}
bool QuantValid(const uint8_t* p) {
  const int32_t c = QuantCount(p);
  // Bounding count by DECOMP_MAX_CENTROIDS keeps the view inside the record; every centroid must
  // also be finite.
  if (c < 1 || c > DECOMP_MAX_CENTROIDS) return false;
  const DecompReals r = QuantCentroids(p);
  for (size_t i = 0; i < r.size(); ++i)
    if (!std::isfinite(r[i])) return false;
  return true;
}

}  // namespace

// Record g lies at g x sizeof(DecompQuantRec) from qmlt, so the caller keeps g below nb_qmlt.
// vectors and per_vector come from qvec2 only when it has an entry g; otherwise they keep the
// view's defaults.
DecompQuantView DecompBlocks::Quant(size_t g) const {
  DecompQuantView q;
  const uint8_t* p = qmlt + g * sizeof(DecompQuantRec);
  q.count = QuantCount(p);
  q.centroids = QuantCentroids(p);
  if (g < qvec2.size()) {
    q.vectors = qvec2[g].vectors;
    q.per_vector = qvec2[g].per_vector;
  }
  return q;
}

// Each case parses the text into a DecompTables and lays out that kind's body; an unknown kind
// fails.
bool DecompCompileText(int kind, std::string_view text, std::vector<uint8_t>* block, std::string* why) {
  DecompTables t;
  switch (kind) {
    case DECOMP_SEQUENCE: {
      if (!DecompParseSequence(text, &t, why)) return false;
      const size_t e = size_t(t.seq_bytes);
      // Two masks per entry byte: used[2j] for the high nibble and used[2j+1] for the low one,
      // with i % e giving the byte's place in its entry. Entries 0x35 and 0x15 at byte 0 set bits
      // 3 and 1 in used[0] and bit 5 in used[1].
      std::vector<uint16_t> used(2 * e, 0);
      for (size_t i = 0; i < t.sequence.size(); ++i) {
        const size_t p = 2 * (i % e);
        used[p] |= uint16_t(1u << (t.sequence[i] >> 4));
        used[p + 1] |= uint16_t(1u << (t.sequence[i] & 15));
      }
      Start(block, kind, uint32_t(t.seq_count), uint32_t(e));
      // The three extra ints go into the header's extra field after Start has zeroed it.
      for (int i = 0; i < 3; ++i) {
        const int32_t x = t.seq_extra[i];
        std::memcpy(block->data() + offsetof(DecompBlockHead, extra) + 4 * size_t(i), &x, 4);
      }
      // Masks first, then the entries: the order DecompBlocksSet reads them in.
      Put(block, used.data(), used.size());
      Put(block, t.sequence.data(), t.sequence.size());
      break;
    }
    case DECOMP_QMLT:
    case DECOMP_QRMS: {
      const bool rms = kind == DECOMP_QRMS;
      if (!(rms ? DecompParseQrms(text, &t, why) : DecompParseQmlt(text, &t, why))) return false;
      // The energy quantizer is stored as a block of one record in the MLT quantizers' format.
      if (rms) t.qmlt.assign(1, t.qrms);
      Start(block, kind, uint32_t(t.qmlt.size()), 0);
      for (const DecompQuant& q : t.qmlt) {
        const DecompQuantRec r = QuantRec(q);
        Put(block, &r);
      }
      break;
    }
    case DECOMP_HUFF_RMS:
    case DECOMP_HUFF_MLT: {
      std::vector<HuffTree> trees;
      if (!HuffParse(text, kind == DECOMP_HUFF_RMS, &trees, why)) return false;
      CompileTrees(kind, trees, block);
      break;
    }
    case DECOMP_NOISE:
      if (!DecompParseNoise(text, &t, why)) return false;
      // Raw reals, count of them, with size 0.
      Start(block, kind, uint32_t(t.noise.size()), 0);
      Put(block, t.noise.data(), t.noise.size());
      break;
    case DECOMP_QVEC1:
    case DECOMP_QVEC2: {
      // Checked against its own count here; against the quantizers when
      // the blocks are put together.
      DecompTokens tk(text);
      long n;
      // The count is read first and qmlt sized to it, so the parser fills that many entries. If
      // the count does not read as 0..DECOMP_MAX_QMLT, qmlt stays empty and the parse below
      // decides.
      if (tk.Int(0, DECOMP_MAX_QMLT, &n)) t.qmlt.assign(size_t(n), DecompQuant{});
      if (!(kind == DECOMP_QVEC1 ? DecompParseQvec1(text, &t, why) : DecompParseQvec2(text, &t, why)))
        return false;
      Start(block, kind, uint32_t(t.qmlt.size()), 0);
      for (const DecompQuant& q : t.qmlt) {
        // QVEC1 stores one int32 per quantizer, QVEC2 one DecompVecRec {per_vector, vectors}.
        if (kind == DECOMP_QVEC1) {
          const int32_t v = q.extra;
          Put(block, &v);
        } else {
          const DecompVecRec r{q.per_vector, q.vectors};
          Put(block, &r);
        }
      }
      break;
    }
    case DECOMP_QNF:
      if (!DecompParseQnf(text, &t, why)) return false;
      Start(block, kind, uint32_t(t.qnf.size()), 0);
      Put(block, t.qnf.data(), t.qnf.size());
      break;
    default:
      return Fail(why, "unknown table");
  }
  // Only a successful case reaches this line; a failed parse returns with block left as it was.
  Finish(block);
  return true;
}

// The header count is the length, and the body holds seven real tables of L/4 or L/2 entries
// followed by the bit-reversal table. The length is taken as a power of two of at least 8, as
// DecompInit and DecompBlocksSet require.
void DecompCompileTransform(int length, std::vector<uint8_t>* block) {
  const double pi = std::numbers::pi;
  const int m = length / 2, q = length / 4;
  const size_t qs = static_cast<size_t>(q);
  std::vector<double> t1(qs), t2(qs), rc(qs), rs(qs), wc(qs), ws(qs), window(static_cast<size_t>(m));
  std::vector<int32_t> rev(qs);
  for (int j = 0; j < q; ++j) {
    // Pre-twiddle angle pi(4j+1)/(2L), with a sign that alternates with j.
    double phi = pi * (4 * j + 1) / (2.0 * length);
    double s = j % 2 ? -1 : 1;
    t1[size_t(j)] = -s * std::sqrt(2.0) * (std::sin(phi) + std::cos(phi));
    t2[size_t(j)] = s * std::sqrt(2.0) * (std::sin(phi) - std::cos(phi));
    rc[size_t(j)] = std::cos(2 * pi * j / length);
    rs[size_t(j)] = std::sin(2 * pi * j / length);
    wc[size_t(j)] = std::cos(2 * pi * j / q);
    ws[size_t(j)] = std::sin(2 * pi * j / q);
  }
  // bitsq = log2 q. For q = 8, j = 1 (001) maps to 4 (100) and j = 3 (011) maps to 6 (110).
  int bitsq = 0;
  while ((1 << bitsq) < q) ++bitsq;
  for (int j = 0; j < q; ++j) {
    int r = 0;
    for (int b = 0; b < bitsq; ++b)
      if (j & (1 << b)) r |= 1 << (bitsq - 1 - b);
    rev[size_t(j)] = r;
  }
  for (int n = 0; n < m; ++n) window[size_t(n)] = std::sqrt(2.0) * std::sin((n + 0.5) * pi / length);
  Start(block, DECOMP_TRANSFORM, uint32_t(length), 0);
  // Six tables of q doubles, the window of L/2 doubles, then rev as int32: the order
  // DecompBlocksSet reads back.
  for (const auto* v : {&t1, &t2, &rc, &rs, &wc, &ws, &window}) Put(block, v->data(), v->size());
  Put(block, rev.data(), rev.size());
  Finish(block);
}

bool DecompBlocksSet(int kind, const uint8_t* block, size_t size, DecompBlocks* out, std::string* why) {
  if (kind < 0 || kind >= DECOMP_BLOCKS) return Fail(why, "unknown table");
  // Cleared first, so a failed replacement leaves the kind absent.
  out->have[kind] = false;
  DecompBlockHead h{};
  // The views made below read int32, uint16 and float straight from the bytes, hence the alignment
  // check.
  if (!block || size < kHead || reinterpret_cast<uintptr_t>(block) % alignof(uint32_t) != 0)
    return Fail(why, "no block");
  std::memcpy(&h, block, kHead);
  if (std::memcmp(h.magic, kMagic, sizeof h.magic) != 0 || h.kind != uint32_t(kind) || h.total != size)
    return Fail(why, "a damaged block");
  const uint8_t* body = block + kHead;
  // n is the header count and room the body's bytes. fits asks for an exact match, so trailing
  // bytes fail too.
  const uint64_t n = h.count, room = size - kHead;
  auto fits = [&](uint64_t bytes) { return bytes == room; };
  switch (kind) {
    case DECOMP_SEQUENCE: {
      // Two 2-byte masks per entry byte: size 4 gives 8 masks in 16 bytes, then n x 4 entry bytes.
      const uint64_t masks = 2 * uint64_t{h.size}, mask_bytes = 2 * masks;
      if (h.size < 1 || h.size > 0x7fff || n > 0x7fffffff || !fits(mask_bytes + n * h.size))
        return Fail(why, "a damaged sequence block");
      // The masks must say exactly which categories the entries put at each
      // band position: the decoder's start checks the tables of the
      // categories the masks name, and no others.
      const uint16_t* stored = reinterpret_cast<const uint16_t*>(body);
      const uint8_t* entries = body + mask_bytes;
      std::vector<uint16_t> used(size_t(masks), 0);
      for (const uint8_t* e = entries; e < entries + n * h.size; e += h.size)
        for (size_t j = 0; j < h.size; ++j) {
          used[2 * j] |= uint16_t(1u << (e[j] >> 4));
          used[2 * j + 1] |= uint16_t(1u << (e[j] & 15));
        }
      for (size_t p = 0; p < used.size(); ++p) {
        if (used[p] == stored[p]) continue;
        const unsigned lacked = used[p] & ~unsigned{stored[p]};
        // Names the lowest category that differs: one an entry uses but the mask lacks, else one
        // the mask names that no entry uses.
        const int g = std::countr_zero(lacked ? lacked : unsigned{stored[p]} & ~unsigned{used[p]});
        *why = "a damaged sequence block: the masks of band position " + std::to_string(p) +
               (lacked ? " lack category " : " name category ") + std::to_string(g) +
               (lacked ? ", which an entry puts there" : ", which no entry puts there");
        return false;
      }
      out->seq_count = int32_t(n);
      out->seq_bytes = int32_t(h.size);
      std::memcpy(out->seq_extra, h.extra, sizeof out->seq_extra);
      out->seq_used = {reinterpret_cast<const uint16_t*>(body), size_t(masks)};
      out->sequence = body + mask_bytes;
      break;
    }
    case DECOMP_QMLT:
    case DECOMP_QRMS: {
      const bool rms = kind == DECOMP_QRMS;
      // The energy block must hold exactly one record; the MLT block holds 1 to DECOMP_MAX_QMLT.
      if ((rms ? n != 1 : n < 1 || n > DECOMP_MAX_QMLT) || !fits(n * sizeof(DecompQuantRec)))
        return Fail(why, "a damaged quantizer block");
      for (uint64_t g = 0; g < n; ++g)
        if (!QuantValid(body + g * sizeof(DecompQuantRec))) return Fail(why, "a damaged quantizer");
      if (rms) {
        out->qrms.count = QuantCount(body);
        out->qrms.centroids = QuantCentroids(body);
      } else {
        out->qmlt = body;
        out->nb_qmlt = uint32_t(n);
      }
      break;
    }
    case DECOMP_HUFF_RMS:
    case DECOMP_HUFF_MLT: {
      if (n < 1 || n > 256 || !fits(n * sizeof(DecompTreeRec) + uint64_t{h.size} * sizeof(HuffNode)))
        return Fail(why, "a damaged Huffman block");
      std::span<const DecompTreeRec> trees(reinterpret_cast<const DecompTreeRec*>(body), size_t(n));
      std::span<const HuffNode> nodes(reinterpret_cast<const HuffNode*>(body + n * sizeof(DecompTreeRec)), h.size);
      // Comparing first and then nodes against h.size - first keeps each tree's range inside the
      // node array without adding two values that could overflow.
      for (const DecompTreeRec& t : trees)
        if (t.first > h.size || t.nodes > h.size - t.first || !HuffNodesValid(nodes.subspan(t.first, t.nodes)))
          return Fail(why, "a damaged Huffman tree");
      // A leaf gives an energy step (-32768..32767) or a symbol index
      // (0..59999), as the table texts bound them: never one of the
      // decoder's two markers, and energy steps that cannot overflow a sum.
      const bool rms = kind == DECOMP_HUFF_RMS;
      // A node whose two children are both negative is a leaf.
      for (const HuffNode& x : nodes)
        if (x.one < 0 && x.zero < 0 && (rms ? x.value < -32768 || x.value > 32767 : x.value < 0 || x.value >= 60000))
          return Fail(why, rms ? "a damaged Huffman tree: an energy step out of range"
                               : "a damaged Huffman tree: a symbol out of range");
      // Slot 0 holds the energy trees and slot 1 the MLT trees, as Tree(true/false, ...) expects.
      const int which = kind == DECOMP_HUFF_RMS ? 0 : 1;
      out->trees[which] = trees;
      out->nodes[which] = nodes;
      break;
    }
    case DECOMP_NOISE: {
      // Up to 64 levels of 8 bytes each.
      if (n > 64 || !fits(n * 8)) return Fail(why, "a damaged noise block");
      const DecompReals r(body, size_t(n));
      for (size_t i = 0; i < r.size(); ++i)
        if (!std::isfinite(r[i])) return Fail(why, "a damaged noise level");
      out->noise = r;
      break;
    }
    case DECOMP_QVEC1:
    case DECOMP_QVEC2:
      // Only the size is checked here; the counts are not compared with the quantizers.
      if (n > DECOMP_MAX_QMLT || !fits(n * (kind == DECOMP_QVEC1 ? 4 : sizeof(DecompVecRec))))
        return Fail(why, "a damaged vector block");
      if (kind == DECOMP_QVEC1)
        out->qvec1 = {reinterpret_cast<const int32_t*>(body), size_t(n)};
      else
        out->qvec2 = {reinterpret_cast<const DecompVecRec*>(body), size_t(n)};
      break;
    case DECOMP_QNF:
      if (n > 0x7fffffff || !fits(n * 4)) return Fail(why, "a damaged QNF block");
      out->qnf = {reinterpret_cast<const float*>(body), size_t(n)};
      break;
    case DECOMP_TRANSFORM: {
      // The count is L. The body is 6 x L/4 doubles, the window's L/2 doubles and L/4 int32: for L
      // = 16, 192 + 64 + 16 = 272 bytes.
      const uint64_t q = n / 4;
      if (!DecompMltLengthValid(static_cast<long long>(n)) || !fits(q * 6 * 8 + n / 2 * 8 + q * 4))
        return Fail(why, "a damaged transform block");
      DecompTransform& t = out->transform;
      const uint8_t* p = body;
      for (DecompReals* r : {&t.t1, &t.t2, &t.rc, &t.rs, &t.wc, &t.ws}) {
        *r = DecompReals(p, size_t(q));
        p += q * 8;
      }
      t.window = DecompReals(p, size_t(n / 2));
      p += n / 2 * 8;
      t.rev = {reinterpret_cast<const int32_t*>(p), size_t(q)};
      for (int32_t r : t.rev)
        if (r < 0 || uint64_t(r) >= q) {
          // The half-set views are cleared so that no partial transform remains; length is set
          // only once every entry passes, and InitTables compares it with L.
          t = DecompTransform{};
          return Fail(why, "a damaged transform block");
        }
      t.length = int(n);
      break;
    }
  }
  // have and the cleared reason are set only on success.
  out->have[kind] = true;
  why->clear();
  return true;
}

// The block lives in own[kind], where the views point. Compiling the same kind again replaces the
// block and resets its views.
bool DecompBlocksCompile(int kind, std::string_view text, DecompBlocks* out, std::string* why) {
  std::vector<uint8_t>& own = out->own[kind];
  if (!DecompCompileText(kind, text, &own, why)) return false;
  return DecompBlocksSet(kind, own.data(), own.size(), out, why);
}

// arg points at the table kind as an int. Unreadable text, text of 0x7fffffff bytes or more, and
// text that fails to compile each give a report and 0; otherwise the result is
// SycStadStoreBlock's.
int DecompLoadBlock(void* arg, SycStadFile* rec, void*) {
  std::string text;
  if (!SycReadFileText(rec->name, &text) || text.size() >= 0x7fffffffu) {
    SYC_REPORT(2, nullptr, "%s: cannot be read\n", rec->name);
    return 0;
  }
  std::vector<uint8_t> block;
  std::string why;
  if (!DecompCompileText(*static_cast<const int*>(arg), text, &block, &why)) {
    SYC_REPORT(2, nullptr, "%s: %s\n", rec->name, why.c_str());
    return 0;
  }
  return SycStadStoreBlock(block, rec);
}

// arg points at the transform length as an int.
int DecompLoadTransform(void* arg, SycStadFile* rec, void*) {
  std::vector<uint8_t> block;
  DecompCompileTransform(*static_cast<const int*>(arg), &block);
  return SycStadStoreBlock(block, rec);
}

const uint8_t* DecompBlockOf(const SycStadFile* rec, uint32_t* size) {
  // The header size and the offset of total are passed so the store can find the block's size.
  return SycStadBlock(rec, kHead, offsetof(DecompBlockHead, total), size);
}

// Names a transform block by its length: 512 gives "Tables MLT 512".
std::string DecompTransformKey(int length) { return "Tables MLT " + std::to_string(length); }

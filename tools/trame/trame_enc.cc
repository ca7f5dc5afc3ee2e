/*
 * Turns diphone signals into fixed-size frames plus the text tables a decoder needs to play them
 * back. Encode cuts each signal into half-overlapping 512-sample windows and runs ForwardMlt on
 * each, keeping the first 224 of 256 coefficients in 14 bands of 16. It then trains a 32-level
 * energy scale, per-category magnitude quantizers and Huffman codes on those same frames. The
 * order matters: each table is parsed back into Encoder::tb before the steps that read it. Choose
 * then picks each band's category within the frame's bit budget, and the frames are packed bit by
 * bit.
 */
#include "trame/trame_enc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <queue>

#include "modules/decomp/decoder.h"

namespace trame {

// DescriptorText writes one file name per suffix, in this order.
const char* const kTableSuffix[9] = {"qmlt", "qnf", "qrms", "hmlt", "hrms",
                                     "qvec1", "qvec2", "noise", "seq"};

namespace {

constexpr int kRmsLevels = 32;
constexpr int kRmsMaxLength = 16;  // 14 energies stay below 256 bits
// Coefficient codes may be longer than energy codes; HuffmanLengths flattens counts until both
// limits hold.
constexpr int kMltMaxLength = 20;

// Centroids per coefficient, coefficients per vector, vectors per band and
// the first step (relative to the band's amplitude) of each category.
struct Category {
  int count, per_vector, vectors;
  double step;
};
// Each category's step is √2 times the previous one. Categories 0 to 3 code a band as 8 vectors of
// 2 coefficients, and 4 to 6 as 4 vectors of 4, so every band covers its 16 coefficients. Category
// 7 is not listed: BandBits and Encode send nothing for it.
constexpr Category kCats[7] = {{14, 2, 8, 0.3536}, {10, 2, 8, 0.5}, {7, 2, 8, 0.7071},
                               {5, 2, 8, 1.0},     {4, 4, 4, 1.4142}, {3, 4, 4, 2.0},
                               {2, 4, 4, 2.8284}};

struct MltTables {
  std::vector<double> window;   // L
  std::vector<double> cosines;  // M x M
  // The window is a sine of length L. The M×M cosine table holds the DCT-IV kernel, indexed
  // [k][n].
  MltTables() : window(kLength), cosines(size_t(kHalf) * kHalf) {
    const double pi = std::numbers::pi;
    for (int n = 0; n < kLength; ++n) window[size_t(n)] = std::sin((n + 0.5) * pi / kLength);
    for (int k = 0; k < kHalf; ++k)
      for (int n = 0; n < kHalf; ++n)
        cosines[size_t(k) * kHalf + size_t(n)] = std::cos(pi / kHalf * (n + 0.5) * (k + 0.5));
  }
};

// Nine significant digits keep the text tables close to the doubles the encoder itself used.
std::string Num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.9g", v);
  return b;
}

// Index of r among the thresholds.
int Quantize(double r, const double* thresholds, int count) {
  int t = 0;
  while (t + 1 < count && r >= thresholds[t]) ++t;
  return t;
}

// The kept MLT coefficients and each band's energy level index.
struct Frame {
  float x[kCoded];
  int energy[kBands];
};

// tb is filled by parsing the same text written to the table files, so the encoder quantizes with
// exactly the values the decoder reads. The length and code tables are indexed [tree][symbol].
struct Encoder {
  DecompTables tb;  // the tables as the decoder reads them
  std::vector<std::vector<int>> mlt_len, rms_len;
  std::vector<std::vector<uint32_t>> mlt_code, rms_code;

  // Valid only after DecompParseQrms has filled tb.qrms.
  double Amp(int e) const { return tb.qrms.centroids[e]; }

  // Digits of one vector of band b at category g, starting at coefficient k.
  void Digits(const Frame& f, int g, int k, int* digits) const {
    const DecompQuant& q = tb.qmlt[size_t(g)];
    const double a = Amp(f.energy[k / kWidth]);
    for (int i = 0; i < q.per_vector; ++i)
      digits[i] = Quantize(std::fabs(f.x[k + i]) / a, q.thresholds, q.count);
  }
  // Mixed-radix packing of a vector's digits. With 14 levels and 2 digits, {3, 5} gives 3·14+5 =
  // 47.
  int Symbol(int g, const int* digits) const {
    int s = 0;
    for (int i = 0; i < tb.qmlt[size_t(g)].per_vector; ++i) s = s * tb.qmlt[size_t(g)].count + digits[i];
    return s;
  }
  // Bits of band b at category g; with counts, adds the symbols to them.
  int BandBits(const Frame& f, int b, int g, std::vector<std::vector<double>>* counts) const {
    if (g == 7) return 0;
    const DecompQuant& q = tb.qmlt[size_t(g)];
    int bits = 0, digits[16];
    for (int v = 0; v < q.vectors; ++v) {
      int k = b * kWidth + v * q.per_vector;
      Digits(f, g, k, digits);
      int s = Symbol(g, digits);
      if (counts) (*counts)[size_t(g)][size_t(s)] += 1;
      bits += mlt_len.empty() ? 0 : mlt_len[size_t(g)][size_t(s)];
      for (int i = 0; i < q.per_vector; ++i) bits += digits[i] != 0;
    }
    return bits;
  }
  // Band 0 codes its level directly; later bands code the difference from the previous band,
  // offset by 31, so -31..31 maps to 0..62.
  int EnergyBits(const Frame& f) const {
    int bits = rms_len[0][size_t(f.energy[0])];
    for (int b = 1; b < kBands; ++b) bits += rms_len[size_t(b)][size_t(f.energy[b] - f.energy[b - 1] + kRmsLevels - 1)];
    return bits;
  }
  // Categories within the frame's bits: a common offset first, then finer
  // categories for the loudest bands while bits remain.
  void Choose(const Frame& f, int* cats) const {
    int cost[kBands][8];
    double db[kBands];
    for (int b = 0; b < kBands; ++b) {
      db[b] = 20 * std::log10(Amp(f.energy[b]));
      for (int g = 0; g < 8; ++g) cost[b][g] = BandBits(f, b, g, nullptr);
    }
    // Bits left for coefficients once the energies are paid for.
    const int budget = DECOMP_FRAME_BITS - EnergyBits(f);
    // At lo every band sits 6 dB or more above theta, so every band gets category 0. At hi every
    // band is 60 dB below theta, so every band gets 7 and costs nothing.
    double lo = *std::min_element(db, db + kBands) - 6, hi = *std::max_element(db, db + kBands) + 60;
    int total = 0;
    for (double theta = lo; theta <= hi; theta += 1) {
      total = 0;
      for (int b = 0; b < kBands; ++b) {
        // Each 6 dB a band lies below theta coarsens it by one category. With theta=40, db=52
        // gives category 0 and db=10 gives category 5.
        cats[b] = std::clamp(int(std::floor((theta - db[b]) / 6)), 0, 7);
        total += cost[b][cats[b]];
      }
      // Theta climbs from lo, so the first theta that fits gives the finest common setting.
      if (total <= budget) break;
    }
    // Reached only when even all-7 does not fit, that is when the energies alone exceed the
    // budget.
    if (total > budget) {
      for (int b = 0; b < kBands; ++b) cats[b] = 7;
      total = 0;
    }
    int order[kBands];
    for (int b = 0; b < kBands; ++b) order[b] = b;
    std::sort(order, order + kBands, [&](int a, int b) { return db[a] > db[b]; });
    // Greedy refinement: lower the category of the loudest band that still fits by one step, then
    // restart from the loudest. The loop ends when no band can be lowered.
    for (bool again = true; again;) {
      again = false;
      for (int b : order) {
        if (cats[b] == 0) continue;
        int extra = cost[b][cats[b] - 1] - cost[b][cats[b]];
        if (total + extra <= budget) {
          total += extra;
          --cats[b];
          again = true;
          break;
        }
      }
    }
  }
};

// Writes bits most significant first. Bit position p sets byte p/8 with mask 0x80>>(p%8), so p=10
// sets 0x20 in byte 1. Only 1 bits are ORed in, so the buffer must start zeroed.
void PutBits(std::vector<uint8_t>* frame, int* pos, uint32_t code, int length) {
  for (int i = length - 1; i >= 0; --i, ++*pos)
    if ((code >> i) & 1) (*frame)[size_t(*pos / 8)] |= uint8_t(0x80 >> (*pos % 8));
}

// A Huffman file: per tree n, the lengths, the code values and, for the
// energy trees, the symbol values (tree 0 absolute, the others differences).
std::string HuffText(const std::vector<std::vector<int>>& lens, const std::vector<std::vector<uint32_t>>& codes,
                     bool energies) {
  // Layout: the tree count, then per tree its symbol count, its lengths and its codes.
  std::string t = std::to_string(lens.size()) + "\n";
  for (size_t k = 0; k < lens.size(); ++k) {
    t += std::to_string(lens[k].size()) + "\n";
    for (int l : lens[k]) t += std::to_string(l) + " ";
    t += "\n";
    for (uint32_t c : codes[k]) t += std::to_string(c) + " ";
    t += "\n";
    if (energies) {
      // In trees 1 and up, symbol s stands for the difference s-31.
      const int base = k == 0 ? 0 : kRmsLevels - 1;
      for (size_t s = 0; s < lens[k].size(); ++s) t += std::to_string(int(s) - base) + " ";
      t += "\n";
    }
  }
  return t;
}

}  // namespace

// Windows the 512 samples, folds them to 256 values and applies a direct O(M²) DCT-IV. The static
// tables are built on the first call.
void ForwardMlt(const float* seg, double* x) {
  static const MltTables t;
  double z[kLength], u[kHalf];
  for (int n = 0; n < kLength; ++n) z[n] = t.window[size_t(n)] * seg[n];
  const int h = kHalf / 2, m = kHalf;
  // Folding with h = M/2: the first half combines the window's third and fourth quarters with
  // their signs flipped, and the second half takes the first quarter minus the reversed second
  // quarter.
  for (int n = 0; n < h; ++n) u[n] = -z[3 * h - 1 - n] - z[3 * h + n];
  for (int n = h; n < m; ++n) u[n] = z[n - h] - z[3 * h - 1 - n];
  // Gives unit gain together with the decoder's inverse, as the kal2trame test checks.
  const double beta = 1 / (std::sqrt(2.0) * m);
  for (int k = 0; k < m; ++k) {
    const double* c = &t.cosines[size_t(k) * m];
    double s = 0;
    for (int n = 0; n < m; ++n) s += u[n] * c[n];
    x[k] = beta * s;
  }
}

// Builds the Huffman tree with a min-heap; ties on weight go to the lower node index. Each
// symbol's length is its depth, counted through the parent links. A single symbol gets length 0,
// and an empty list gives an empty result.
std::vector<int> HuffmanLengths(const std::vector<double>& counts_in, int max_length) {
  std::vector<double> counts = counts_in;
  const size_t n = counts.size();
  if (n == 1) return {0};
  for (;;) {
    // Nodes: leaves 0..n-1, then inner nodes; parent links give depths.
    std::vector<int> parent(2 * n, -1);
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
    for (size_t i = 0; i < n; ++i) q.push({counts[i], int(i)});
    int next = int(n);
    while (q.size() > 1) {
      auto a = q.top();
      q.pop();
      auto b = q.top();
      q.pop();
      parent[size_t(a.second)] = parent[size_t(b.second)] = next;
      q.push({a.first + b.first, next++});
    }
    std::vector<int> len(n);
    int longest = 0;
    for (size_t i = 0; i < n; ++i) {
      int d = 0;
      for (int p = parent[i]; p >= 0; p = parent[size_t(p)]) ++d;
      len[i] = d;
      longest = std::max(longest, d);
    }
    if (longest <= max_length) return len;
    // Halving while keeping counts at 1 or more, as 1000 → 501 → 251 …, pulls counts toward equal.
    // Equal counts give a balanced tree, so the loop ends once max_length can hold all symbols.
    for (double& c : counts) c = std::floor(c / 2) + 1;  // flatten and retry
  }
}

// Canonical assignment: a stable sort by length (ties by index), then add one and shift by the
// length increase. Lengths {2,1,3,3} give symbol 1 → 0, symbol 0 → 10, symbol 2 → 110, symbol 3 →
// 111.
std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lengths) {
  std::vector<size_t> order(lengths.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lengths[a] < lengths[b]; });
  std::vector<uint32_t> codes(lengths.size(), 0);
  uint32_t code = 0;
  int prev = lengths.empty() ? 0 : lengths[order[0]];
  for (size_t i = 0; i < order.size(); ++i) {
    int l = lengths[order[i]];
    if (i > 0) code = (code + 1) << (l - prev);
    codes[order[i]] = code;
    prev = l;
  }
  return codes;
}

Coded Encode(const std::vector<Signal>& signals) {
  Coded out;
  std::vector<Frame> frames;
  for (const Signal& s : signals) {
    out.first_frame.push_back(int32_t(frames.size()));
    // For last=744: (744+256)/256 + 2 = 5 frames. Frame j starts at sample (j-1)·256, so frame 0
    // is the zero lead-in; samples outside the signal read as 0.
    const int count = (s.last + kHalf) / kHalf + 2;
    for (int j = 0; j < count; ++j) {
      float seg[kLength];
      const long p = long(j - 1) * kHalf;
      for (int n = 0; n < kLength; ++n) {
        long i = p + n;
        seg[n] = i >= 0 && i < long(s.samples.size()) ? s.samples[size_t(i)] : 0.0f;
      }
      double x[kHalf];
      ForwardMlt(seg, x);
      Frame f{};
      // Only the first kCoded coefficients are kept; the top 32 are dropped.
      for (int k = 0; k < kCoded; ++k) f.x[k] = float(x[k]);
      frames.push_back(f);
    }
  }

  // Energy quantizer: 32 levels over the voice's band amplitudes.
  std::vector<double> dbs;
  std::vector<double> band_db(frames.size() * kBands);
  for (size_t i = 0; i < frames.size(); ++i)
    for (int b = 0; b < kBands; ++b) {
      double e = 0;
      for (int k = 0; k < kWidth; ++k) e += double(frames[i].x[b * kWidth + k]) * frames[i].x[b * kWidth + k];
      // Band power in dB as a mean square. Silent bands get -200 and stay out of the level
      // training.
      double db = e > 0 ? 10 * std::log10(e / kWidth) : -200;
      band_db[i * kBands + size_t(b)] = db;
      if (db > -200) dbs.push_back(db);
    }
  std::sort(dbs.begin(), dbs.end());
  // lo sits at the 1st percentile so rare very quiet bands do not stretch the scale. The step is
  // at least 1 dB; lo=0 and hi=62 give 2 dB.
  const double lo = dbs.empty() ? -20 : dbs[dbs.size() / 100];
  const double hi = dbs.empty() ? 60 : dbs.back();
  const double step = std::max(1.0, (hi - lo) / (kRmsLevels - 1));
  // qrms text: the level count, the 32 centroids, then the 31 midpoint thresholds.
  out.qrms = std::to_string(kRmsLevels) + "\n";
  for (int i = 0; i < kRmsLevels; ++i) out.qrms += Num(lo + i * step) + " ";
  out.qrms += "\n";
  for (int i = 0; i + 1 < kRmsLevels; ++i) out.qrms += Num(lo + (i + 0.5) * step) + " ";
  out.qrms += "\n";

  Encoder enc;
  std::string why;
  DecompParseQrms(out.qrms, &enc.tb, &why);
  for (size_t i = 0; i < frames.size(); ++i)
    for (int b = 0; b < kBands; ++b)
      frames[i].energy[b] = std::clamp(int(std::lround((band_db[i * kBands + size_t(b)] - lo) / step)), 0, kRmsLevels - 1);

  // Coefficient quantizers: two Lloyd steps on the magnitudes relative to
  // the band amplitude, centroid 0 kept at 0.
  std::vector<float> r;
  // Every coefficient's magnitude as a ratio to its band's quantized amplitude; the Lloyd steps
  // below train on these.
  for (const Frame& f : frames)
    for (int k = 0; k < kCoded; ++k) r.push_back(float(std::fabs(f.x[k]) / enc.Amp(f.energy[k / kWidth])));
  out.qmlt = "7\n";
  std::vector<double> noise(kCategories, 0.0);
  for (int g = 0; g < 7; ++g) {
    const int c = kCats[g].count;
    std::vector<double> th(static_cast<size_t>(c - 1)), cent(static_cast<size_t>(c));
    for (int t = 0; t < c; ++t) cent[size_t(t)] = t * kCats[g].step;
    // Three rounds: set thresholds at centroid midpoints, then move the centroids to their cell
    // means (index 0 excluded). The third round only sets thresholds, so they match the final
    // centroids.
    for (int it = 0; it < 3; ++it) {
      for (int t = 0; t + 1 < c; ++t) th[size_t(t)] = (cent[size_t(t)] + cent[size_t(t + 1)]) / 2;
      if (it == 2) break;
      std::vector<double> sum(static_cast<size_t>(c), 0.0), n(static_cast<size_t>(c), 0.0);
      for (float v : r) {
        int t = Quantize(v, th.data(), c);
        sum[size_t(t)] += v;
        n[size_t(t)] += 1;
      }
      for (int t = 1; t < c; ++t)
        if (n[size_t(t)] > 0) cent[size_t(t)] = sum[size_t(t)] / n[size_t(t)];
    }
    // Categories 5 and 6 record the RMS ratio of the values falling in their zero cell. noise[7]
    // below is the RMS of every ratio, and categories 0 to 4 stay 0.
    if (g >= 5) {
      double e = 0, n = 0;
      for (float v : r)
        if (Quantize(v, th.data(), c) == 0) e += double(v) * v, n += 1;
      noise[size_t(g)] = n > 0 ? std::sqrt(e / n) : 0;
    }
    out.qmlt += std::to_string(c) + "\n";
    for (double v : cent) out.qmlt += Num(v) + " ";
    out.qmlt += "\n";
    for (double v : th) out.qmlt += Num(v) + " ";
    out.qmlt += "\n";
  }
  {
    double e = 0;
    for (float v : r) e += double(v) * v;
    noise[7] = r.empty() ? 0 : std::sqrt(e / double(r.size()));
  }
  out.noise = "8\n";
  for (double v : noise) out.noise += Num(v) + " ";
  out.noise += "\n";
  out.qvec1 = "7\n0 0 0 0 0 0 0\n";
  out.qvec2 = "7\n";
  for (const Category& c : kCats) out.qvec2 += std::to_string(c.per_vector) + " " + std::to_string(c.vectors) + "\n";
  out.qnf = "0\n";
  DecompParseQmlt(out.qmlt, &enc.tb, &why);
  DecompParseQvec2(out.qvec2, &enc.tb, &why);

  // Energy codes.
  std::vector<std::vector<double>> rms_counts(kBands);
  // Every count starts at 1, so every level and difference gets a code even if unseen.
  rms_counts[0].assign(kRmsLevels, 1);
  for (int b = 1; b < kBands; ++b) rms_counts[size_t(b)].assign(2 * kRmsLevels - 1, 1);
  for (const Frame& f : frames) {
    rms_counts[0][size_t(f.energy[0])] += 1;
    for (int b = 1; b < kBands; ++b) rms_counts[size_t(b)][size_t(f.energy[b] - f.energy[b - 1] + kRmsLevels - 1)] += 1;
  }
  for (auto& c : rms_counts) {
    enc.rms_len.push_back(HuffmanLengths(c, kRmsMaxLength));
    enc.rms_code.push_back(CanonicalCodes(enc.rms_len.back()));
  }

  // Coefficient codes: first from every band at every category, then
  // twice from the categories the frames get.
  auto mlt_counts = [&]() {
    std::vector<std::vector<double>> counts(7);
    // One symbol per digit combination, count^per_vector: 14² = 196 for category 0, 2⁴ = 16 for
    // category 6. The +0.5 guards pow's rounding.
    for (int g = 0; g < 7; ++g) counts[size_t(g)].assign(size_t(std::pow(kCats[g].count, kCats[g].per_vector) + 0.5), 1);
    return counts;
  };
  auto train = [&](const std::vector<std::vector<double>>& counts) {
    enc.mlt_len.clear();
    enc.mlt_code.clear();
    for (const auto& c : counts) {
      enc.mlt_len.push_back(HuffmanLengths(c, kMltMaxLength));
      enc.mlt_code.push_back(CanonicalCodes(enc.mlt_len.back()));
    }
  };
  {
    // Choose needs coefficient code lengths, so the first codes count every band at every
    // category. The two passes below then recount from the categories Choose picks and retrain.
    auto counts = mlt_counts();
    for (const Frame& f : frames)
      for (int b = 0; b < kBands; ++b)
        for (int g = 0; g < 7; ++g) enc.BandBits(f, b, g, &counts);
    train(counts);
  }
  std::vector<int> cats(frames.size() * kBands);
  for (int pass = 0; pass < 2; ++pass) {
    auto counts = mlt_counts();
    for (size_t i = 0; i < frames.size(); ++i) {
      enc.Choose(frames[i], &cats[i * kBands]);
      for (int b = 0; b < kBands; ++b) enc.BandBits(frames[i], b, cats[i * kBands + size_t(b)], &counts);
    }
    train(counts);
  }

  // The frames and their sequence entries.
  out.seq = std::to_string(frames.size()) + " " + std::to_string(kBands / 2) + " 0 0 0\n";
  out.frames.assign(frames.size() * DECOMP_FRAME_BYTES, 0);
  double bits_total = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    int* c = &cats[i * kBands];
    // Chosen again with the final codes, so the packed bits and the sequence entries match the
    // written tables.
    enc.Choose(f, c);
    std::vector<uint8_t> bytes(DECOMP_FRAME_BYTES, 0);
    int pos = 0;
    // Frame layout: band 0's energy code, the difference codes, then per coded band each vector's
    // code followed by one sign bit (1 = negative) per nonzero digit.
    PutBits(&bytes, &pos, enc.rms_code[0][size_t(f.energy[0])], enc.rms_len[0][size_t(f.energy[0])]);
    for (int b = 1; b < kBands; ++b) {
      size_t s = size_t(f.energy[b] - f.energy[b - 1] + kRmsLevels - 1);
      PutBits(&bytes, &pos, enc.rms_code[size_t(b)][s], enc.rms_len[size_t(b)][s]);
    }
    for (int b = 0; b < kBands; ++b) {
      const int g = c[b];
      if (g == 7) continue;
      const DecompQuant& q = enc.tb.qmlt[size_t(g)];
      for (int v = 0; v < q.vectors; ++v) {
        int k = b * kWidth + v * q.per_vector, digits[16];
        enc.Digits(f, g, k, digits);
        int s = enc.Symbol(g, digits);
        PutBits(&bytes, &pos, enc.mlt_code[size_t(g)][size_t(s)], enc.mlt_len[size_t(g)][size_t(s)]);
        for (int d = 0; d < q.per_vector; ++d)
          if (digits[d]) PutBits(&bytes, &pos, f.x[k + d] < 0 ? 1 : 0, 1);
      }
    }
    bits_total += pos;
    std::copy(bytes.begin(), bytes.end(), out.frames.begin() + long(i) * DECOMP_FRAME_BYTES);
    // Two categories per entry, band b in the high nibble: 3 and 7 give 55.
    for (int b = 0; b < kBands; b += 2) out.seq += std::to_string(c[b] << 4 | c[b + 1]) + (b + 2 < kBands ? " " : "\n");
  }
  // Mean bits actually written per frame, at most the frame budget.
  out.bits_used = frames.empty() ? 0 : bits_total / double(frames.size());
  out.hrms = HuffText(enc.rms_len, enc.rms_code, true);
  out.hmlt = HuffText(enc.mlt_len, enc.mlt_code, false);
  return out;
}

std::string DescriptorText(const std::string& base) {
  std::string t;
  for (const char* s : kTableSuffix) t += base + "_" + s + ".txt\n";
  // K = 14 x 16000 / 1000 = 224, L = 32 x 16000 / 1000 = 512, 14 bands of 16.
  t += "14 16000 16000 32 0 0 0 0 14 16\n";
  return t;
}

}  // namespace trame

/*
 * Decodes 32-byte frames into 16-bit samples. DecompInit checks a dictionary's compiled blocks
 * against its descriptor and sizes the work buffers of its DecompState. DecodeFrames then passes
 * each frame through DecodeCoefficients (bit unpacking, Huffman-coded band energies, vector digits
 * and signs per category, then centroid or noise scaling) and InverseMlt (pre-twiddle, FFT of L/4
 * points, post-twiddle, window and overlap). The overlap memory, the FFT work arrays and the noise
 * seed live in g_mlt and g_noise for the whole process, so successive frames and successive calls
 * carry on one signal. DecompFetchDiphone sizes a request in whole frames around a diphone and
 * trims its head.
 */
#include "modules/decomp/decoder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <numbers>

#include "kernel/trace.h"

namespace {

// The overlap memory and the work of the inverse transform, once for the
// process; the tables are each dictionary's.
struct Transform {
  // The L that the overlap and work arrays were sized for; DecodeFrames resets them when a state
  // of another L decodes.
  int length = 0;               // L
  // Holds the imaginary outputs of the previous frame's post-twiddle, one per FFT point; the next
  // frame mixes them into its samples.
  std::vector<double> overlap;  // o(j), L / 4
  std::vector<double> re, im;   // FFT work
};

// Shared by every DecompState, so two dictionaries decoded in turn also share one overlap memory.
Transform g_mlt;
// Seed of the linear congruential noise generator; it starts at zero.
uint32_t g_noise = 0;

// In-place complex FFT of L / 4 points: bit reversal, radix-2 butterflies
// with the twiddles cos and -sin of 2 pi j / (L / 4), no scaling.
void Fft(const DecompTransform& t) {
  // q is a power of two, because InitTables accepts only such an L of at least 8, so q is at least
  // 2. rev, from the transform block, first puts the inputs in bit-reversed order.
  const int q = t.length / 4;
  std::vector<double>& re = g_mlt.re;
  std::vector<double>& im = g_mlt.im;
  for (int j = 0; j < q; ++j) {
    int r = t.rev[size_t(j)];
    if (r > j) {
      std::swap(re[size_t(j)], re[size_t(r)]);
      std::swap(im[size_t(j)], im[size_t(r)]);
    }
  }
  // Each pass merges blocks of `half` points into blocks of 2 x half. step spaces the twiddle
  // index so that k x step walks the q-point tables; for q = 8 the passes use step 4, 2 and 1.
  for (int half = 1; half < q; half *= 2) {
    const int step = q / (2 * half);
    for (int start = 0; start < q; start += 2 * half) {
      for (int k = 0; k < half; ++k) {
        const size_t a = size_t(start + k), b = a + size_t(half);
        const double c = t.wc[size_t(k * step)], s = -t.ws[size_t(k * step)];
        const double br = re[b] * c - im[b] * s, bi = re[b] * s + im[b] * c;
        re[b] = re[a] - br;
        im[b] = im[a] - bi;
        re[a] += br;
        im[a] += bi;
      }
    }
  }
}

// The inverse MLT of one frame's M coefficients into M samples.
void InverseMlt(const DecompTransform& t, const double* x, int16_t* out) {
  // m = L/2 coefficients in and samples out; q = L/4 complex points.
  const int m = t.length / 2, q = t.length / 4;
  // Folds m reals into q complex values: each even coefficient x[2j] is paired with the mirrored
  // x[m-1-2j], then rotated by t1 and t2. For m = 8, j = 0 pairs x[0] with x[7], and j = 3 pairs
  // x[6] with x[1].
  for (int j = 0; j < q; ++j) {
    const double d = x[2 * j], c = x[m - 1 - 2 * j];
    const double t1 = t.t1[size_t(j)], t2 = t.t2[size_t(j)];
    g_mlt.re[size_t(j)] = -c * t1 - d * t2;
    g_mlt.im[size_t(j)] = d * t1 - c * t2;
  }
  Fft(t);
  for (int j = 0; j < q; ++j) {
    const double a = g_mlt.re[size_t(j)], b = g_mlt.im[size_t(j)];
    // Post-twiddle by the angle 2 pi j / L.
    const double cr = t.rc[size_t(j)], sr = t.rs[size_t(j)];
    const double r = a * cr + b * sr, im = b * cr - a * sr;
    // The real part goes out at once, windowed against the saved overlap. The imaginary part is
    // kept for the next frame. Each j writes samples 2j and m-1-2j, so q iterations fill all m.
    const double v_lo = t.window[size_t(2 * j)], v_hi = t.window[size_t(m - 1 - 2 * j)];
    const double o = g_mlt.overlap[size_t(j)];
    out[2 * j] = DecompRound(v_hi * o + v_lo * r);
    out[m - 1 - 2 * j] = DecompRound(v_lo * o - v_hi * r);
    g_mlt.overlap[size_t(j)] = im;
  }
}

// Reports a frame that cannot be decoded.
void Refuse(DecompState* st, int32_t seq, const char* why) {
  // The count is per DecompState and grows across calls.
  ++st->frames_refused;
  SYC_REPORT(2, nullptr, "Trame %ld (sequence %d) indecodable: %s; remplacee par des coefficients nuls.\n",
             st->frames_refused, seq, why);
}

// Decodes one frame's coefficients into st->coef; false with a reason on
// a frame the tables cannot decode.
bool DecodeCoefficients(DecompState* st, const uint8_t* frame, int32_t seq, const char** why) {
  const DecompBlocks& tb = st->tables;
  // Checked before the sequence table is indexed at seq.
  if (seq < 0 || seq >= tb.seq_count) {
    *why = "index de sequence hors de la table";
    return false;
  }
  // Bits are taken most significant first: bit i is bit 7 - i%8 of byte i/8, so bit 9 is the 0x40
  // bit of byte 1.
  for (int i = 0; i < DECOMP_FRAME_BITS; ++i)
    st->bits[size_t(i)] = uint8_t((frame[i / 8] >> (7 - i % 8)) & 1);
  // One read position serves energies, coefficient symbols and sign bits in turn.
  HuffBits in{st->bits.data(), DECOMP_FRAME_BITS, 0};

  // Band 0's code is an absolute energy index and later bands add deltas: codes 1 then -1 give
  // energies 1 and 0. InitTables ensured there is one energy tree per band.
  for (int b = 0; b < st->bands; ++b) {
    int32_t v = HuffDecode(tb.Tree(true, size_t(b)), &in);
    if (v == HUFF_PAST_END || v == HUFF_NO_CODE) {
      *why = v == HUFF_PAST_END ? "energies au-dela de la trame" : "code d'energie inconnu";
      return false;
    }
    int32_t e = b == 0 ? v : st->energy[size_t(b - 1)] + v;
    // Only the upper bound is refused here; a negative index is kept and its band is left at zero
    // below.
    if (e >= tb.qrms.count) {
      *why = "indice d'energie hors du quantificateur";
      return false;
    }
    st->energy[size_t(b)] = e;
  }

  // Each entry byte holds two 4-bit categories, the high nibble for the even band: byte 0x35 gives
  // category 3 to band 0 and category 5 to band 1.
  const uint8_t* cats = tb.sequence + size_t(seq) * size_t(tb.seq_bytes);
  auto category = [&](int b) { return b % 2 ? cats[b / 2] & 15 : cats[b / 2] >> 4; };
  // Cleared on every frame, so positions that the bits never reach keep index 0 and a + sign.
  std::fill(st->index.begin(), st->index.end(), int16_t(0));
  std::fill(st->sign.begin(), st->sign.end(), int8_t(1));
  // pos runs on across bands rather than restarting at each band, because a quantizer's vectors x
  // per_vector need not equal the band width.
  int pos = 0;
  bool stopped = false;
  int16_t digits[16];
  for (int b = 0; b < st->bands && !stopped; ++b) {
    const int g = category(b);
    if (!st->usable[g]) {  // only with tables whose masks lie
      *why = "categorie sans tables";
      return false;
    }
    // Category 7 reads no bits; its width positions keep index 0 and become noise below.
    if (g == 7) {
      pos += st->width;
      continue;
    }
    const DecompQuantView& q = st->quant[g];
    for (int v = 0; v < q.vectors && !stopped; ++v) {
      int32_t sym = HuffDecode(tb.Tree(false, size_t(g)), &in);
      if (sym == HUFF_NO_CODE) {
        *why = "code MLT inconnu";
        return false;
      }
      // Running out of bits maps to -1, which DecompDigits refuses, so the frame ends early
      // instead of being refused; a real symbol that does not fit is refused.
      if (sym == HUFF_PAST_END) sym = -1;
      if (!DecompDigits(sym, q.count, q.per_vector, digits)) {
        if (sym >= 0) {
          *why = "symbole MLT hors du quantificateur";
          return false;
        }
        stopped = true;  // the bits ran out: the rest keeps index 0
        break;
      }
      // Checked before writing, so index and sign are never written past coded.
      if (pos + q.per_vector > st->coded) {
        *why = "coefficients au-dela des coefficients codes";
        return false;
      }
      // Every non-zero digit is followed by one sign bit, where 1 means negative.
      for (int i = 0; i < q.per_vector; ++i, ++pos) {
        st->index[size_t(pos)] = digits[i];
        if (digits[i] == 0) continue;
        if (in.pos >= in.size) {  // no sign bit left: stop here as well
          st->index[size_t(pos)] = 0;
          stopped = true;
          break;
        }
        st->sign[size_t(pos)] = in.bits[in.pos++] ? -1 : 1;
      }
    }
  }

  std::fill(st->coef.begin(), st->coef.end(), 0.0);
  const int banded = st->bands * st->width;  // coefficients beyond lie in no band
  for (int k = 0; k < banded; ++k) {
    const int b = k / st->width;
    const int32_t e = st->energy[size_t(b)];
    // A negative energy index leaves the coefficient at zero.
    if (e < 0) continue;
    const double amp = tb.qrms.centroids[size_t(e)];
    const int g = category(b);
    const int t = st->index[size_t(k)];
    // In categories 5 to 7 an index-0 position becomes a random +/- noise level times the band
    // amplitude. Below category 5, index 0 uses centroid 0 of the quantizer.
    if (g >= 5 && t == 0) {
      st->coef[size_t(k)] = DecompNoise() * tb.noise[size_t(g)] * amp;
      continue;
    }
    // Quantizers whose vectors do not fill their band exactly shift the
    // coefficients against the bands: an index may then meet a band whose
    // quantizer has no such centroid.
    if (g == 7 || t >= st->quant[g].count) {
      *why = "indice de centroide hors du quantificateur de la bande";
      return false;
    }
    st->coef[size_t(k)] = st->quant[g].centroids[size_t(t)] * amp * st->sign[size_t(k)];
  }
  return true;
}

}  // namespace

// Rounds the magnitude: 2.5 gives 3 and -2.5 gives -3.
int16_t DecompRound(double v) {
  double r = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
  // Any comparison with NaN is false, so NaN lands here. 32767.5 rounds to 32768 and is clamped to
  // 32767.
  if (!(r < 32767)) return 32767;  // NaN too
  if (r < -32768) return -32768;
  return int16_t(r);
}

// Getter and setter let a caller save and replay the noise sequence, as the tests do.
uint32_t DecompNoiseState() { return g_noise; }
void DecompSetNoiseState(uint32_t s) { g_noise = s; }
int DecompNoise() {
  // Unsigned arithmetic wraps modulo 2^32. Bit 30 of the new state picks the sign, and 1 gives +1.
  g_noise = g_noise * 1103515245u + 12345u;
  return (g_noise >> 30) & 1 ? 1 : -1;
}

// A length of 0 or less leaves the arrays empty. Recording the length lets DecodeFrames notice a
// state of another L.
void DecompResetTransform(int length) {
  const size_t q = size_t(length > 0 ? length / 4 : 0);
  g_mlt.length = length;
  g_mlt.overlap.assign(q, 0);
  g_mlt.re.assign(q, 0);
  g_mlt.im.assign(q, 0);
}

// p starts at c^(n-1), the most significant place. For symbol 23, c = 5, n = 2: p = 5 gives digit
// 4 with remainder 3, then p = 1 gives digit 3.
bool DecompDigits(int32_t symbol, int c, int n, int16_t* digits) {
  if (c < 1 || n < 1 || n > 16) return false;
  int64_t p = 1;
  for (int i = 1; i < n; ++i) p *= c;
  int64_t rem = symbol;
  for (int i = 0; i < n; ++i) {
    // Floor division, so a negative symbol yields a negative first digit and is refused.
    int64_t d = rem >= 0 ? rem / p : -((-rem + p - 1) / p);  // floor
    if (d < 0 || d >= c) return false;
    digits[i] = int16_t(d);
    rem -= d * p;
    // Keeps p at least 1 after the last place, where p/c would be 0.
    p = p / c ? p / c : 1;
  }
  return true;
}

namespace {
bool InitTables(DecompState* st, std::string* why);
}  // namespace

// Running out of memory is the one fault that ends the process.
[[noreturn]] void OutOfMemory(int line) {
  // Names the line that caught std::bad_alloc, then ends the process.
  std::fprintf(stderr, "Allocation memoire impossible, ligne %d, fichier %s\n", line, __FILE__);
  std::exit(-1);
}

bool DecompInit(DecompState* st, std::string* why) {
  // ready is set only by a successful InitTables; once it is set, later calls return at once
  // without checking the tables again.
  if (st->ready) return true;  // once per dictionary
  try {
    return InitTables(st, why);
  } catch (const std::bad_alloc&) {
    OutOfMemory(__LINE__);
  }
}

namespace {

bool InitTables(DecompState* st, std::string* why) {
  DecompBlocks& tb = st->tables;
  const DecompDesc& d = tb.desc;
  // Cleared first, so any failure below leaves a state that DecodeFrames and DecompFetchDiphone
  // decline.
  st->ready = false;
  // The P values are in thousandths: P4 = 512 with P3 = 1000 gives L = 512. The products are
  // computed in long long so that two ints cannot overflow.
  const long long coded = (long long)d.p1 * d.p2 / 1000, length = (long long)d.p4 * d.p3 / 1000;
  char line[160];
  auto fail = [&](const char* text) {
    *why = text;
    return false;
  };
  if (!DecompMltLengthValid(length))
    return fail("MLT length P4 x P3 / 1000 is not a power of two from 8 to 16384");
  // A frame has only L/2 coefficients.
  if (coded < 1 || coded > length / 2) return fail("coded coefficients P1 x P2 / 1000 outside 1..L/2");
  // bands x width cannot exceed coded, so the banded coefficients in DecodeCoefficients stay
  // inside index and sign.
  if (d.p9 < 1 || d.p10 < 1 || (long long)d.p9 * d.p10 > coded)
    return fail("bands P9 x coefficients per band P10 outside 1..K");
  st->coded = int(coded);
  st->length = int(length);
  st->bands = d.p9;
  st->width = d.p10;
  for (int k = 0; k < DECOMP_FILES; ++k)
    if (!tb.have[k]) return fail("a table is missing");
  // Two categories per entry byte, so an entry must cover every band.
  if (tb.seq_count < 1 || tb.seq_bytes * 2 < st->bands)
    return fail("the sequence entries hold fewer categories than bands");
  if (tb.qrms.count < 1) return fail("no energy quantizer");
  if (tb.trees[0].size() < size_t(st->bands)) return fail("fewer energy trees than bands");

  // Every category the sequence uses must be decodable.
  unsigned used = 0;
  // seq_used holds one 16-bit mask per nibble position, with bit g set when some entry puts
  // category g there; OR-ing the first bands masks gives every category the frames can meet.
  for (int b = 0; b < st->bands; ++b) used |= tb.seq_used[size_t(b)];
  for (bool& u : st->usable) u = false;
  for (int g = 0; g < 16; ++g) {
    if (!(used >> g & 1)) continue;
    // Categories above 7 are refused. Category 7 needs only a noise level, 5 and 6 need a noise
    // level plus a quantizer and tree, and 0 to 4 need a quantizer and tree.
    if (g > 7) {
      std::snprintf(line, sizeof line, "category %d in the sequence table", g);
      return fail(line);
    }
    if (g >= 5 && size_t(g) >= tb.noise.size()) {
      std::snprintf(line, sizeof line, "category %d without a noise level", g);
      return fail(line);
    }
    if (g < 7) {
      if (size_t(g) >= tb.nb_qmlt || size_t(g) >= tb.trees[1].size()) {
        std::snprintf(line, sizeof line, "category %d without its quantizer or Huffman tree", g);
        return fail(line);
      }
      const DecompQuantView q = tb.Quant(size_t(g));
      // per_vector up to 16 matches the digits array of DecodeCoefficients; the vectors must fit
      // within coded.
      if (q.vectors < 0 || q.per_vector < 1 || q.per_vector > 16 ||
          (long long)q.vectors * q.per_vector > st->coded) {
        std::snprintf(line, sizeof line, "quantizer %d: %d vectors of %d coefficients", g, q.vectors,
                      q.per_vector);
        return fail(line);
      }
      // Only used categories become usable, so the check in DecodeCoefficients refuses any other.
      st->quant[g] = q;
    }
    st->usable[g] = true;
  }

  // The transform's tables: a block given with the others, else made here.
  if (tb.transform.length != st->length) {
    // The reason from DecompBlocksSet is not used. The block is kept in tb.own, so the views it
    // sets stay valid while tb lives.
    std::string ignored;
    DecompCompileTransform(st->length, &tb.own[DECOMP_TRANSFORM]);
    DecompBlocksSet(DECOMP_TRANSFORM, tb.own[DECOMP_TRANSFORM].data(), tb.own[DECOMP_TRANSFORM].size(), &tb,
                    &ignored);
  }
  // One byte per frame bit, one energy per band, index and sign per coded coefficient, and L/2
  // reals for the transform input.
  st->bits.assign(DECOMP_FRAME_BITS, 0);
  st->energy.assign(size_t(st->bands), 0);
  st->index.assign(size_t(st->coded), 0);
  st->sign.assign(size_t(st->coded), 1);
  st->coef.assign(size_t(st->length / 2), 0.0);
  // Starting any dictionary clears the shared overlap memory.
  DecompResetTransform(st->length);
  st->ready = true;
  return true;
}

}  // namespace

int DecodeFrames(DecompState* st, const uint8_t* frames, int32_t first_seq, int count, int16_t* out,
                 int wanted) try {
  // Returns 0 without writing out.
  if (!st->ready || count <= 0 || wanted <= 0) return 0;
  if (g_mlt.length != st->length) DecompResetTransform(st->length);
  const int m = st->length / 2;
  // A frame that no longer fits is still transformed into skipped, so the overlap memory advances.
  // With L = 16, count 3 and wanted 20, frames 0 and 1 write 16 samples, frame 2 goes to skipped,
  // and 16 is returned.
  std::vector<int16_t> skipped;
  int written = 0;
  for (int i = 0; i < count && written < wanted; ++i) {
    const int32_t seq = first_seq + i;
    const char* why = nullptr;
    // A refused frame still passes its zero coefficients through InverseMlt, so its samples are
    // the windowed overlap of the frame before.
    if (!DecodeCoefficients(st, frames + size_t(i) * DECOMP_FRAME_BYTES, seq, &why)) {
      Refuse(st, seq, why);
      std::fill(st->coef.begin(), st->coef.end(), 0.0);
    }
    if (written + m <= wanted) {
      InverseMlt(st->tables.transform, st->coef.data(), out + written);
      written += m;
    } else {
      skipped.resize(size_t(m));
      InverseMlt(st->tables.transform, st->coef.data(), skipped.data());
    }
  }
  return written;
} catch (const std::bad_alloc&) {
  OutOfMemory(__LINE__);
}

int DecompFetchDiphone(DecompState* st, const uint8_t* frames, size_t bytes, int32_t frame_start,
                       int32_t frame_value, int32_t last_mark, std::vector<int16_t>* out) try {
  // Cleared first, so every failure leaves out empty.
  out->clear();
  if (!st->ready) {
    SYC_REPORT(4, nullptr, "Decompression non initialisee.\n");
    return -1;
  }
  const int m = st->length / 2;
  if (frame_value < 0 || last_mark < 0 || frame_start < 0 ||
      (long long)frame_value + last_mark + 1 > 0x1000000LL) {
    SYC_REPORT(4, nullptr, "Diphone trame incorrect (trame %d, decalage %d, derniere marque %d).\n",
               frame_start, frame_value, last_mark);
    return -1;
  }
  // Whole frames covering frame_value + last_mark + 1 samples, plus one more. With m = 8,
  // frame_value 5 and last_mark 10: 16/8 + 1 = 3 frames, 24 samples, 19 kept. total always exceeds
  // that sum.
  const int total = m * ((frame_value + last_mark + 1) / m + 1);
  const int count = total / m;
  std::vector<int16_t> all(size_t(total), 0);
  // Frames beyond the given bytes are not decoded; all is zero-filled, so they come out as
  // silence.
  const int present = int(std::min<size_t>(size_t(count), bytes / DECOMP_FRAME_BYTES));
  if (present < count)
    SYC_REPORT(2, nullptr, "Signal trame tronque: %d trames sur %d a partir de la trame %d.\n",
               present, count, frame_start);
  DecodeFrames(st, frames, frame_start, present, all.data(), total);
  // frame_value is below total, so at least last_mark + 1 samples remain.
  out->assign(all.begin() + frame_value, all.end());
  return int(out->size());
} catch (const std::bad_alloc&) {
  OutOfMemory(__LINE__);
}

/*
 * Turns the blank-separated texts of the codec's tables into the records declared in
 * decomp_tables.h. DecompTokens walks one text token by token, and its Real and Int read bounded
 * numbers. Each DecompParse* function reads one file's layout through it and stops at the first
 * bad token, with a message in *why. Counts that size an allocation are first checked against the
 * text's length. DecompParseQvec1 and DecompParseQvec2 fill fields of the MLT quantizers, so
 * DecompParseQmlt must run on the same tables before them.
 */
#include "modules/decomp/decomp_tables.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// NUL is not a blank, so Token stops at it instead of skipping it.
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

bool DecompTokens::Token(std::string_view* w) {
  while (pos_ < text_.size() && Blank(text_[pos_])) ++pos_;
  if (pos_ >= text_.size()) return false;
  size_t start = pos_;
  // A NUL ends a token without being skipped: it reads as an empty one.
  while (pos_ < text_.size() && !Blank(text_[pos_]) && text_[pos_] != 0) ++pos_;
  *w = text_.substr(start, pos_ - start);
  // At a NUL, pos_ stays put, so every later call returns the same empty token and Real or Int
  // fail on it.
  return true;
}

bool DecompTokens::Word(std::string* w) {
  std::string_view t;
  if (!Token(&t)) return false;
  // Word copies the token, so the word stays valid after the text is gone.
  w->assign(t);
  return true;
}

namespace {

// A token as a real: a plain decimal is read in place; anything else (a
// sign, a hex form, a value out of range) goes through strtod, whose
// verdict stands.
bool RealOf(std::string_view w, double* v) {
  double x;
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), x);
  // from_chars takes no leading plus and no hex prefix, and it must consume the whole token to be
  // accepted here.
  if (ec != std::errc() || end != w.data() + w.size()) {
    // strtod needs a NUL-terminated string, which a view into the text is not, hence the copy;
    // stop at the start means no number, and stop short of the end means trailing characters.
    std::string copy(w);
    char* stop = nullptr;
    x = std::strtod(copy.c_str(), &stop);
    if (stop == copy.c_str() || *stop != 0) return false;
  }
  // Overflow leaves strtod with an infinity, refused here like an inf or nan token.
  if (!std::isfinite(x)) return false;
  *v = x;
  return true;
}

}  // namespace

bool DecompTokens::Real(double* v) {
  std::string_view w;
  return Token(&w) && RealOf(w, v);
}

bool DecompTokens::Int(long lo, long hi, long* v) {
  std::string_view w;
  if (!Token(&w)) return false;
  double x;
  // Up to 15 digits, a real holds the integer exactly: read it as one.
  const size_t digits = w.size() - (!w.empty() && w[0] == '-');
  if (digits >= 1 && digits <= 15 && w.find_first_not_of("0123456789", w.size() - digits) == w.npos) {
    long n = 0;
    std::from_chars(w.data(), w.data() + w.size(), n);
    x = double(n);
  } else if (!RealOf(w, &x) || x != std::floor(x)) {
    return false;
  }
  // The bounds are compared as reals, so a token like "1e300" fails here before the conversion
  // below.
  if (x < double(lo) || x > double(hi)) return false;
  *v = long(x);
  return true;
}

namespace {

bool Fail(std::string* why, const char* text) {
  *why = text;
  return false;
}

// c, c centroids, c - 1 thresholds into a quantizer record.
bool ReadQuant(DecompTokens* tk, DecompQuant* q, std::string* why) {
  long c;
  if (!tk->Int(0, 0x7fff, &c)) return Fail(why, "centroid count missing or out of range");
  if (c > DECOMP_MAX_CENTROIDS) return Fail(why, "impossible number centroid is more\n");
  if (c < 1) return Fail(why, "a quantizer without centroids");
  q->count = int16_t(c);
  for (long i = 0; i < c; ++i)
    if (!tk->Real(&q->centroids[i])) return Fail(why, "centroids missing");
  // For c = 2 the text "2 0 1 0.5" gives centroids 0 and 1 and the single threshold 0.5.
  for (long i = 0; i + 1 < c; ++i)
    if (!tk->Real(&q->thresholds[i])) return Fail(why, "thresholds missing");
  return true;
}

}  // namespace

bool DecompParseDesc(std::string_view text, DecompDesc* d, std::string* why) {
  *d = DecompDesc{};
  DecompTokens tk(text);
  // The text gives noise before sequence, unlike the record's layout, and the pointers follow the
  // text.
  char* names[9] = {d->qmlt, d->qnf,   d->qrms,  d->huff_mlt, d->huff_rms,
                    d->qvec1, d->qvec2, d->noise, d->sequence};
  for (char* n : names) {
    std::string w;
    if (!tk.Word(&w)) return Fail(why, "a file name is missing");
    // A name of up to 511 characters fits with its terminator, which the memcpy copies.
    if (w.size() >= DECOMP_NAME) return Fail(why, "a file name is longer than 511 characters");
    std::memcpy(n, w.c_str(), w.size() + 1);
  }
  long p[10];
  for (long& v : p)
    if (!tk.Int(-32768, 32767, &v)) return Fail(why, "a number is missing or out of range");
  // P1 and P2 are also stored in their second places; in the test descriptor "8 1000 1000 16 0 0 0
  // 0 2 4", P9 is 2 and P10 is 4.
  d->p1 = d->p1_copy = int16_t(p[0]);
  d->p2 = d->p2_copy = int16_t(p[1]);
  d->p3 = int16_t(p[2]);
  d->p4 = int16_t(p[3]);
  d->p5 = int16_t(p[4]);
  d->p6 = int16_t(p[5]);
  d->p7 = int16_t(p[6]);
  d->p8 = int16_t(p[7]);
  d->p9 = int16_t(p[8]);
  d->p10 = int16_t(p[9]);
  return true;
}

bool DecompParseSequence(std::string_view text, DecompTables* t, std::string* why) {
  DecompTokens tk(text);
  long n, e, x[3];
  if (!tk.Int(0, 0x7fffffff, &n) || !tk.Int(1, 0x7fff, &e))
    return Fail(why, "entry count or entry size missing or out of range");
  for (long& v : x)
    if (!tk.Int(-32768, 32767, &v)) return Fail(why, "header numbers missing");
  // Each byte takes at least two characters of text: a count beyond that
  // cannot be honest.
  if (double(n) * double(e) * 2 > double(text.size()) + 2) return Fail(why, "fewer bytes than announced");
  t->seq_count = int32_t(n);
  t->seq_bytes = int32_t(e);
  for (int i = 0; i < 3; ++i) t->seq_extra[i] = int16_t(x[i]);
  // The check above keeps n·e under about half the text's length, so this allocation stays within
  // the text's size.
  t->sequence.assign(size_t(n) * size_t(e), 0);
  for (uint8_t& b : t->sequence) {
    long v;
    if (!tk.Int(0, 255, &v)) return Fail(why, "fewer bytes than announced, or a byte out of range");
    b = uint8_t(v);
  }
  return true;
}

bool DecompParseQmlt(std::string_view text, DecompTables* t, std::string* why) {
  DecompTokens tk(text);
  long n;
  if (!tk.Int(1, 16, &n)) return Fail(why, "quantizer count missing or out of range (1..16)");
  t->qmlt.assign(size_t(n), DecompQuant{});
  for (DecompQuant& q : t->qmlt)
    if (!ReadQuant(&tk, &q, why)) return false;
  return true;
}

bool DecompParseQrms(std::string_view text, DecompTables* t, std::string* why) {
  DecompTokens tk(text);
  DecompQuant q{};
  if (!ReadQuant(&tk, &q, why)) return false;
  // Decibels become amplitudes as 10^(x/20): 0 gives 1, 20 gives 10, and the threshold 10 gives
  // about 3.16.
  for (int i = 0; i < q.count; ++i) q.centroids[i] = std::pow(10.0, q.centroids[i] * 0.05);
  for (int i = 0; i + 1 < q.count; ++i) q.thresholds[i] = std::pow(10.0, q.thresholds[i] * 0.05);
  // Real refuses infinite tokens, but a large value such as 7000 overflows pow to infinity.
  for (int i = 0; i < q.count; ++i)
    if (!std::isfinite(q.centroids[i])) return Fail(why, "an energy out of range");
  t->qrms = q;
  return true;
}

bool DecompParseNoise(std::string_view text, DecompTables* t, std::string* why) {
  DecompTokens tk(text);
  long n;
  if (!tk.Int(0, 64, &n)) return Fail(why, "noise level count missing or out of range (0..64)");
  t->noise.assign(size_t(n), 0.0);
  for (double& v : t->noise)
    if (!tk.Real(&v)) return Fail(why, "noise levels missing");
  return true;
}

bool DecompParseQvec1(std::string_view text, DecompTables* t, std::string* why) {
  DecompTokens tk(text);
  long n;
  if (!tk.Int(-0x7fffffffL, 0x7fffffffL, &n)) return Fail(why, "count missing");
  // The count must equal the number of MLT quantizers read before, and each quantizer takes one
  // value into extra.
  if (size_t(n) != t->qmlt.size()) return Fail(why, "NbQMlt");
  for (DecompQuant& q : t->qmlt) {
    long v;
    if (!tk.Int(-32768, 32767, &v)) return Fail(why, "values missing");
    q.extra = int16_t(v);
  }
  return true;
}

bool DecompParseQvec2(std::string_view text, DecompTables* t, std::string* why) {
  DecompTokens tk(text);
  long n;
  if (!tk.Int(-0x7fffffffL, 0x7fffffffL, &n)) return Fail(why, "count missing");
  if (size_t(n) != t->qmlt.size()) return Fail(why, "NbQMlt");
  for (DecompQuant& q : t->qmlt) {
    long per, vec;
    // For each quantizer, coefficients per vector come first and vectors per band second; the
    // test's "1 2 2" sets both to 2.
    if (!tk.Int(-32768, 32767, &per) || !tk.Int(-32768, 32767, &vec)) return Fail(why, "values missing");
    q.per_vector = int16_t(per);
    q.vectors = int16_t(vec);
  }
  return true;
}

bool DecompParseQnf(std::string_view text, DecompTables* t, std::string* why) {
  DecompTokens tk(text);
  long n;
  if (!tk.Int(0, 0x7fffffff, &n)) return Fail(why, "count missing or negative");
  // Each value needs a character and a blank, so a count above half the text is refused before
  // allocating: "2 0.5 0.25" passes with 4 ≤ 12.
  if (double(n) * 2 > double(text.size()) + 2) return Fail(why, "fewer values than announced");
  t->qnf.assign(size_t(n), 0.0f);
  for (float& v : t->qnf) {
    double x;
    if (!tk.Real(&x)) return Fail(why, "fewer values than announced");
    v = float(x);
  }
  return true;
}

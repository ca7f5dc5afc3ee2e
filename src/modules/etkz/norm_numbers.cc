// The number engine and the plain number readings.
#include <cstring>

#include "ling/word_tables.h"
#include "modules/etkz/norm_util.h"
#include "modules/etkz/normalise.h"

namespace etkz {

namespace {

using ling::kCardinalWords;
using ling::kOrdinalWords;
using ling::kPluralWords;

// Ordinal wins over plural when both flags are set; with neither flag, the cardinal table is used,
// indexed by the value.
const char* FormOf(int index, int flags) {
  if (flags & kOrdinal) return kOrdinalWords[index];
  if (flags & kPlural) return kPluralWords[index];
  return kCardinalWords[index];
}

// size is the count of digits below the scale word, so a number needs more than size digits to use
// it.
struct Scale {
  int size;
  const char* cardinal;
  const char* ordinal;
  const char* plural;
};

// The scales are ordered largest first, so Engine splits off billions before millions and millions
// before thousands.
const Scale kScales[] = {{9, "billion ", "billionth ", "billions "},
                         {6, "million ", "millionth ", "millions "},
                         {3, "thousand ", "thousandth ", "thousands "}};

const char* ScaleWord(const Scale& s, int flags) {
  if (flags & kOrdinal) return s.ordinal;
  if (flags & kPlural) return s.plural;
  return s.cardinal;
}

// Moves the digit pointer and shrinks the count together; both are the caller's variables.
void SkipZeros(const char*& d, int& n) {
  while (n > 0 && *d == '0') ++d, --n;
}

// Reads n digits as a number, recursing on the part above each scale and above the last two
// digits, and marks each such group with "( " and ") " tokens. For example, "1034" with kFourDigit
// has a 0 as its second digit, so the thousand split is taken: "one", then "thousand". The rest,
// "034", shrinks to "34"; that is two digits, so "and" comes before thirty-four.
void Engine(WordOut& out, const char* d, int n, int flags) {
  SkipZeros(d, n);
  // An empty or all-zero run gives word 0 in the chosen form.
  if (n == 0) {
    out.Append(FormOf(0, flags));
    return;
  }
  // Parts above a scale or a hundred are always cardinal; only the final word carries the ordinal
  // or plural form.
  const int upper_flags = flags & ~(kOrdinal | kPlural);
  for (const Scale& s : kScales) {
    if (n <= s.size) continue;
    // With kFourDigit, a four-digit number whose second digit is not 0 skips the thousand split
    // and falls to the hundreds, so "1234" reads its top two digits "12" as one number before
    // "hundred".
    if (s.size == 3 && (flags & kFourDigit) && n == 4 && d[1] != '0') continue;
    out.Append("( ");
    Engine(out, d, n - s.size, upper_flags);
    const char* rest = d + n - s.size;
    int rest_n = s.size;
    SkipZeros(rest, rest_n);
    // When nothing is left below the scale, the scale word itself takes the caller's form, as in
    // "millionth".
    if (rest_n == 0) {
      out.Append(ScaleWord(s, flags));
      out.Append(") ");
      return;
    }
    out.Append(s.cardinal);
    if (rest_n <= 2) out.Append("and ");
    out.Append(") ");
    // The four-digit rule applies only to the number as a whole, not to the remainder below a
    // scale.
    flags &= ~kFourDigit;
    d = rest;
    n = rest_n;
  }
  bool hundreds = false;
  if (n >= 3) {
    out.Append("( ");
    Engine(out, d, n - 2, upper_flags);
    if (d[n - 2] == '0' && d[n - 1] == '0') {
      out.Append((flags & kOrdinal) ? "hundredth " : (flags & kPlural) ? "hundreds " : "hundred ");
      out.Append(") ");
      return;
    }
    // Without kPairs the group closes here. With kPairs no "hundred" is said and the group is
    // closed at the end, so "1985" reads "nineteen" and then "eighty-five".
    if (!(flags & kPairs)) out.Append("hundred and ) ");
    hundreds = true;
    d += n - 2;
    n = 2;
  }
  int v = n == 2 ? (d[0] - '0') * 10 + (d[1] - '0') : d[0] - '0';
  bool pairs = (flags & kPairs) && hundreds;
  if (v < 20) {
    // In pairs mode a single-digit remainder, such as the 5 of "1905", is preceded by entry 20 of
    // kCardinalWords.
    if (pairs && v < 10) out.Append(kCardinalWords[20]);
    out.Append(FormOf(v, flags));
  } else if (v % 10 == 0) {
    // For round tens, 40 indexes entry 21 + 4 - 2 = 23.
    out.Append(FormOf(21 + v / 10 - 2, flags));
  } else {
    const char* tens = kCardinalWords[21 + v / 10 - 2];
    // The last byte of the tens word is left off so that the hyphen and the units word follow it
    // directly.
    out.Append(tens, std::strlen(tens) - 1);
    out.Push('-');
    out.Append(FormOf(v % 10, flags));
  }
  if (pairs) out.Append(") ");
}

// Reads k digits one by one, and only the last digit gets the flags. A non-final 0 reads as "o' "
// when zero_as_o is set; otherwise, with kDigitO, any 0 reads as entry 20 of kCardinalWords.
// Brackets surround the reading only when there is more than one digit.
void Digits(WordOut& out, const char* d, int k, int flags, bool zero_as_o) {
  if (k > 1) out.Append("( ");
  for (int i = 0; i < k; ++i) {
    bool last = i == k - 1;
    if (d[i] == '0' && zero_as_o && !last)
      out.Append("o' ");
    else if (d[i] == '0' && (flags & kDigitO))
      out.Append(kCardinalWords[20]);
    else
      out.Append(FormOf(d[i] - '0', last ? flags : 0));
  }
  if (k > 1) out.Append(") ");
}

// Up to four digits with no leading zero are read as a number under the four-digit rule. Longer
// runs, or runs with a leading 0, are read digit by digit. An n of 0 appends nothing.
void Cardinal(WordOut& out, const char* d, int n) {
  if (n == 0) return;
  if (n <= 4 && d[0] != '0')
    Engine(out, d, n, kFourDigit);
  else
    Digits(out, d, n, n > 1 ? kDigitO : 0, false);
}

// The integer part and, after a period, the decimals of a number.
void RealMantissa(WordOut& out, const char* text, int int_flags) {
  // DigitText keeps only digits, so separators such as commas in either part are dropped.
  DigitText whole, decimals;
  const char* dot = std::strchr(text, '.');
  whole.Take(text, dot ? dot : text + std::strlen(text));
  if (!dot) {
    Engine(out, whole.d, whole.n, int_flags);
    return;
  }
  decimals.Take(dot + 1, dot + std::strlen(dot));
  out.Append("( ");
  // An empty integer part is left unsaid when int_flags is non-zero, so ".5" reads "point five";
  // when int_flags is zero it is read as word 0.
  if (whole.n > 0 || int_flags == 0) Engine(out, whole.d, whole.n, int_flags);
  out.Append("point ");
  for (int i = 0; i < decimals.n; ++i) out.Append(kCardinalWords[decimals.d[i] - '0']);
  out.Append(") ");
}

}  // namespace

int NumberWords(WordOut& out, const char* digits, int length, int flags) {
  Counter c(out);
  Engine(out, digits, length, flags);
  return c.Words();
}

int DigitWords(WordOut& out, const char* digits, int length, int flags, bool zero_as_o) {
  Counter c(out);
  Digits(out, digits, length, flags, zero_as_o);
  return c.Words();
}

int ExpandCardinal(WordOut& out, const char* text) {
  Counter c(out);
  DigitText d;
  d.Take(text, text + std::strlen(text));
  Cardinal(out, d.d, d.n);
  return c.Words();
}

int ExpandInteger(WordOut& out, const char* text) {
  Counter c(out);
  // A plus sign is not spoken, but it still counts as a sign, so the leading zeros after it are
  // dropped.
  const bool sign = *text == '-' || *text == '+';
  if (*text == '-') out.Append("minus ");
  DigitText d;
  d.Take(text, text + std::strlen(text));
  const char* p = d.d;
  int n = d.n;
  SkipZeros(p, n);
  if (n == 0)
    out.Append("zero ");
  else if (sign)
    Cardinal(out, p, n);
  else  // a leading zero makes a digit string (a ZIP code, 02134): every digit is read
    Cardinal(out, d.d, d.n);
  return c.Words();
}

int ExpandOrdinal(WordOut& out, const char* text) {
  Counter c(out);
  DigitText d;
  d.Take(text, text + std::strlen(text));
  // No four-digit rule applies here, so "1234" goes through the thousand split.
  Engine(out, d.d, d.n, kOrdinal);
  return c.Words();
}

int ExpandPluralNumber(WordOut& out, const char* text) {
  Counter c(out);
  DigitText d;
  d.Take(text, text + std::strlen(text));
  // A leading zero makes the text read digit by digit, with only the last digit plural; otherwise
  // the plural number is read in pairs mode.
  if (d.n > 0 && d.d[0] == '0')
    Digits(out, d.d, d.n, kPlural, false);
  else
    Engine(out, d.d, d.n, kPlural | kFourDigit | kPairs);
  return c.Words();
}

// Commas are removed into a 128-byte copy, and longer text is cut. An "e" or "E" is overwritten
// with a terminator to split the mantissa from the exponent. "1.5e-3" gives the mantissa "one
// point five", then "times ten power minus", then "three", because DigitText drops the sign.
int ExpandReal(WordOut& out, const char* text) {
  Counter c(out);
  char buf[128];
  CopyWithout(buf, sizeof buf, text, ',');
  const char* p = buf;
  if (*p == '-' || *p == '+') {
    if (*p == '-') out.Append("minus ");
    ++p;
  }
  char* e = std::strpbrk(const_cast<char*>(p), "eE");
  if (e) *e = '\0';
  RealMantissa(out, p, 0);
  if (e) {
    out.Append("times ten power ");
    if (e[1] == '-') out.Append("minus ");
    DigitText x;
    x.Take(e + 1, e + 1 + std::strlen(e + 1));
    Cardinal(out, x.d, x.n);
  }
  return c.Words();
}

int ExpandDecimal(WordOut& out, const char* text) {
  Counter c(out);
  if (*text == '-') out.Append("minus ");
  if (*text == '-' || *text == '+') ++text;
  // kDigitO only matters through RealMantissa: being non-zero, it keeps a missing integer part
  // from being read.
  RealMantissa(out, text, kDigitO);
  return c.Words();
}

int ExpandFraction(WordOut& out, const char* text) {
  Counter c(out);
  const char* slash = std::strchr(text, '/');
  // Only a single digit from 2 to 9 right after the slash is taken as the denominator. Otherwise
  // every digit of the text forms one cardinal, so "3/10" reads as 310.
  if (!slash || slash[1] < '2' || slash[1] > '9') return ExpandCardinal(out, text);
  DigitText num;
  num.Take(text, slash);
  bool one = num.n > 0 && ling::TextIsOne(num.d, '.');
  out.Append("( ");
  Cardinal(out, num.d, num.n);
  int den = slash[1] - '0';
  if (den == 2)
    out.Append(one ? "half " : "halves ");
  else if (den == 4)
    out.Append(one ? "quarter " : "quarters ");
  else if (one)
    out.Append(kOrdinalWords[den]);
  else {
    // For a plural ordinal, the last byte of the ordinal word is replaced by "s ".
    const char* w = kOrdinalWords[den];
    out.Append(w, std::strlen(w) - 1);
    out.Append("s ");
  }
  out.Append(") ");
  return c.Words();
}

}  // namespace etkz

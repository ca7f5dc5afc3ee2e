#include "client/text/utf8_text.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace {

// The characters of the Windows-1252 bytes 0x80 to 0x9F (0: no character).
constexpr UChar32 kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                               0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The byte of a character in Windows-1252, or -1. Control characters other
// than the white space of text have none: they are not spoken.
int ByteOf(UChar32 c) {
  if (c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') return static_cast<int>(c);
  if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] != 0 && kHigh[i] == c) return 0x80 + i;
  return -1;
}

// Typographic punctuation written as what it means to the tokenizer; null
// for any other character. The set's own curly quotes, dashes, ellipsis and
// bullet are among them: the tokenizer reads the ellipsis and the bullet as
// sentence ends and spells the others.
const char* Meaning(UChar32 c) {
  switch (c) {
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: case 0x02BC: case 0x02B9:
      return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: case 0x02BA:
      return "\"";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2212: case 0xFE63: case 0xFF0D:
      return "-";
    case 0x2014: case 0x2015: case 0x2E3A: case 0x2E3B:
      return " - ";  // a break in the sentence
    case 0x2026:
      return "...";
    case 0x2044: case 0x2215:
      return "/";
    case 0x00A0: case 0x2000: case 0x2001: case 0x2002: case 0x2003: case 0x2004: case 0x2005:
    case 0x2006: case 0x2007: case 0x2008: case 0x2009: case 0x200A: case 0x202F: case 0x205F:
    case 0x3000: case 0x2028: case 0x2029:
      return " ";
    case 0x2022: case 0x2023: case 0x2043: case 0x2219: case 0x25E6: case 0x25AA: case 0x25AB:
    case 0x25CF: case 0x25CB: case 0x00B7: case 0x2027:
      return " ";  // a bullet or a middle dot separates; it is not a sentence end
    case 0x200B: case 0x200C: case 0x200D: case 0x2060: case 0xFEFF: case 0x00AD:
      return "";  // invisible: no character and nothing lost
    default:
      return nullptr;
  }
}

// Any script in Latin letters, then the Latin letters in ASCII (the letters
// that the set has never reach it).
icu::Transliterator* Latin() {
  thread_local std::unique_ptr<icu::Transliterator> t = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
  }();
  return t.get();
}

class Writer {
 public:
  explicit Writer(SycUtf8Text* out) : out_(out) {}

  // One character of the normalised text.
  void Take(UChar32 c) {
    const char* meaning = Meaning(c);
    const int byte = meaning ? -1 : ByteOf(c);
    if (meaning == nullptr && byte < 0) {
      run_.append(c);
      return;
    }
    Flush();
    if (meaning)
      out_->text += meaning;
    else
      out_->text.push_back(static_cast<char>(byte));
  }

  // The characters without a byte that came last, transliterated; those
  // that still have none are dropped and counted.
  void Flush() {
    if (run_.isEmpty()) return;
    if (icu::Transliterator* t = Latin()) t->transliterate(run_);
    for (int32_t i = 0; i < run_.length();) {
      const UChar32 c = run_.char32At(i);
      i += U16_LENGTH(c);
      const char* meaning = Meaning(c);
      const int byte = meaning ? -1 : ByteOf(c);
      if (meaning)
        out_->text += meaning;
      else if (byte >= 0)
        out_->text.push_back(static_cast<char>(byte));
      else
        ++out_->dropped;
    }
    run_.remove();
  }

 private:
  SycUtf8Text* out_;
  icu::UnicodeString run_;
};

}  // namespace

SycUtf8Text SycFromUtf8(std::string_view utf8) {
  SycUtf8Text out;
  // The valid characters; each invalid sequence (a stray byte, a truncated
  // or overlong form, a surrogate) is counted and left out.
  icu::UnicodeString text;
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(utf8.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0)
      ++out.invalid;
    else
      text.append(c);
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_SUCCESS(status)) {
    icu::UnicodeString normal = nfc->normalize(text, status);
    if (U_SUCCESS(status)) text = normal;
  }
  Writer w(&out);
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    i += U16_LENGTH(c);
    w.Take(c);
  }
  w.Flush();
  out.message = SycUtf8Message(out.invalid, out.dropped);
  return out;
}

std::string SycUtf8Message(size_t invalid, size_t dropped) {
  std::string m;
  if (invalid > 0) m += std::to_string(invalid) + " invalid UTF-8 sequence" + (invalid > 1 ? "s" : "") + " left out";
  if (dropped > 0)
    m += std::string(m.empty() ? "" : "; ") + std::to_string(dropped) + " character" + (dropped > 1 ? "s" : "") +
         " with no spelling in Windows-1252 dropped";
  return m;
}

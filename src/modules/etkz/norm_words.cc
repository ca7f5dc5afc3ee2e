// Readings of words: context abbreviations, web addresses, words passed as
// written, and units after a number.
#include <cstring>

#include "appl/charset.h"
#include "ling/word_tables.h"
#include "modules/etkz/norm_util.h"
#include "modules/etkz/normalise.h"

namespace etkz {

namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

void LowerCopy(char* buf, size_t size, const char* text) {
  size_t n = 0;
  for (; text[n] && n + 1 < size; ++n)
    buf[n] = static_cast<char>(SycLower(static_cast<unsigned char>(text[n])));
  buf[n] = '\0';
}

// The spelling a letter is folded to when a word is passed on; null for a
// byte that stays.
const char* Fold(unsigned char c) {
  // Bytes listed in the switch never reach the range checks below; a byte that matches neither is
  // kept as it is by PassWord.
  switch (c) {
    case 0xB4: case 0x91: case 0x92: return "'";
    case 0x8A: case 0x9A: case 0xC7: case 0xE7: return "s";
    case 0x8C: case 0x9C: return "oe";
    case 0x8E: case 0x9E: return "z";
    case 0x9F: case 0xDD: case 0xFD: case 0xFF: return "y";
    case 0xC6: case 0xE6: return "ae";
    case 0xD0: case 0xF0: return "d";
    case 0xD1: case 0xF1: return "ni";
    case 0xD8: case 0xF8: return "o";
    case 0xDE: case 0xFE: return "p";
    case 0xDF: return "ss";
    default: break;
  }
  if ((c >= 0xC0 && c <= 0xC5) || (c >= 0xE0 && c <= 0xE5)) return "a";
  if ((c >= 0xC8 && c <= 0xCB) || (c >= 0xE8 && c <= 0xEB)) return "e";
  if ((c >= 0xCC && c <= 0xCF) || (c >= 0xEC && c <= 0xEF)) return "i";
  if ((c >= 0xD2 && c <= 0xD6) || (c >= 0xF2 && c <= 0xF6)) return "o";
  if ((c >= 0xD9 && c <= 0xDC) || (c >= 0xF9 && c <= 0xFC)) return "u";
  return nullptr;
}

// ---- units ----

struct WholeUnit {
  const char* symbol;
  const char* one;
  const char* many;
  // after is written after the unit word in either number, as in kilowatts hour.
  const char* after;  // a word that follows, or null
  // With any_case, lowercase letters of the text are raised before comparing, so only upper-case
  // symbols can match that way.
  bool any_case;
};

// OneUnit keeps the longest match, so "lbs" wins over "lb" whatever their order; between matches
// of equal length, the earlier entry wins.
const WholeUnit kWholeUnits[] = {
    {"\xB0" "C", "degree", "degrees", "Celsius", false},
    {"\xB0" "F", "degree", "degrees", "Fahrenheit", false},
    {"\xB0" "K", "degree", "degrees", "Kelvin", false},
    {"ft", "foot", "feet", nullptr, false},
    {"ghz", "gigahertz", "gigahertz", nullptr, false},
    {"ha", "hectare", "hectares", nullptr, false},
    {"HRS", "hours", "hours", nullptr, true},
    {"HR", "hour", "hours", nullptr, true},
    {"hz", "hertz", "hertz", nullptr, false},
    {"kbits", "kilobits", "kilobits", nullptr, false},
    {"kbit", "kilobit", "kilobits", nullptr, false},
    {"khz", "kilohertz", "kilohertz", nullptr, false},
    {"kmh", "kilometer", "kilometers", "hour", false},
    {"kms", "kilometres", "kilometers", nullptr, false},
    {"kn", "knot", "knots", nullptr, false},
    {"kWh", "kilowatt", "kilowatts", "hour", false},
    {"kwh", "kilowatt", "kilowatts", "hour", false},
    {"lbs", "pounds", "pounds", nullptr, false},
    {"lb", "pound", "pounds", nullptr, false},
    {"mhz", "megahertz", "megahertz", nullptr, false},
    {"mi", "mile", "miles", nullptr, false},
    {"MIN", "minute", "minutes", nullptr, true},
    {"MINS", "minutes", "minutes", nullptr, true},
    {"msec", "millisecond", "milliseconds", nullptr, false},
    {"ozs", "ounces", "ounces", nullptr, false},
    {"oz", "ounce", "ounces", nullptr, false},
    {"RAD", "radian", "radians", nullptr, true},
    {"SEC", "second", "seconds", nullptr, true},
    {"SECS", "seconds", "seconds", nullptr, true},
    {"sr", "steradian", "steradians", nullptr, false},
};

struct Named {
  const char* symbol;
  const char* one;
  const char* many;
};

// Only the one field of a prefix is used. It is put straight before the base unit word with no
// blank, so "km" reads as kilo joined to metres.
const Named kPrefixes[] = {
    {"a", "atto", nullptr},  {"f", "femto", nullptr}, {"p", "pico", nullptr},
    {"n", "nano", nullptr},  {"u", "micro", nullptr}, {"\xB5", "micro", nullptr},
    {"m", "milli", nullptr}, {"c", "centi", nullptr}, {"d", "deci", nullptr},
    {"da", "deca", nullptr}, {"h", "hecto", nullptr}, {"k", "kilo", nullptr},
    {"M", "Mega", nullptr},  {"G", "Giga", nullptr},  {"T", "Tera", nullptr},
    {"P", "Peta", nullptr},  {"E", "Exa", nullptr},
};

const Named kBaseUnits[] = {
    {"A", "ampere", "amperes"},   {"B", "Bell", "Bells"},        {"Bq", "Becquerel", "Becquerels"},
    {"C", "Coulomb", "Coulombs"}, {"cd", "candela", "candelas"}, {"F", "Farad", "Farads"},
    {"g", "gram", "grams"},       {"Gy", "Gray", "Grays"},       {"H", "Henry", "Henrys"},
    {"h", "hour", "hours"},       {"Hz", "hertz", "hertz"},      {"J", "Joule", "Joules"},
    {"K", "Kelvin", "Kelvins"},   {"l", "litre", "litres"},      {"lm", "lumen", "lumens"},
    {"lx", "lux", "lux"},         {"m", "metre", "metres"},      {"mol", "mole", "moles"},
    {"N", "Newton", "Newtons"},   {"Pa", "Pascal", "Pascals"},   {"s", "second", "seconds"},
    {"Sv", "Sievert", "Sieverts"}, {"T", "Tesla", "Teslas"},     {"t", "tonne", "tonnes"},
    {"V", "volt", "volts"},       {"W", "watt", "watts"},
};

// A symbol counts only when it is followed by the end, a blank, "-", ".", "/", a digit, or one of
// the three bytes that Exponent reads as the powers 2, 3 and 1.
bool UnitEnd(unsigned char c) {
  return c == 0 || c == ' ' || c == '-' || c == '.' || c == '/' || IsDigit(c) || c == 0xB2 ||
         c == 0xB3 || c == 0xB9;
}

size_t MatchSymbol(const char* text, const char* symbol, bool any_case) {
  size_t n = std::strlen(symbol);
  for (size_t i = 0; i < n; ++i) {
    char a = text[i], b = symbol[i];
    // Only the text's letters are raised; the symbol is compared as written. A text shorter than
    // the symbol fails at its terminator.
    if (any_case && a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (a != b) return 0;
  }
  return n;
}

// One unit at text: its words appended, the bytes used returned (0 when
// none fits).
size_t OneUnit(WordOut& out, const char* text, bool one) {
  const WholeUnit* whole = nullptr;
  const Named* prefix = nullptr;
  const Named* base = nullptr;
  size_t best = 0;
  for (const WholeUnit& u : kWholeUnits) {
    size_t n = MatchSymbol(text, u.symbol, u.any_case);
    if (n > best && UnitEnd(static_cast<unsigned char>(text[n]))) best = n, whole = &u;
  }
  for (const Named& b : kBaseUnits) {
    size_t n = MatchSymbol(text, b.symbol, false);
    if (n > best && UnitEnd(static_cast<unsigned char>(text[n]))) best = n, whole = nullptr, base = &b, prefix = nullptr;
  }
  for (const Named& p : kPrefixes) {
    size_t pn = MatchSymbol(text, p.symbol, false);
    if (!pn) continue;
    for (const Named& b : kBaseUnits) {
      size_t n = MatchSymbol(text + pn, b.symbol, false);
      if (n && pn + n > best && UnitEnd(static_cast<unsigned char>(text[pn + n])))
        best = pn + n, whole = nullptr, base = &b, prefix = &p;
    }
  }
  if (!best) return 0;
  if (whole) {
    // one picks the singular word.
    out.Append(one ? whole->one : whole->many);
    out.Push(' ');
    if (whole->after) {
      out.Append(whole->after);
      out.Push(' ');
    }
  } else {
    if (prefix) out.Append(prefix->one);
    out.Append(one ? base->one : base->many);
    out.Push(' ');
  }
  return best;
}

// An exponent after a unit; the bytes used, 0 when none.
size_t Exponent(WordOut& out, const char* text) {
  static const char* const kPowers[10] = {"power zero ", "one ", "squared ", "cubed ",
                                          "power four ", "power five ", "power six ",
                                          "power seven ", "power eight ", "power nine "};
  size_t i = 0;
  bool minus = text[0] == '-';
  if (minus) i = 1;
  auto c = static_cast<unsigned char>(text[i]);
  int d = IsDigit(c) ? c - '0' : c == 0xB2 ? 2 : c == 0xB3 ? 3 : c == 0xB9 ? 1 : -1;
  if (d < 0) return 0;
  if (minus) out.Append("minus ");
  out.Append(kPowers[d]);
  return i + 1;
}

}  // namespace

// Takes up to three lowered words; fewer than two are passed on as written. With three words, the
// first word's initial selects a title. The second-to-last word is kept in lower case, and the
// last word's initial selects "drive", "fort" or "street"; other initials add nothing in its
// place.
int ExpandContextAbbrev(WordOut& out, const char* text) {
  Counter c(out);
  char low[256];
  LowerCopy(low, sizeof low, text);
  char words[3][128];
  int n = 0;
  for (const char* p = low; *p && n < 3;) {
    int skip = ling::TextNextWord(words[n], sizeof words[n], p);
    if (!words[n][0]) break;
    ++n;
    p += skip;
  }
  if (n < 2) return PassWord(out, text);
  if (n == 3) {
    switch (words[0][0]) {
      case 'd': out.Append("Doctor "); break;
      case 's': out.Append("Saint "); break;
      case 'f': out.Append("Fort "); break;
      default: break;
    }
  }
  out.Append(words[n - 2]);
  out.Push(' ');
  switch (words[n - 1][0]) {
    case 'd': out.Append("drive "); break;
    case 'f': out.Append("fort "); break;
    case 's': out.Append("street "); break;
    default: break;
  }
  return c.Words();
}

// After TextReplacePrefix, the whole lowered text is read piece by piece. Letter runs of at most
// two letters, or of consonants only, are spelled letter by letter, and longer runs are said as
// words. Digit runs are read as cardinals, and every other byte is named as a symbol.
int ExpandWeb(WordOut& out, const char* text) {
  Counter c(out);
  char low[1024];
  LowerCopy(low, sizeof low, text);
  ling::TextReplacePrefix(out, low, ling::kWebPrefixes, ling::kWebPrefixWords);
  const auto* p = reinterpret_cast<const unsigned char*>(low);
  char run[1024];
  while (*p) {
    const unsigned char* start = p;
    if (ling::TextIsLowerLetter(*p)) {
      while (*p && ling::TextIsLowerLetter(*p)) ++p;
      size_t n = static_cast<size_t>(p - start);
      std::memcpy(run, start, n);
      run[n] = '\0';
      if (n <= 2 || ling::TextAllConsonants(run)) {
        ling::TextSpellLetters(out, run, ling::kLetterNames);
      } else {
        out.Append(run);
        out.Push(' ');
      }
    } else if (IsDigit(*p)) {
      while (IsDigit(*p)) ++p;
      size_t n = static_cast<size_t>(p - start);
      std::memcpy(run, start, n);
      run[n] = '\0';
      ExpandCardinal(out, run);
    } else if (*p == '%') {
      // A '%' is spelled together with up to two following bytes, or fewer at the end of the text.
      size_t n = 1;
      while (n < 3 && p[n]) ++n;
      std::memcpy(run, p, n);
      run[n] = '\0';
      ling::TextSpellCharacters(out, run, ling::kLetterNames, ling::kSymbolNames, ling::kDigitWords);
      p += n;
    } else {
      ling::TextNameSymbol(out, *p, ling::kSymbolNames);
      ++p;
    }
  }
  return c.Words();
}

// Each byte that Fold covers is replaced by its spelling. A to Z after the first byte are lowered,
// so "USA" becomes "Usa", and one blank ends the word.
int PassWord(WordOut& out, const char* text) {
  Counter c(out);
  bool first = true;
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    const char* folded = Fold(*p);
    if (folded) {
      out.Append(folded);
    } else if (!first && *p >= 'A' && *p <= 'Z') {
      out.Push(static_cast<char>(*p + 32));
    } else {
      out.Push(static_cast<char>(*p));
    }
    first = false;
  }
  out.Push(' ');
  return c.Words();
}

// Builds the reading in a local buffer so that a separator not followed by a unit can be undone.
// *used reports the bytes read and stops before such a separator. For example, "km/h" gives
// kilometres, per, hour, with 4 bytes used.
int ExpandUnit(WordOut& out, const char* text, bool one, int* used) {
  Counter c(out);
  char buf[1024];
  WordOut words(buf, sizeof buf);
  size_t at = OneUnit(words, text, one);
  size_t end = at;
  while (at) {
    size_t e = Exponent(words, text + at);
    at += e;
    end = at;
    char sep = text[at];
    if (sep == '/' || sep == '.' || sep == '-') {
      size_t mark = words.len;
      if (sep == '/') words.Append("per ");
      // The unit after "/" is always singular; after "." or "-" it keeps the caller's number.
      size_t n = OneUnit(words, text + at + 1, sep == '/' ? true : one);
      if (!n) {
        // Undoing drops the "per " and restores the terminator, while end stays before the
        // separator.
        words.len = mark;
        buf[mark] = '\0';
        break;
      }
      at += 1 + n;
      end = at;
    } else {
      break;
    }
  }
  *used = static_cast<int>(end);
  out.Append(buf);
  return c.Words();
}

}  // namespace etkz

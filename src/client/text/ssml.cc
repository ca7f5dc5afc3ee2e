/*
 * Turns an SSML document into the command text a speech preprocessor reads, and reports messages
 * and mark positions alongside it. SycSsmlToCommands feeds the input to expat, which calls
 * Reader::Start, Reader::End and OnText; these append the document's text to Reader::out with
 * blanks collapsed and insert commands such as \pause, \absduration, \abspitch, \gain, \vox, \emph
 * and \notif. Reader keeps one Frame per open element, recording what that element's end must
 * undo, and shares the current prosody and voice across all elements. The text of say-as and
 * phoneme is collected whole and rewritten when the element closes. Recoverable problems become
 * messages; depth, a wrong root element and output size stop the parse with a single error.
 */
#include "client/text/ssml.h"

// Debian's expat is built with DTD support, under which it declares the
// amplification limits of entity expansion.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Bounds against hostile documents: nesting, and the output (the text and
// its commands) against the input, so that entity expansion that passes
// expat's amplification check still cannot make the output grow without
// bound.
constexpr int kMaxDepth = 256;
// The input goes to XML_Parse in pieces of this size, so the length passed as int stays small
// however large the document is.
constexpr size_t kChunk = 64 * 1024;
// The output limit is input size times kOutputPerInputByte plus this slack: a 1000-byte document
// may produce at most 8000 + 65536 = 73536 bytes of text, captured text and mark names together.
constexpr size_t kOutputSlack = 64 * 1024;
constexpr size_t kOutputPerInputByte = 8;
// Longer breaks, whether from time or strength, are cut to this many milliseconds (60 s).
constexpr int kMaxBreakMs = 60000;
// A \phone argument longer than this would be cut by the preprocessor's
// word limit.
constexpr size_t kMaxPhoneArg = 200;

// Pause lengths of <break strength=...>, in milliseconds; a bare <break/>
// is medium.
struct Named {
  const char* name;
  double value;
};
constexpr Named kBreakStrengths[] = {{"none", 0},     {"x-weak", 100}, {"weak", 200},
                                     {"medium", 400}, {"strong", 700}, {"x-strong", 1200}};
// Speaking rates of the rate keywords, as multiples of the voice's rate.
constexpr Named kRates[] = {{"x-slow", 0.5}, {"slow", 0.75}, {"medium", 1.0},
                            {"fast", 1.5},   {"x-fast", 2.0}, {"default", 1.0}};
// Pitch levels of the pitch keywords, as multiples of the voice's pitch.
constexpr Named kPitches[] = {{"x-low", 0.7}, {"low", 0.85}, {"medium", 1.0},
                              {"high", 1.15}, {"x-high", 1.3}, {"default", 1.0}};
// Volumes of the volume keywords, in per cent of the voice's (the gain).
constexpr Named kVolumes[] = {{"silent", 0},  {"x-soft", 25},  {"soft", 50},      {"medium", 100},
                              {"loud", 150},  {"x-loud", 200}, {"default", 100}};

constexpr double kMinRate = 0.2, kMaxRate = 10;      // durations 10% to 500%
constexpr double kMinPitch = 0.25, kMaxPitch = 4;
// Gain is in per cent and is clamped to 0..kMaxGain; rate and pitch are clamped to their own
// bounds in SetProsody and DurationCommand.
constexpr double kMaxGain = 200;

// Exact, case-sensitive match by linear scan; the first entry with the name wins, and nullopt
// means the keyword is unknown.
template <size_t N>
std::optional<double> Lookup(const Named (&table)[N], std::string_view v) {
  for (const Named& n : table)
    if (v == n.name) return n.value;
  return std::nullopt;
}

// Characters are cast to unsigned char before isspace, because passing a negative char value is
// undefined behaviour.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string l(s);
  for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return l;
}

// An attribute value as a message quotes it: at most 64 bytes.
std::string Quote(std::string_view v) {
  // When the value is longer, it is cut to 64 bytes and n steps back while v[n] is a UTF-8
  // continuation byte (10xxxxxx), so a multi-byte character is never split: if byte 64 continues a
  // character, that whole character is dropped.
  if (v.size() <= 64) return "\"" + std::string(v) + "\"";
  size_t n = 64;
  while (n > 0 && (static_cast<unsigned char>(v[n]) & 0xC0) == 0x80) --n;
  return "\"" + std::string(v.substr(0, n)) + "...\"";
}

// A signed or unsigned decimal number followed by unit (exactly), e.g.
// "+10%", "-2st", "1.5s". sign tells whether a sign was written.
struct Quantity {
  double value;
  bool sign;
};
// Returns nullopt unless the unit is a suffix with something before it, and the rest is an
// optional sign followed only by digits and dots. With unit "" any such number matches. A leading
// "-" gives a negative value, e.g. "-2st" gives value -2 and sign true.
std::optional<Quantity> ParseQuantity(std::string_view v, std::string_view unit) {
  v = Trim(v);
  if (v.size() <= unit.size() || v.substr(v.size() - unit.size()) != unit) return std::nullopt;
  v.remove_suffix(unit.size());
  // The 32-byte cap keeps the copy passed to strtod small.
  if (v.empty() || v.size() > 32) return std::nullopt;
  const bool sign = v.front() == '+' || v.front() == '-';
  for (size_t i = sign ? 1 : 0; i < v.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(v[i])) && v[i] != '.') return std::nullopt;
  const std::string s(v);
  char* end = nullptr;
  const double d = std::strtod(s.c_str(), &end);
  // strtod must consume the whole string, which rejects "1.2.3" and "."; the earlier character
  // check already kept out exponents, "inf" and "nan", which strtod would otherwise accept.
  if (end != s.c_str() + s.size() || !std::isfinite(d) || s == "+" || s == "-") return std::nullopt;
  return Quantity{d, sign};
}

double Clamp(double x, double lo, double hi) { return x < lo ? lo : x > hi ? hi : x; }

// A keyword gives an absolute multiple of the voice's rate, not of cur. A signed percentage is
// relative to cur: with cur 1.2, "+50%" gives 1.8. An unsigned percentage scales cur: "80%" gives
// 0.96. A bare unsigned number multiplies cur, and a signed bare number is rejected.
std::optional<double> ParseRate(std::string_view v, double cur) {
  if (auto k = Lookup(kRates, v)) return k;
  if (auto q = ParseQuantity(v, "%")) return q->sign ? cur * (1 + q->value / 100) : cur * q->value / 100;
  if (auto q = ParseQuantity(v, "")) return q->sign ? std::nullopt : std::optional<double>(cur * q->value);
  return std::nullopt;
}

// Hz values become multiples of base_hz: with base 100 Hz, "150Hz" gives 1.5, and "+20Hz" with cur
// 1.0 gives (100 + 20) / 100 = 1.2. Semitones are accepted only when signed: "+12st" doubles cur
// and "-12st" halves it.
std::optional<double> ParsePitch(std::string_view v, double cur, double base_hz) {
  if (auto k = Lookup(kPitches, v)) return k;
  if (auto q = ParseQuantity(v, "%")) return q->sign ? cur * (1 + q->value / 100) : cur * q->value / 100;
  if (auto q = ParseQuantity(v, "Hz"))
    return q->sign ? (cur * base_hz + q->value) / base_hz : q->value / base_hz;
  if (auto q = ParseQuantity(v, "st")) return q->sign ? std::optional<double>(cur * std::pow(2, q->value / 12)) : std::nullopt;
  return std::nullopt;
}

// Keywords scale the voice's own gain: with own 80, "loud" gives 150 * 80 / 100 = 120. Decibels
// multiply cur, signed or not: "+6dB" gives about 2.0 times cur and "-6dB" about 0.5 times. A bare
// unsigned 50 with own 80 gives 40, and "+10" adds 8 to cur.
std::optional<double> ParseVolume(std::string_view v, double cur, double own) {
  if (auto k = Lookup(kVolumes, v)) return *k * own / 100;
  if (auto q = ParseQuantity(v, "dB")) return cur * std::pow(10, q->value / 20);
  if (auto q = ParseQuantity(v, "%")) return q->sign ? cur * (1 + q->value / 100) : cur * q->value / 100;
  // The older 0 to 100 scale, 100 the voice's own volume.
  if (auto q = ParseQuantity(v, "")) return q->sign ? cur + q->value * own / 100 : q->value * own / 100;
  return std::nullopt;
}

// A break's time: "500ms", "1.5s".
std::optional<double> ParseTime(std::string_view v) {
  // Signed times are rejected. "500ms" fails the "s" parse because "500m" is not a number, so each
  // unit matches only its own form: "1.5s" gives 1500 and "500ms" gives 500.
  if (auto q = ParseQuantity(v, "ms"); q && !q->sign) return q->value;
  if (auto q = ParseQuantity(v, "s"); q && !q->sign) return q->value * 1000;
  return std::nullopt;
}

// Case-insensitive after trimming: "EN", "en-GB" and "en_us" pass, while "eng" and "fr" do not.
bool IsEnglish(std::string_view lang) {
  const std::string l = Lower(Trim(lang));
  return l == "en" || l.rfind("en-", 0) == 0 || l.rfind("en_", 0) == 0;
}

// Expects a non-empty string of digits; callers pass only AllDigits text or std::to_string output.
// Only the last two digits decide: 11 to 13 take "th", so "112" gives "112th", "21" gives "21st"
// and "3" gives "3rd".
std::string Ordinal(std::string_view digits) {
  std::string s(digits);
  const int last2 = (s.size() >= 2 ? (s[s.size() - 2] - '0') * 10 : 0) + (s.back() - '0');
  const char* suffix = "th";
  if (last2 < 11 || last2 > 13) {
    if (last2 % 10 == 1) suffix = "st";
    else if (last2 % 10 == 2) suffix = "nd";
    else if (last2 % 10 == 3) suffix = "rd";
  }
  return s + suffix;
}

// ASCII digits only; an empty string is not all digits, so later checks such as Time's can rely on
// a non-empty part.
bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ---- say-as: the element's text rewritten into what the tokenizer reads
// the asked way.

// Runs of letters as initials, capitals joined by periods ("abc" "A.B.C.",
// which the tokenizer spells letter by letter; a lone letter stays a capital
// without a period, which would end the sentence), everything else one
// character at a time ("W3C" "W 3 C").
std::string Spell(std::string_view text) {
  std::string out;
  // Inserts at most one blank between pieces, never at the start, so "W3C" becomes "W 3 C" and not
  // " W  3  C".
  auto sep = [&] {
    if (!out.empty() && out.back() != ' ') out += ' ';
  };
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isalpha(c)) {
      size_t j = i;
      while (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j]))) ++j;
      sep();
      // A letter run of length one stays a bare capital ("a1" gives "A 1"), while "abc def" gives
      // "A.B.C. D.E.F.".
      if (j - i == 1) {
        out += static_cast<char>(std::toupper(c));
      } else {
        for (size_t k = i; k < j; ++k) {
          out += static_cast<char>(std::toupper(static_cast<unsigned char>(text[k])));
          out += '.';
        }
      }
      i = j;
    } else if (std::isspace(c)) {
      ++i;
    } else {
      // A digit, a mark or one UTF-8 character, alone.
      size_t j = i + 1;
      while (j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) ++j;
      // The piece runs from the lead byte through its continuation bytes, so a multi-byte UTF-8
      // character is copied whole.
      sep();
      out.append(text.substr(i, j - i));
      i = j;
    }
  }
  return out;
}

// Every digit stands alone between blanks, and other characters stay where they are: "12-3" builds
// "1 2 - 3 " and is trimmed to "1 2 - 3".
std::string Digits(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (!out.empty() && out.back() != ' ') out += ' ';
      out += c;
      out += ' ';
    } else {
      out += c;
    }
  }
  return std::string(Trim(out));
}

constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// A date in the order format names (m, d, y: "mdy", "dmy", "ymd", "md",
// "dm", "ym", "my", "d", "m", "y") written "March 4th, 2020".
std::optional<std::string> Date(std::string_view text, std::string_view format) {
  // Fields are maximal runs of letters and digits, so "3/4/2020", "3-4-2020" and "3 4 2020" all
  // give 3, 4, 2020. With "mdy" these become "March 4th, 2020", and with "dmy" they become "April
  // 3rd, 2020".
  std::vector<std::string> fields;
  std::string cur;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      cur += c;
    } else if (!cur.empty()) {
      fields.push_back(cur);
      cur.clear();
    }
  }
  if (!cur.empty()) fields.push_back(cur);
  // The field count must equal the format length: "3/4" with "mdy" is rejected, as is a format of
  // more than three letters.
  if (format.empty() || format.size() > 3 || fields.size() != format.size()) return std::nullopt;
  std::string month, day, year;
  for (size_t i = 0; i < format.size(); ++i) {
    const std::string& f = fields[i];
    switch (format[i]) {
      case 'm':
        // A numeric month must be 1 to 12 and is named from kMonths; a non-numeric month such as
        // "Mar" is kept as written; "13" fails. A letter given twice keeps the later field.
        if (AllDigits(f) && f.size() <= 2 && std::atoi(f.c_str()) >= 1 && std::atoi(f.c_str()) <= 12)
          month = kMonths[std::atoi(f.c_str()) - 1];
        else if (!AllDigits(f)) month = f;
        else return std::nullopt;
        break;
      case 'd':
        // A day is 1 to 31 with at most two digits; "04" goes through atoi and to_string and
        // becomes "4th".
        if (!AllDigits(f) || f.size() > 2 || std::atoi(f.c_str()) < 1 || std::atoi(f.c_str()) > 31) return std::nullopt;
        day = Ordinal(std::to_string(std::atoi(f.c_str())));
        break;
      case 'y':
        if (!AllDigits(f)) return std::nullopt;
        year = f;
        break;
      default:
        return std::nullopt;
    }
  }
  std::string out = month;
  if (!day.empty()) out += (out.empty() ? "" : " ") + day;
  // The comma goes only between a day and a year ("March 4th, 2020"); a month and a year take a
  // blank ("March 2020").
  if (!year.empty()) out += (out.empty() ? "" : (day.empty() ? " " : ", ")) + year;
  return out;
}

// "7:05" "7 05", "12:00" "12 o'clock", "7:05pm" "7:05 PM", "7:05:30"
// "7 05 and 30 seconds".
std::optional<std::string> Time(std::string_view text) {
  // A trailing am, pm, a.m. or p.m. is removed and kept as AM or PM; the length test leaves a text
  // that is only "pm" unchanged, and that text then fails the digit check.
  std::string t = Lower(Trim(text));
  std::string ampm;
  for (const char* s : {"a.m.", "p.m.", "am", "pm"}) {
    const size_t n = std::strlen(s);
    if (t.size() > n && t.compare(t.size() - n, n, s) == 0) {
      ampm = s[0] == 'a' ? "AM" : "PM";
      t = std::string(Trim(std::string_view(t).substr(0, t.size() - n)));
      break;
    }
  }
  std::vector<std::string> parts;
  size_t start = 0;
  // Splits on ':', '.' and 'h', so "7h05" and "7.05" read like "7:05". Only digit counts are
  // checked below, not ranges.
  for (size_t i = 0; i <= t.size(); ++i) {
    if (i == t.size() || t[i] == ':' || t[i] == '.' || t[i] == 'h') {
      parts.push_back(t.substr(start, i - start));
      start = i + 1;
    }
  }
  // The hour must be one or two digits, and minutes and seconds exactly two, with at most three
  // parts; "7" alone is accepted and treated as minutes "00".
  if (parts.size() > 3 || !AllDigits(parts[0]) || parts[0].size() > 2) return std::nullopt;
  for (size_t i = 1; i < parts.size(); ++i)
    if (!AllDigits(parts[i]) || parts[i].size() != 2) return std::nullopt;
  const std::string mm = parts.size() > 1 ? parts[1] : "00";
  std::string out;
  // With AM or PM the colon form is kept ("7pm" gives "7:00 PM"); without it, "00" minutes give
  // "o'clock" and other minutes are read after a blank.
  if (!ampm.empty()) out = parts[0] + ":" + mm + " " + ampm;
  else if (mm == "00") out = parts[0] + " o'clock";
  else out = parts[0] + " " + mm;
  // atoi drops a leading zero, so "7:05:09" ends "and 9 seconds".
  if (parts.size() == 3) out += " and " + std::to_string(std::atoi(parts[2].c_str())) + " seconds";
  return out;
}

// Groups of digits joined by hyphens ("1-800-555-1234"), which the tokenizer
// reads as a telephone number, digit by digit; one long group is read digit
// by digit.
std::string Telephone(std::string_view text) {
  // A leading '+' becomes "plus ". Any run of non-digits separates groups, so "(800) 555.1234"
  // gives "800-555-1234"; text with no digits leaves only the prefix.
  text = Trim(text);
  std::string out;
  if (!text.empty() && text.front() == '+') {
    out = "plus ";
    text.remove_prefix(1);
  }
  std::vector<std::string> groups;
  std::string cur;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      cur += c;
    } else if (!cur.empty()) {
      groups.push_back(cur);
      cur.clear();
    }
  }
  if (!cur.empty()) groups.push_back(cur);
  // A single group is spelled digit by digit: "5551234" gives "5 5 5 1 2 3 4".
  if (groups.size() == 1) return out + Digits(groups[0]);
  for (size_t i = 0; i < groups.size(); ++i) out += (i ? "-" : "") + groups[i];
  return out;
}

// "USD 12.50", "12.50 EUR" as "$12.50", "€12.50".
std::string Currency(std::string_view text) {
  // Codes match case-sensitively at the start or end of the trimmed text. The length test keeps a
  // bare "USD" unchanged; text without a code is returned trimmed.
  static constexpr std::pair<const char*, const char*> kCodes[] = {
      {"USD", "$"}, {"EUR", "\u20ac"}, {"GBP", "\u00a3"}, {"JPY", "\u00a5"}};
  const std::string t(Trim(text));
  for (const auto& [code, sign] : kCodes) {
    const size_t n = std::strlen(code);
    if (t.size() > n && t.compare(0, n, code) == 0) return sign + std::string(Trim(std::string_view(t).substr(n)));
    if (t.size() > n && t.compare(t.size() - n, n, code) == 0)
      return sign + std::string(Trim(std::string_view(t).substr(0, t.size() - n)));
  }
  return t;
}

// ---- phoneme: IPA and X-SAMPA onto the voice's phonetic-input labels.

struct PhoneMap {
  const char* symbol;
  const char* label;  // "" : the symbol is dropped; "*" stress; "." syllable
};
constexpr PhoneMap kIpa[] = {
    // Longest first where one symbol begins another.
    {"t\u0283", "ch"}, {"d\u0292", "jh"}, {"e\u026a", "ei"}, {"a\u026a", "ai"}, {"\u0254\u026a", "oi"},
    {"a\u028a", "au"}, {"o\u028a", "ou"}, {"\u0259\u028a", "ou"}, {"\u026a\u0259", "i@"}, {"\u025b\u0259", "e@"},
    {"e\u0259", "e@"}, {"\u028a\u0259", "u@"}, {"i\u02d0", "ii"}, {"u\u02d0", "uu"}, {"\u0251\u02d0", "aa"},
    {"\u0254\u02d0", "oo"}, {"\u025c\u02d0", "@@"}, {"\u026a", "i"}, {"i", "ii"}, {"\u025b", "e"}, {"e", "e"},
    {"\u00e6", "a"}, {"a", "a"}, {"\u0251", "aa"}, {"\u0252", "o"}, {"\u0254", "oo"}, {"o", "ou"},
    {"\u028a", "u"}, {"u", "uu"}, {"\u028c", "uh"}, {"\u0259", "@"}, {"\u0250", "@"}, {"\u025a", "@@"},
    {"\u025d", "@@"}, {"\u025c", "@@"}, {"\u1d7b", "i"}, {"\u0268", "i"},
    {"p", "p"}, {"b", "b"}, {"t", "t"}, {"d", "d"}, {"k", "k"}, {"g", "g"}, {"\u0261", "g"}, {"f", "f"},
    {"v", "v"}, {"\u03b8", "th"}, {"\u00f0", "dh"}, {"s", "s"}, {"z", "z"}, {"\u0283", "sh"}, {"\u0292", "zh"},
    {"h", "h"}, {"m", "m"}, {"n", "n"}, {"\u014b", "ng"}, {"l", "l"}, {"\u026b", "l"}, {"\u0279", "r"},
    {"r", "r"}, {"\u027e", "t"}, {"\u0294", "t"}, {"j", "y"}, {"w", "w"}, {"\u028d", "w"},
    {"\u02c8", "*"}, {"\u02cc", ""}, {".", "."}, {"\u02d0", ""}, {"\u0361", ""}, {"\u0329", ""}, {" ", ""},
};
constexpr PhoneMap kXSampa[] = {
    {"tS", "ch"}, {"dZ", "jh"}, {"eI", "ei"}, {"aI", "ai"}, {"OI", "oi"}, {"aU", "au"}, {"oU", "ou"},
    {"@U", "ou"}, {"I@", "i@"}, {"E@", "e@"}, {"U@", "u@"}, {"i:", "ii"}, {"u:", "uu"}, {"A:", "aa"},
    {"O:", "oo"}, {"3:", "@@"}, {"@`", "@@"}, {"3`", "@@"}, {"r\\", "r"}, {"I", "i"}, {"i", "ii"},
    {"E", "e"}, {"e", "e"}, {"{", "a"}, {"a", "a"}, {"A", "aa"}, {"Q", "o"}, {"O", "oo"}, {"o", "ou"},
    {"U", "u"}, {"u", "uu"}, {"V", "uh"}, {"@", "@"}, {"6", "@"}, {"3", "@@"},
    {"p", "p"}, {"b", "b"}, {"t", "t"}, {"d", "d"}, {"k", "k"}, {"g", "g"}, {"f", "f"}, {"v", "v"},
    {"T", "th"}, {"D", "dh"}, {"s", "s"}, {"z", "z"}, {"S", "sh"}, {"Z", "zh"}, {"h", "h"}, {"m", "m"},
    {"n", "n"}, {"N", "ng"}, {"l", "l"}, {"5", "l"}, {"r", "r"}, {"4", "t"}, {"?", "t"}, {"j", "y"},
    {"w", "w"}, {"W", "w"}, {"\"", "*"}, {"%", ""}, {".", "."}, {":", ""}, {" ", ""},
};

// The empty check matters because strchr would also find the string's terminating NUL if l[0] were
// '\0'.
bool IsVowelLabel(std::string_view l) {
  return !l.empty() && std::strchr("@aeiou", l[0]) != nullptr;
}

// The \phone argument of a transcription, or the first symbol that has no
// phone of the voice.
template <size_t N>
bool Transcribe(const PhoneMap (&table)[N], std::string_view ph, std::string* arg, std::string* unknown) {
  // The argument is a list of labels, each followed by '"', with '*' before the first vowel label
  // after a stress mark and '.' at syllable marks: IPA "ˈkæt" gives k"*a"t".
  arg->clear();
  bool stress = false;
  size_t i = 0;
  while (i < ph.size()) {
    const PhoneMap* best = nullptr;
    size_t best_len = 0;
    // The longest symbol matching at i wins, and among equal lengths the first in the table wins,
    // so "tʃ" becomes "ch" rather than "t" then "sh".
    for (const PhoneMap& m : table) {
      const size_t n = std::strlen(m.symbol);
      if (n > best_len && ph.substr(i, n) == m.symbol) {
        best = &m;
        best_len = n;
      }
    }
    // The unknown symbol is reported as one whole UTF-8 character: the lead byte and its
    // continuation bytes.
    if (!best) {
      size_t j = i + 1;
      while (j < ph.size() && (static_cast<unsigned char>(ph[j]) & 0xC0) == 0x80) ++j;
      *unknown = std::string(ph.substr(i, j - i));
      return false;
    }
    i += best_len;
    const std::string_view l = best->label;
    // A stress mark only sets a flag, so stress marks with no vowel after them produce nothing.
    if (l == "*") {
      stress = true;
    } else if (l == ".") {
      *arg += '.';
    } else if (!l.empty()) {
      if (stress && IsVowelLabel(l)) {
        *arg += '*';
        stress = false;
      }
      *arg += l;
      *arg += '"';
    }
  }
  // A transcription that yields no labels, such as one made only of blanks or stress marks,
  // returns false with unknown empty; EndCapture then reports that there are no phones.
  unknown->clear();
  return !arg->empty();
}

// ---- the reader

struct Prosody {
  // Rate and pitch are multiples of the voice's own values, and gain is in per cent; Reader::cur
  // starts with gain set from the options.
  double rate = 1, pitch = 1, gain = 100;
};

enum class Capture { kNone, kSayAs, kPhoneme };

// Every start tag pushes one Frame, even inside skipped or captured content, so each end tag pops
// the frame of its own element.
struct Frame {
  Prosody saved;
  bool prosody = false;    // the element changed the prosody
  bool voice = false;      // the element changed the voice
  std::string saved_voice;
  bool emphasis = false;   // the element opened an emphasis span
  bool paragraph = false;  // closes a paragraph
  bool sentence = false;   // closes a sentence
  bool skip = false;       // the content is not spoken
  Capture capture = Capture::kNone;
  std::string a, b;        // say-as interpret-as and format; phoneme alphabet and ph
};

struct Reader {
  XML_Parser parser = nullptr;
  const SsmlOptions* options = nullptr;
  SsmlResult* r = nullptr;
  // Text and commands accumulated so far; the caller receives it only when the parse succeeds.
  std::string out;
  size_t limit = 0;
  std::vector<Frame> stack;
  Prosody cur;
  std::string voice;  // the \vox name in force, empty for the default voice
  // Counts the open elements whose content is not spoken, including the element that began the
  // skipping and everything nested in it; text is dropped while it is above zero.
  int skip = 0;       // inside content that is not spoken
  // Stack index of the open say-as or phoneme whose text is being collected into captured, or -1
  // when none is.
  int capture_at = -1;
  std::string captured;
  bool failed = false;
  size_t dropped_messages = 0;

  // expat reports columns from 0, so one is added to give columns counted from 1.
  std::string Where() const {
    return "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
           std::to_string(XML_GetCurrentColumnNumber(parser) + 1) + ": ";
  }
  // After kMaxMessages, further messages are only counted, and a successful parse adds one line
  // giving that count.
  void Message(const std::string& m) {
    if (r->messages.size() < SsmlResult::kMaxMessages) r->messages.push_back(Where() + m);
    else ++dropped_messages;
  }
  // Only the first error is kept. Stopping without resuming makes the running XML_Parse return an
  // error, and SycSsmlToCommands then leaves this error in place.
  void Fail(const std::string& m) {
    if (failed) return;
    failed = true;
    r->error = Where() + m;
    XML_StopParser(parser, XML_FALSE);
  }
  // Mark names are stored in the result and not in out, so they are counted here to bring them
  // under the same limit.
  size_t kept = 0;  // bytes of mark names
  // Checked after each append, so out may exceed the limit by one append before the parse stops.
  bool Full() {
    if (out.size() + captured.size() + kept > limit) Fail("the document expands to more than " + std::to_string(limit) + " bytes of text");
    return failed;
  }

  // The document's own text: blanks collapsed to one, a backslash followed
  // by a blank so that it never begins a command.
  void Text(std::string_view s) {
    for (char c : s) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
      } else if (c == '\\') {
        out += "\\ ";
      } else {
        out += c;
      }
    }
    Full();
  }
  // Commands are padded with a blank on each side so they stand apart from neighbouring words.
  void Command(const std::string& c) {
    if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
    out += c;
    out += ' ';
    Full();
  }
  // Trailing blanks go, but not the one that keeps a backslash of the text
  // from a command.
  void TrimEnd() {
    while (!out.empty() && out.back() == ' ' && !(out.size() >= 2 && out[out.size() - 2] == '\\')) out.pop_back();
  }
  // A sentence end the preprocessor sees: a period unless the text has its
  // own mark, then a line end.
  void CloseSentence() {
    // Example: "Hello " becomes "Hello.\n" and "Why?" becomes "Why?\n"; empty output or output
    // already ending in a line end is left alone, so repeated closes add nothing.
    TrimEnd();
    if (out.empty() || out.back() == '\n') return;
    if (!std::strchr(".;!?", out.back())) out += '.';
    out += '\n';
  }
  // Ensures the paragraph ends in a blank line: "Hi" becomes "Hi.\n\n", and a paragraph that
  // already ends in "\n\n" gets no third line end.
  void CloseParagraph() {
    CloseSentence();
    if (out.empty()) return;
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\n\n") != 0) out += '\n';
  }

  // Duration in per cent is the inverse of the rate: rate 2 gives 50, rate 0.5 gives 200, and the
  // clamp keeps the result within 10..500.
  static int DurationCommand(double rate) {
    return static_cast<int>(std::lround(100 / Clamp(rate, kMinRate, kMaxRate)));
  }
  // Only values that differ from cur are sent. With all set, the comparison is against the voice's
  // own values (1, 1 and options->gain), because a \vox resets them. Pitch 1.15 is sent as
  // \abspitch{115}; rate or pitch exactly 1 is sent as 0.
  void SetProsody(const Prosody& p, bool all = false) {
    Prosody n{Clamp(p.rate, kMinRate, kMaxRate), Clamp(p.pitch, kMinPitch, kMaxPitch), Clamp(p.gain, 0, kMaxGain)};
    // 0 puts the regulator back on the voice's own durations and pitch.
    if (all ? n.rate != 1 : n.rate != cur.rate)
      Command("\\absduration{" + std::to_string(n.rate == 1 ? 0 : DurationCommand(n.rate)) + "}");
    if (all ? n.pitch != 1 : n.pitch != cur.pitch)
      Command("\\abspitch{" + std::to_string(n.pitch == 1 ? 0 : static_cast<int>(std::lround(n.pitch * 100))) + "}");
    if (all ? n.gain != options->gain : n.gain != cur.gain)
      Command("\\gain{" + std::to_string(static_cast<int>(std::lround(n.gain))) + "}");
    // cur keeps the clamped values, so later relative changes start from what was actually sent.
    cur = n;
  }

  // atts is expat's NULL-terminated array of name and value pairs; a non-English language only
  // produces a message.
  void CheckLang(const char** atts) {
    for (int i = 0; atts[i]; i += 2)
      if (std::strcmp(atts[i], "xml:lang") == 0 && !IsEnglish(atts[i + 1]))
        Message("xml:lang " + Quote(atts[i + 1]) + " is not English: read as English");
  }

  void Voice(Frame& f, const char** atts);
  void Start(const char* name, const char** atts);
  void End(const char* name);
  void EndCapture(Frame& f);
};

// Returns the value of the first attribute with this exact name, or null when there is none.
const char* Attr(const char** atts, const char* name) {
  for (int i = 0; atts[i]; i += 2)
    if (std::strcmp(atts[i], name) == 0) return atts[i + 1];
  return nullptr;
}

// The parser is created without namespace processing, so names arrive as written; everything up to
// the last colon is dropped, and "ssml:break" is handled as "break".
std::string_view LocalName(const char* name) {
  std::string_view n(name);
  const size_t colon = n.rfind(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Only the voices whose name matches (case-insensitive) are candidates when a name is given. A
// candidate scores 1000, loses 500 for another gender and loses up to 400 for the age difference,
// so gender always outweighs age.
void Reader::Voice(Frame& f, const char** atts) {
  const char* name = Attr(atts, "name");
  const char* gender = Attr(atts, "gender");
  const char* age = Attr(atts, "age");
  if (Attr(atts, "variant")) Message("voice variant is not chosen: the first voice that fits is taken");
  const std::vector<SsmlVoice>& voices = options->voices;
  const SsmlVoice* best = nullptr;
  int best_score = -1;
  for (const SsmlVoice& v : voices) {
    if (name && Lower(name) != Lower(v.name)) continue;
    int score = 1000;
    if (gender && Lower(gender) != Lower(v.gender)) score -= 500;
    // Example: age "30" against voices aged 25 and 40 gives scores 995 and 990.
    if (age) score -= std::min(400, std::abs(std::atoi(age) - v.age));
    // The strict comparison keeps the first of equally scored voices.
    if (score > best_score) {
      best = &v;
      best_score = score;
    }
  }
  if (!best && name) {
    Message("no voice " + Quote(name) + ": the current voice goes on");
    return;
  }
  if (!best) {
    Message("no voice to choose from: the current voice goes on");
    return;
  }
  if (gender && Lower(gender) != Lower(best->gender))
    Message("no voice of gender " + Quote(gender) + ": " + best->name + " is taken");
  // Choosing the voice already in force leaves f.voice false, so neither this start nor the end
  // sends \vox.
  if (best->name == voice) return;
  f.voice = true;
  f.saved_voice = voice;
  voice = best->name;
  Command("\\vox{" + voice + "}");
  // The current prosody is sent again against the new voice's defaults, because \vox returns the
  // regulator to that voice's own values.
  SetProsody(cur, true);  // a change of voice puts the regulator back on the voice's own values
}

void Reader::Start(const char* raw, const char** atts) {
  if (failed) return;
  // The depth is checked before the push, so the stack never holds more than kMaxDepth frames.
  if (stack.size() >= kMaxDepth) {
    Fail("elements nested deeper than " + std::to_string(kMaxDepth));
    return;
  }
  const std::string_view name = LocalName(raw);
  if (stack.empty() && name != "speak") {
    Fail("the document is " + Quote(name) + ", not speak");
    return;
  }
  // The frame is pushed before the skip and capture tests so End stays in step with every start
  // tag.
  stack.emplace_back();
  Frame& f = stack.back();
  if (skip > 0) {
    f.skip = true;
    ++skip;
    return;
  }
  // Inside say-as or phoneme, a nested element's tags are ignored, but OnText still adds its text
  // to captured.
  if (capture_at >= 0) {
    Message(Quote(name) + " inside say-as or phoneme: its text is read with the outer element");
    return;
  }
  CheckLang(atts);
  // These elements need nothing at their end: only voice does work, and lang and the others differ
  // only in the xml:lang check above.
  if (name == "speak" || name == "voice" || name == "lang" || name == "token" || name == "w") {
    if (name == "voice") Voice(f, atts);
  } else if (name == "p" || name == "paragraph") {
    CloseParagraph();
    f.paragraph = true;
  } else if (name == "s" || name == "sentence") {
    CloseSentence();
    f.sentence = true;
  } else if (name == "break") {
    std::optional<double> ms;
    if (const char* t = Attr(atts, "time")) {
      ms = ParseTime(t);
      if (!ms) Message("break time " + Quote(t) + " is not a time in s or ms");
    }
    if (!ms) {
      const char* s = Attr(atts, "strength");
      // A time that parses takes precedence; otherwise the strength applies, and a missing
      // strength reads as medium. s is therefore never null when the unknown-strength message
      // quotes it.
      ms = Lookup(kBreakStrengths, s ? s : "medium");
      if (!ms) {
        Message("break strength " + Quote(s) + " is unknown: medium");
        ms = Lookup(kBreakStrengths, "medium");
      }
    }
    if (*ms > kMaxBreakMs) {
      Message("a break of more than " + std::to_string(kMaxBreakMs / 1000) + " s is cut to that");
      ms = kMaxBreakMs;
    }
    const int n = static_cast<int>(std::lround(*ms));
    // A zero break, as with "none" or "0ms", sends no pause but adds a blank so that the words on
    // either side stay apart.
    if (n > 0) Command("\\pause{" + std::to_string(n) + "}");
    else Text(" ");  // no pause, but still a boundary between words
  } else if (name == "prosody") {
    // Every attribute is resolved against cur as it was before this element, not against one
    // another; the old cur is saved for End to put back.
    Prosody p = cur;
    if (const char* v = Attr(atts, "rate")) {
      if (auto x = ParseRate(v, cur.rate)) p.rate = *x;
      else Message("prosody rate " + Quote(v) + " is not a rate");
    }
    if (const char* v = Attr(atts, "pitch")) {
      if (auto x = ParsePitch(v, cur.pitch, options->base_pitch_hz)) p.pitch = *x;
      else Message("prosody pitch " + Quote(v) + " is not a pitch");
    }
    if (const char* v = Attr(atts, "volume")) {
      if (auto x = ParseVolume(v, cur.gain, options->gain)) p.gain = *x;
      else Message("prosody volume " + Quote(v) + " is not a volume");
    }
    for (const char* a : {"range", "contour", "duration"})
      if (Attr(atts, a)) Message(std::string("prosody ") + a + " is not followed: the voice keeps its own");
    f.saved = cur;
    f.prosody = true;
    SetProsody(p);
  } else if (name == "emphasis") {
    // Without a level, moderate applies. "reduced" only slows down, lowers and softens, with no
    // \emph span, and "none" changes nothing.
    const char* l = Attr(atts, "level");
    const std::string level = l ? l : "moderate";
    Prosody p = cur;
    if (level == "strong") {
      p.rate *= 0.8;
      p.pitch *= 1.2;
    } else if (level == "moderate") {
      p.rate *= 0.9;
      p.pitch *= 1.1;
    } else if (level == "reduced") {
      p.rate *= 1.1;
      p.pitch *= 0.95;
      p.gain *= 0.8;
    } else if (level != "none") {
      Message("emphasis level " + Quote(level) + " is unknown: moderate");
      p.rate *= 0.9;
      p.pitch *= 1.1;
    }
    f.saved = cur;
    f.prosody = true;
    if (level != "none" && level != "reduced") {
      Command("\\emph<{}");
      f.emphasis = true;
    }
    SetProsody(p);
  } else if (name == "say-as") {
    const char* i = Attr(atts, "interpret-as");
    const char* fmt = Attr(atts, "format");
    // The say-as attributes are kept verbatim; EndCapture lowercases them when it uses them.
    f.a = i ? i : "";
    f.b = fmt ? fmt : "";
    f.capture = Capture::kSayAs;
  } else if (name == "phoneme") {
    const char* a = Attr(atts, "alphabet");
    const char* ph = Attr(atts, "ph");
    f.a = a ? a : "ipa";
    f.b = ph ? ph : "";
    f.capture = Capture::kPhoneme;
  } else if (name == "sub") {
    const char* alias = Attr(atts, "alias");
    // With an alias, the alias is spoken and the element's content is skipped; without one, the
    // content is read.
    if (alias) {
      Text(alias);
      f.skip = true;
      ++skip;
    } else {
      Message("sub without alias: its text is read");
    }
  } else if (name == "mark") {
    const char* n = Attr(atts, "name");
    if (!n) {
      Message("mark without a name is left out");
    } else {
      // Marks are numbered from 1 in document order, and \notif carries that number.
      SsmlMark m{n, 0, static_cast<int>(r->marks.size()) + 1};
      if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
      // The separating blank is written first so Command adds none, and the offset then points
      // exactly at the backslash of \notif.
      m.offset = out.size();
      Command("\\notif{" + std::to_string(m.number) + "}");
      kept += m.name.size();
      r->marks.push_back(std::move(m));
    }
  } else if (name == "audio") {
    Message("audio is not played: its content is read instead");
  } else if (name == "lexicon") {
    Message("lexicon is not read: the words are read with the voice's own lexicon");
    f.skip = true;
    ++skip;
  } else if (name == "desc" || name == "meta" || name == "metadata") {
    f.skip = true;
    ++skip;
  } else {
    Message("element " + Quote(name) + " is unknown: its text is read");
  }
  if (f.capture != Capture::kNone) {
    capture_at = static_cast<int>(stack.size()) - 1;
    captured.clear();
  }
}

void Reader::EndCapture(Frame& f) {
  const std::string text(Trim(captured));
  captured.clear();
  capture_at = -1;
  if (f.capture == Capture::kPhoneme) {
    const std::string alphabet = Lower(f.a);
    std::string arg, unknown;
    bool ok = false;
    // Any other alphabet leaves ok false and unknown empty, so only the unknown-alphabet message
    // is given.
    if (alphabet == "ipa") ok = Transcribe(kIpa, f.b, &arg, &unknown);
    else if (alphabet == "x-sampa" || alphabet == "xsampa") ok = Transcribe(kXSampa, f.b, &arg, &unknown);
    else Message("phoneme alphabet " + Quote(f.a) + " is unknown: the text is read");
    // A symbol with no phone and a transcription with no phones are reported separately; either
    // way the captured text is read instead.
    if (!ok && !unknown.empty()) Message("phoneme " + Quote(f.b) + ": no phone for " + Quote(unknown) + ": the text is read");
    else if (!ok && (alphabet == "ipa" || alphabet == "x-sampa" || alphabet == "xsampa"))
      Message("phoneme without phones: the text is read");
    // Over kMaxPhoneArg bytes the transcription is not used and the text is read instead.
    if (ok && arg.size() > kMaxPhoneArg) {
      Message("phoneme " + Quote(f.b) + " is too long for one word: the text is read");
      ok = false;
    }
    if (ok) Command("\\phone{" + arg + "}");
    else Text(text);
    return;
  }
  // Every kind and format is compared in lower case, so "Ordinal" and "ordinal" behave the same;
  // unknown kinds are read as written.
  const std::string kind = Lower(f.a);
  std::string format = Lower(f.b);
  if (kind == "characters" || kind == "spell-out" || kind == "letters" || kind == "verbatim") {
    Text(Spell(text));
  } else if (kind == "cardinal" || (kind == "number" && (format.empty() || format == "cardinal"))) {
    Text(text);
  } else if (kind == "ordinal" || (kind == "number" && format == "ordinal")) {
    // Only plain digits gain an ordinal suffix; "3rd" or "III" is read as written.
    if (AllDigits(text)) Text(Ordinal(text));
    else Text(text);
  } else if (kind == "digits" || (kind == "number" && format == "digits")) {
    Text(Digits(text));
  } else if (kind == "date") {
    // An empty format always fails Date and is read as written without a message.
    if (auto d = Date(text, format)) Text(*d);
    else {
      if (!format.empty()) Message("date " + Quote(text) + " does not fit the format " + Quote(f.b) + ": read as written");
      Text(text);
    }
  } else if (kind == "time") {
    if (auto t = Time(text)) Text(*t);
    else {
      Message("time " + Quote(text) + " is not a time: read as written");
      Text(text);
    }
  } else if (kind == "telephone") {
    Text(Telephone(text));
  } else if (kind == "currency") {
    Text(Currency(text));
  } else {
    Message("say-as " + Quote(f.a) + " is not known: read as written");
    Text(text);
  }
}

// The name is not checked, since expat already reports mismatched tags as an error.
void Reader::End(const char*) {
  if (failed || stack.empty()) return;
  // The frame is moved out before the pop because EndCapture still needs it; at is its index, to
  // be compared with capture_at.
  Frame f = std::move(stack.back());
  const int at = static_cast<int>(stack.size()) - 1;
  stack.pop_back();
  // Frames of skipped content only lower the skip count; nothing was set up for them.
  if (f.skip) {
    --skip;
    return;
  }
  // The rewritten text comes before closing emphasis and restoring prosody, so it is spoken with
  // this element's own settings.
  if (at == capture_at) EndCapture(f);
  if (f.emphasis) Command("\\emph>{}");
  // After \vox restores the outer voice, the current prosody is sent again, because the voice
  // change reset it; the element's saved prosody is restored next.
  if (f.voice) {
    voice = f.saved_voice;
    Command("\\vox{" + voice + "}");
    const Prosody p = cur;
    SetProsody(p, true);
  }
  if (f.prosody) SetProsody(f.saved);
  if (f.sentence) CloseSentence();
  if (f.paragraph) CloseParagraph();
  // When the root closes, the trailing blank goes.
  if (stack.empty()) TrimEnd();
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** atts) {
  static_cast<Reader*>(data)->Start(name, atts);
}
void XMLCALL OnEnd(void* data, const XML_Char* name) { static_cast<Reader*>(data)->End(name); }
void XMLCALL OnText(void* data, const XML_Char* s, int len) {
  auto* rd = static_cast<Reader*>(data);
  // Text is dropped after a failure, inside unspoken content, and outside any element.
  if (rd->failed || rd->skip > 0 || rd->stack.empty()) return;
  if (rd->capture_at >= 0) {
    rd->captured.append(s, static_cast<size_t>(len));
    rd->Full();
  } else {
    rd->Text(std::string_view(s, static_cast<size_t>(len)));
  }
}
// An external entity is never read.
int XMLCALL OnExternal(XML_Parser p, const XML_Char* context, const XML_Char*, const XML_Char* system_id,
                       const XML_Char*) {
  // Returning OK without parsing the entity means it adds no text.
  auto* rd = static_cast<Reader*>(XML_GetUserData(p));
  rd->Message("external entity " + Quote(system_id ? system_id : context ? context : "") + " is not read");
  return XML_STATUS_OK;
}
// Entities that expat reports as skipped add no text; they only produce a message.
void XMLCALL OnSkipped(void* data, const XML_Char* name, int) {
  static_cast<Reader*>(data)->Message("entity " + Quote(name) + " is not read");
}

}  // namespace

// Returns false with error set and marks cleared on any parse error or Fail; out stays empty then.
// Messages are kept either way.
bool SycSsmlToCommands(std::string_view ssml, std::string* out, SsmlResult* r, const SsmlOptions& options) {
  *r = SsmlResult{};
  out->clear();
  Reader rd;
  rd.options = &options;
  rd.r = r;
  rd.cur.gain = Clamp(options.gain, 0, kMaxGain);
  // Example: a 10-byte document may produce up to 80 + 65536 bytes.
  rd.limit = ssml.size() * kOutputPerInputByte + kOutputSlack;
  // UTF-8 whatever the declaration says: the caller has read the text as UTF-8.
  rd.parser = XML_ParserCreate("UTF-8");
  if (!rd.parser) {
    r->error = "line 1, column 1: no memory for the XML parser";
    return false;
  }
  XML_SetUserData(rd.parser, &rd);
  XML_SetElementHandler(rd.parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(rd.parser, OnText);
  XML_SetExternalEntityRefHandler(rd.parser, OnExternal);
  XML_SetSkippedEntityHandler(rd.parser, OnSkipped);
  // Parameter entities and external DTD subsets are never loaded, so the document's text comes
  // only from itself.
  XML_SetParamEntityParsing(rd.parser, XML_PARAM_ENTITY_PARSING_NEVER);
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4)
  // Entities may expand a document at most tenfold once it has produced
  // 1 MiB (expat's defaults: a hundredfold after 8 MiB).
  XML_SetBillionLaughsAttackProtectionMaximumAmplification(rd.parser, 10.0f);
  XML_SetBillionLaughsAttackProtectionActivationThreshold(rd.parser, 1u << 20);
#endif
  bool ok = true;
  size_t at = 0;
  // A do-while, so an empty input still makes one final XML_Parse call, and expat reports that the
  // document has no element.
  do {
    const size_t n = std::min(kChunk, ssml.size() - at);
    const bool last = at + n == ssml.size();
    if (XML_Parse(rd.parser, ssml.data() + at, static_cast<int>(n), last) != XML_STATUS_OK) {
      ok = false;
      // When Fail stopped the parser, its own error is kept in place of expat's generic one.
      if (!rd.failed) {
        r->error = "line " + std::to_string(XML_GetCurrentLineNumber(rd.parser)) + ", column " +
                   std::to_string(XML_GetCurrentColumnNumber(rd.parser) + 1) + ": " +
                   XML_ErrorString(XML_GetErrorCode(rd.parser));
      }
      break;
    }
    at += n;
  } while (at < ssml.size());
  if (rd.failed) ok = false;
  // The count of dropped messages is added only on success.
  if (ok && rd.dropped_messages > 0)
    r->messages.push_back(std::to_string(rd.dropped_messages) + " more messages left out");
  XML_ParserFree(rd.parser);
  if (!ok) {
    r->marks.clear();
    return false;
  }
  *out = std::move(rd.out);
  return true;
}

// A cheap prefix test, with no parse: after an optional UTF-8 byte order mark, it skips blanks,
// XML declarations and comments, then needs the literal tag "<speak".
bool SycLooksLikeSsml(std::string_view t) {
  if (t.substr(0, 3) == "\xEF\xBB\xBF") t.remove_prefix(3);
  for (;;) {
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    // An unterminated declaration or comment answers false.
    if (t.substr(0, 5) == "<?xml") {
      const size_t e = t.find("?>");
      if (e == std::string_view::npos) return false;
      t.remove_prefix(e + 2);
    } else if (t.substr(0, 4) == "<!--") {
      const size_t e = t.find("-->");
      if (e == std::string_view::npos) return false;
      t.remove_prefix(e + 3);
    } else {
      // The character after "<speak" must end the name, so "<speaker>" does not count, while
      // "<speak>", "<speak/>" and "<speak xmlns=...>" do.
      return t.substr(0, 6) == "<speak" &&
             (t.size() == 6 || std::isspace(static_cast<unsigned char>(t[6])) || t[6] == '>' || t[6] == '/');
    }
  }
}

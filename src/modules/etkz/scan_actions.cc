// What the scanner's rules do with their match.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ling/word_tables.h"
#include "modules/etkz/normalise.h"
#include "modules/etkz/scan_error.h"
#include "modules/etkz/scan_state.h"

namespace etkz {

// Throwing carries the message out of the generated scanner's fatal-error path to RunScanner's
// caller, so the failure ends only the current line.
void ScanFailed(const char* message) { throw ScanError{message}; }

namespace {

using ling::WordOut;

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// All tokens pushed between two Space calls share one group number, because the counter rises only
// for the first token after white space. offset is the start of the current match, so every token
// of one rule shares it. cls and eos are stored as pointers, not copied.
void Push(ScanState& s, TokenKind kind, const char* text, size_t n, const char* cls,
          const char* eos) {
  Token t{};
  t.kind = kind;
  // Token text holds 36 bytes, so longer words are cut to 35 bytes plus the NUL.
  if (n > sizeof t.text - 1) n = sizeof t.text - 1;
  std::memcpy(t.text, text, n);
  t.text[n] = '\0';
  t.cls = cls;
  t.eos = eos;
  if (s.new_group) {
    ++s.group;
    s.new_group = false;
  }
  t.group = s.group;
  t.offset = s.match;
  s.sink.token(s.sink.context, t);
}

// A copy of the first n bytes of a match.
struct Match {
  // A match longer than 2099 bytes is cut to fit, and a negative length gives an empty copy; the
  // NUL end lets normalisers take it as a C string.
  char text[2100];
  Match(const char* t, int n) {
    if (n < 0) n = 0;
    if (n > static_cast<int>(sizeof text) - 1) n = sizeof text - 1;
    std::memcpy(text, t, static_cast<size_t>(n));
    text[n] = '\0';
  }
};

// The normaliser writes into the shared 4096-byte s.words, which EmitWords then splits into
// tokens; the count it returns is not needed.
void Expand(ScanState& s, int (*expand)(WordOut&, const char*), const char* text,
            const char* cls) {
  WordOut out(s.words, sizeof s.words);
  expand(out, text);
  EmitWords(s, s.words, cls);
}

// Marks named in punctuation mode 1.
bool NamedInMode1(char c) { return c && std::strchr("\"()-<>[]{}", c) != nullptr; }

// Mode 2 names every mark, mode 1 only those in NamedInMode1, and mode 0 none; the name is emitted
// as _SYMBOL_ words before any punctuation token for the mark.
void NameMark(ScanState& s, unsigned char c) {
  if (s.modes->punct == 2 || (s.modes->punct == 1 && NamedInMode1(static_cast<char>(c)))) {
    char buf[64];
    WordOut out(buf, sizeof buf);
    ling::TextNameSymbol(out, c, ling::kSymbolNames);
    EmitWords(s, buf, "_SYMBOL_");
  }
}

}  // namespace

// The kind depends only on a word's first byte. For "( three - forty-five ) " that gives a
// bracket, the word "three", the punctuation "-", the word "forty-five" and a bracket. An empty or
// all-blank string pushes nothing.
void EmitWords(ScanState& s, const char* words, const char* cls) {
  const char* p = words;
  while (*p) {
    while (*p == ' ') ++p;
    const char* w = p;
    while (*p && *p != ' ') ++p;
    if (p == w) break;
    auto n = static_cast<size_t>(p - w);
    if (*w == '(' || *w == ')')
      Push(s, TokenKind::kBracket, w, n, nullptr, nullptr);
    else if (std::strchr(",-:;", *w))
      Push(s, TokenKind::kPunct, w, n, "_PUNCT_", nullptr);
    else
      Push(s, TokenKind::kWord, w, n, cls, nullptr);
  }
}

// Clearing abbrev means a later period is treated as a sentence end, not as the period of an
// abbreviation.
void EmitPunct(ScanState& s, const char* punct, const char* eos) {
  Push(s, TokenKind::kPunct, punct, std::strlen(punct), nullptr, eos);
  s.abbrev = false;
}

void Space(ScanState& s) { s.new_group = true; }

// text[1] picks the mode. For P and R, a '-' third byte sets 0, otherwise a '+' fourth byte sets
// 2, else 1. Any other letter sets the text mode by its position in "usctda", and an unknown
// letter sets 0. 'u' also puts roman and punct back to their ScanModes defaults.
int Escape(ScanState& s, const char* text) {
  ScanModes& m = *s.modes;
  char c = text[1];
  if (c == 'P' || c == 'R') {
    int arg = text[2] == '-' ? 0 : text[3] == '+' ? 2 : 1;
    (c == 'P' ? m.punct : m.roman) = arg;
  } else {
    static const char kTextModes[] = "usctda";
    const char* at = std::strchr(kTextModes, c);
    m.text = at ? static_cast<int>(at - kTextModes) : 0;
    if (c == 'u') {
      m.roman = 1;
      m.punct = 0;
    }
  }
  s.new_group = true;
  return 0;
}

// The final delimiter byte is given back, and so is a period just before it, so the period comes
// back through the period rules with abbrev set. For "Main St. " (9 bytes) keep drops to 7, and
// "Main St" is expanded.
int ContextAbbrev(ScanState& s, const char* text, int len) {
  int keep = len - 1;  // the delimiter is scanned again
  if (keep > 0 && text[keep - 1] == '.') --keep;
  Match m(text, keep);
  Expand(s, ExpandContextAbbrev, m.text, "_CONTEXT_ABREV_");
  s.abbrev = true;
  return keep;
}

// A mark or white space just before the last byte gives both last bytes back: "Dr. " keeps 2, so
// ". " is scanned again. A final white-space byte is kept instead; any other final byte is given
// back.
int Abbreviation(ScanState& s, const char* text, int len, const char* spoken) {
  char last = text[len - 1];
  char before = len >= 2 ? text[len - 2] : '\0';
  int keep;
  bool kept_space = false;
  if (before && std::strchr(" \t\n\r\">)]}',?;.:!*-", before))
    keep = len - 2;
  else if (IsWhite(last))
    keep = len, kept_space = true;
  else
    keep = len - 1;
  // Title always sets abbrev. When the white space was eaten here, no Space rule runs, so the
  // group is opened and abbrev cleared by hand.
  Title(s, spoken);
  // With its white space kept, no period can follow the abbreviation.
  if (kept_space) {
    s.new_group = true;
    s.abbrev = false;
  }
  return keep;
}

// The spoken form gets one trailing blank so EmitWords can split it; a multi-word form gives one
// _TITLE_ token per word.
void Title(ScanState& s, const char* spoken) {
  char buf[64];
  WordOut out(buf, sizeof buf);
  out.Append(spoken);
  out.Push(' ');
  EmitWords(s, buf, "_TITLE_");
  s.abbrev = true;
}

// Only the first three bytes are compared, case-sensitively; text matching no day emits nothing
// and leaves abbrev unchanged.
void DayName(ScanState& s, const char* text) {
  static const char* const kDays[][2] = {{"Mon", "Monday"}, {"Tue", "Tuesday"},
                                         {"Wed", "Wednesday"}, {"Thu", "Thursday"},
                                         {"Fri", "Friday"}, {"Sat", "Saturday"},
                                         {"Sun", "Sunday"}};
  for (const auto& d : kDays)
    if (std::strncmp(text, d[0], 3) == 0) Title(s, d[1]);
}

void Road(ScanState& s, const char* text, char kind, char direction, const char* cls) {
  WordOut out(s.words, sizeof s.words);
  ExpandRoad(out, text, kind, direction);
  EmitWords(s, s.words, cls);
  s.abbrev = false;
}

// The last byte is given back. The direction is the first byte of the last white-space-delimited
// word, folded to upper case, so "1234 West" gives 'W'. Without white space, the match's first
// byte is used.
int RoadDirection(ScanState& s, const char* text, int len) {
  int keep = len - 1;
  Match m(text, keep);
  int i = keep;
  while (i > 0 && !IsWhite(m.text[i - 1])) --i;
  char d = m.text[i];
  if (d >= 'a') d = static_cast<char>(d - 32);
  Road(s, m.text, 0, d, "_NUMBER_ROAD_");
  return keep;
}

// Only the first byte becomes a token; the rest of the match is not read here.
void Initial(ScanState& s, const char* text) {
  char buf[3] = {text[0], ' ', '\0'};
  EmitWords(s, buf, "_INITIALS_");
}

// A leading letter plus apostrophe is emitted first as its own _WORD_ token, written with a plain
// apostrophe, and spelling starts after those two bytes.
void Initials(ScanState& s, const char* text, int len) {
  WordOut out(s.words, sizeof s.words);
  const char* rest = text;
  if (len > 1 && (text[1] == '\'' || text[1] == '\x92')) {
    char word[4] = {text[0], '\'', ' ', '\0'};
    EmitWords(s, word, "_WORD_");
    rest = text + 2;
  }
  ling::TextSpellLetters(out, rest, ling::kLetterNames);
  EmitWords(s, s.words, "_INITIALS_");
}

// s.one is set before expansion and left in place, so Degrees, Measure and Unit rules that follow
// choose singular or plural from this number.
void Number(ScanState& s, int (*expand)(WordOut&, const char*), const char* text, int len,
            const char* cls) {
  Match m(text, len);
  s.one = ling::TextIsOne(m.text, '.') != 0;
  Expand(s, expand, m.text, cls);
  s.abbrev = false;
}

void DigitDate(ScanState& s, const char* text, int len) {
  Match m(text, len);
  WordOut out(s.words, sizeof s.words);
  ExpandDigitDate(out, m.text, s.country);
  EmitWords(s, s.words, "_NUMBER_DIGIT_DATE_");
  s.abbrev = false;
}

// The AM or PM words come from the first a, A, p or P in the match; when none appears, "( P-M ) "
// is appended.
void Hour(ScanState& s, const char* text, int len) {
  Match m(text, len);
  WordOut out(s.words, sizeof s.words);
  ExpandHour(out, m.text);
  const char* ap = std::strpbrk(m.text, "aApP");
  out.Append(ap && (*ap == 'a' || *ap == 'A') ? "( A-M ) " : "( P-M ) ");
  EmitWords(s, s.words, "_NUMBER_HOUR_");
  s.abbrev = false;
}

int Web(ScanState& s, const char* text, int len) {
  while (len > 1 && std::strchr(".,;:!?", text[len - 1])) --len;
  Match m(text, len);
  Expand(s, ExpandWeb, m.text, "_WEB_");
  return len;
}

// A final hyphen is dropped from the word, yet still counted in the kept length. After that, a '-'
// or '_' just before the last byte cuts both bytes from the word and gives the last one back:
// "ab-c" expands "ab", keeps 3 and rescans "c".
int Word(ScanState& s, const char* text, int len) {
  int n = len;
  int keep = len;
  if (n > 1 && text[n - 1] == '-') --n;  // a final hyphen is dropped
  if (n >= 3 && (text[n - 2] == '-' || text[n - 2] == '_')) {
    keep = n - 1;
    n -= 2;
  }
  Match w(text, n);
  char plain[2100];
  size_t k = 0;
  for (const char* p = w.text; *p; ++p)
    if (*p != '-' && *p != '\'' && *p != '\x92' && *p != ' ') plain[k++] = *p;
  plain[k] = '\0';
  const char* cls = "_MC_";
  // The case class is judged on the word with hyphens, apostrophes and blanks removed: all upper
  // _HC_, all lower _LC_, one capital then lower _IC_, otherwise _MC_.
  if (ling::TextAllUpper(plain))
    cls = "_HC_";
  else if (ling::TextAllLower(plain))
    cls = "_LC_";
  else if (ling::TextIsUpperLetter(static_cast<unsigned char>(plain[0])) && ling::TextAllLower(plain + 1))
    cls = "_IC_";
  char low[2100];
  std::memcpy(low, plain, k + 1);
  ling::TextLower(low);
  // Letters are spelled for consonant-only words, for "ATB", or for any run of three equal vowels
  // in either case; any other word goes through PassWord.
  bool spell = ling::TextAllConsonants(plain) || std::strcmp(w.text, "ATB") == 0;
  for (const char* triple : {"aaa", "eee", "iii", "ooo", "uuu"}) spell = spell || std::strstr(low, triple);
  WordOut out(s.words, sizeof s.words);
  if (spell)
    ling::TextSpellLetters(out, w.text, ling::kLetterNames);
  else
    PassWord(out, w.text);
  EmitWords(s, s.words, cls);
  return keep;
}

// The last byte is given back. A lowercase st, nd, rd or th suffix on more than two kept bytes is
// cut from the numeral but kept in whole. That way, when the numeral is read as a word, the suffix
// is part of the word.
int Roman(ScanState& s, const char* text, int len) {
  static const char* const kCommonWords[] = {
      "C",  "CC", "CCC", "CCCI", "CCI", "CD", "CI", "CLI", "CM", "CML", "CV",
      "CXI", "D", "DC",  "DCC",  "DCL", "DLI", "DV", "DX", "I",  "ID",  "IL",
      "L",  "LD", "LDX", "LI",   "M",   "MC",  "MCC", "MD", "MDC", "MI", "ML",
      "MLD", "MLV", "MM", "MMM", "MX",  "V",   "VI",  "VL", "X",  "XL", ""};
  int keep = len - 1;
  Match whole(text, keep);
  Match letters(text, keep);
  bool ordinal = false;
  if (keep > 2) {
    const char* suffix = letters.text + keep - 2;
    if (!std::strcmp(suffix, "st") || !std::strcmp(suffix, "nd") || !std::strcmp(suffix, "rd") ||
        !std::strcmp(suffix, "th")) {
      ordinal = true;
      letters.text[keep - 2] = '\0';
    }
  }
  int value = ling::TextRomanValue(letters.text);
  int mode = s.modes->roman;
  WordOut out(s.words, sizeof s.words);
  // A non-numeral (value 0), roman mode 0, or mode 1 with a common word all keep the text as a
  // word, spelled if it has only consonants.
  if (value == 0 || mode == 0 || (mode == 1 && ling::TextInList(letters.text, kCommonWords))) {
    if (ling::TextAllConsonants(whole.text))
      ling::TextSpellLetters(out, whole.text, ling::kLetterNames);
    else
      PassWord(out, whole.text);
    EmitWords(s, s.words, "_WORD_");
    return keep;
  }
  char digits[8];
  // The value is printed as decimal digits because the number engines read digit strings, not
  // integers.
  std::snprintf(digits, sizeof digits, "%d", value);
  if (ordinal) {
    NumberWords(out, digits, static_cast<int>(std::strlen(digits)), kOrdinal);
    EmitWords(s, s.words, "_ORDINAL_");
  } else {
    ExpandCardinal(out, digits);
    EmitWords(s, s.words, "_CARDINAL_");
  }
  return keep;
}

// The scale is the match's last byte: C Celsius, F Fahrenheit, any other Kelvin.
void Degrees(ScanState& s, const char* text) {
  char scale = text[std::strlen(text) - 1];
  const char* name = scale == 'C' ? "Celsius " : scale == 'F' ? "Fahrenheit " : "Kelvin ";
  WordOut out(s.words, sizeof s.words);
  out.Append(s.one ? "( degree " : "( degrees ");
  out.Append(name);
  out.Append(") ");
  EmitWords(s, s.words, "_NUMBER_DEGREE_");
}

void Measure(ScanState& s, const char* one, const char* many) {
  EmitWords(s, s.one ? one : many, "_NUMBER_DEGREE_");
}

// The first byte of the match is skipped and then counted back into the returned length. When no
// unit fits, 0 is returned and nothing is emitted.
int Unit(ScanState& s, const char* text, int len) {
  Match m(text + 1, len - 1);
  WordOut out(s.words, sizeof s.words);
  int used = 0;
  ExpandUnit(out, m.text, s.one, &used);
  if (used == 0) return 0;
  EmitWords(s, s.words, "_NUMBER_UNIT_");
  return used + 1;
}

// Byte 0xAD is named as '-', the same way Punctuation turns it into a hyphen token.
void Operator(ScanState& s, unsigned char c) {
  char buf[64];
  WordOut out(buf, sizeof buf);
  ling::TextNameOperator(out, c == 0xAD ? '-' : c, ling::kOperatorNames);
  EmitWords(s, buf, "_MATH_");
}

// All names are gathered into one buffer and emitted together, so "!!!!" names only two marks.
// Byte 0xA0 is named only in punctuation mode 2.
void Symbols(ScanState& s, const char* text, int len) {
  WordOut out(s.words, sizeof s.words);
  for (int i = 0; i < len; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // In a run of one symbol only the first two are named.
    if (i >= 2 && text[i - 1] == text[i] && text[i - 2] == text[i]) continue;
    if (c == 0xA0 && s.modes->punct != 2) continue;
    ling::TextNameSymbol(out, c, ling::kSymbolNames);
  }
  EmitWords(s, s.words, "_SYMBOL_");
}

// The leading byte is read as "dot". The letters after it are spelled when the match is under 5
// bytes or has no vowels, so ".com" gives "dot" and three letters.
void Dot(ScanState& s, const char* text, int len) {
  Match letters(text + 1, len - 1);
  WordOut out(s.words, sizeof s.words);
  out.Append("dot ");
  if (len < 5 || ling::TextAllConsonants(letters.text))
    ling::TextSpellLetters(out, letters.text, ling::kLetterNames);
  else
    PassWord(out, letters.text);
  EmitWords(s, s.words, "_WORD_");
}

// After an abbreviation, the period becomes a non-final "no" mark only before a capital or after
// white space; otherwise it is absorbed. Either way abbrev is cleared.
void SentenceEnd(ScanState& s, bool capital_follows) {
  if (s.abbrev) {
    if (capital_follows || s.new_group) EmitPunct(s, ".", "no");
    s.abbrev = false;
    return;
  }
  if (s.modes->punct == 2) EmitWords(s, "dot ", "_SYMBOL_");
  EmitPunct(s, ".", "yes");
}

// Two periods count as one final period, three or four as an ellipsis, and five or more as one
// "maybe" period that is never named aloud.
void Periods(ScanState& s, int count, bool at_end) {
  if (count == 1) {
    // A period that ends the text ends its sentence, abbreviation or not.
    if (at_end) s.abbrev = false;
    SentenceEnd(s, false);
    return;
  }
  bool named = s.modes->punct == 2;
  if (count == 2) {
    if (named) EmitWords(s, "dot ", "_SYMBOL_");
    EmitPunct(s, ".", "yes");
  } else if (count <= 4) {
    if (named) EmitWords(s, "three dot ", "_SYMBOL_");
    EmitPunct(s, "...", "yes");
  } else {
    EmitPunct(s, ".", "maybe");
  }
}

// Only the first byte picks the sentence-end token: 0x85 gives "...", 0x95 and 0xB7 give ".", and
// any other byte stands as itself.
void Marks(ScanState& s, const char* text, int len) {
  if (s.modes->punct != 0) {
    WordOut out(s.words, sizeof s.words);
    for (int i = 0; i < len; ++i)
      ling::TextNameSymbol(out, static_cast<unsigned char>(text[i]), ling::kSymbolNames);
    EmitWords(s, s.words, "_SYMBOL_");
  }
  auto c = static_cast<unsigned char>(text[0]);
  char one[2] = {text[0], '\0'};
  EmitPunct(s, c == 0x85 ? "..." : (c == 0x95 || c == 0xB7) ? "." : one, "yes");
}

// Adjacent repeats yield one token each run; several Windows-1252 quote and dash bytes become an
// ASCII apostrophe or hyphen in the token.
void Punctuation(ScanState& s, const char* text, int len) {
  for (int i = 0; i < len; ++i) {
    if (i > 0 && text[i] == text[i - 1]) continue;
    auto c = static_cast<unsigned char>(text[i]);
    NameMark(s, c);
    char mark[2] = {text[i], '\0'};
    if (c == 0x82 || c == 0x91 || c == 0x92) mark[0] = '\'';
    if (c == 0x96 || c == 0x97 || c == 0xAD) mark[0] = '-';
    Push(s, TokenKind::kPunct, mark, 1, "_PUNCT_", nullptr);
  }
  s.abbrev = false;
}

// Quotes produce no token, only names in the punctuation modes that ask for them, once for each
// run of equal bytes.
void Quotes(ScanState& s, const char* text, int len) {
  for (int i = 0; i < len; ++i)
    if (i == 0 || text[i] != text[i - 1]) NameMark(s, static_cast<unsigned char>(text[i]));
}

}  // namespace etkz

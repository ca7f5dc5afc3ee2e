#include "ling/text_utils.h"

#include <array>
#include <cstring>

#include "appl/charset.h"
#include "ling/word_tables.h"

namespace ling {

namespace {

enum : unsigned char {
  kConsonant = 1,
  kVowel = 2,
  kUpper = 4,
  kLower = 8,
  kSymbol = 16,
  kWhite = 32,
};

// Position + 1 of each byte in the letter, symbol and operator sets (0 when
// absent), and its class bits.
struct CharTables {
  std::array<unsigned char, 256> cls{};
  std::array<unsigned char, 256> upper_pos{};
  std::array<unsigned char, 256> lower_pos{};
  std::array<unsigned char, 256> symbol_pos{};
  std::array<unsigned char, 256> operator_pos{};
};

void Mark(CharTables& t, const char* members, unsigned char bit) {
  for (const char* p = members; *p; ++p) t.cls[static_cast<unsigned char>(*p)] |= bit;
}

CharTables MakeTables() {
  CharTables t;
  Mark(t, "BCDFGHJKLMNPQRSTVWXZbcdfghjklmnpqrstvwxz", kConsonant);
  Mark(t, "\xC7\xD1\x8A\x8E\xD0\xFE\xE7\xF1\x9A\x9E\xF0\xDE\xDF", kConsonant);
  Mark(t, "AEIOUYaeiouy\x8C\x9F\xD8\x9C\xFF\xF8", kVowel);
  for (int c = 0xC0; c <= 0xFD; ++c) {
    bool vowel = (c <= 0xC6) || (c >= 0xC8 && c <= 0xCF) || (c >= 0xD2 && c <= 0xD6) ||
                 (c >= 0xD9 && c <= 0xDD) || (c >= 0xE0 && c <= 0xE6) ||
                 (c >= 0xE8 && c <= 0xEF) || (c >= 0xF2 && c <= 0xF6) || (c >= 0xF9);
    if (vowel) t.cls[c] |= kVowel;
  }
  Mark(t, " \t\n\r", kWhite);
  for (int i = 0; i < kLetterCount; ++i) {
    auto u = static_cast<unsigned char>(kUpperLetters[i]);
    auto l = static_cast<unsigned char>(kLowerLetters[i]);
    t.cls[u] |= kUpper;
    t.cls[l] |= kLower;
    if (!t.upper_pos[u]) t.upper_pos[u] = static_cast<unsigned char>(i + 1);
    if (!t.lower_pos[l]) t.lower_pos[l] = static_cast<unsigned char>(i + 1);
  }
  for (int i = 0; i < kSymbolCount; ++i) {
    auto s = static_cast<unsigned char>(kSymbols[i]);
    t.cls[s] |= kSymbol;
    t.symbol_pos[s] = static_cast<unsigned char>(i + 1);
  }
  for (int i = 0; i < kOperatorCount; ++i)
    t.operator_pos[static_cast<unsigned char>(kOperators[i])] = static_cast<unsigned char>(i + 1);
  return t;
}

const CharTables& Tables() {
  static const CharTables tables = MakeTables();
  return tables;
}

bool Has(unsigned char c, unsigned char bit) { return (Tables().cls[c] & bit) != 0; }

int AllIn(const char* text, unsigned char bits) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    if (!(Tables().cls[*p] & bits)) return 0;
  return 1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Appends a word and returns the number of words it counts for.
int AppendCounted(WordOut& out, const char* word) {
  out.Append(word);
  return TextCountWords(word);
}

}  // namespace

void WordOut::Append(const char* s) { Append(s, std::strlen(s)); }

void WordOut::Append(const char* s, size_t n) {
  if (size == 0) return;
  size_t room = size - 1 - len;
  if (n > room) {
    n = room;
    cut = true;
  }
  std::memcpy(text + len, s, n);
  len += n;
  text[len] = '\0';
}

int TextRomanValue(const char* text) {
  int i = static_cast<int>(std::strlen(text)) - 1;
  if (i < 0) return 0;
  auto at = [&](char c) { return i >= 0 && text[i] == c; };
  int v = 0;
  while (at('I')) {
    if (++v > 3) return 0;
    --i;
  }
  if (at('V')) {
    v += 5;
    --i;
    if (at('I')) {
      if (v != 5) return 0;
      v = 4;
      --i;
    }
  }
  // Tens, hundreds and thousands share one shape: at most three rounds of
  // the letter, each of which may take a subtractive letter before it.
  struct Order {
    char letter, minus;
    int step, limit, take;
  };
  auto rounds = [&](const Order& o) {
    for (int n = 0; at(o.letter); ++n) {
      if (n == 3) return false;
      v += o.step;
      --i;
      if (at(o.minus)) {
        if (v >= o.limit) return false;
        v -= o.take;
        --i;
      }
    }
    return true;
  };
  // A five-step letter takes one of two subtractive letters before it.
  auto five = [&](char letter, int step, char minus_a, int take_a, char minus_b, int take_b) {
    if (!at(letter)) return true;
    v += step;
    --i;
    int take = at(minus_a) ? take_a : at(minus_b) ? take_b : 0;
    if (take) {
      if (v >= step + step / 10) return false;
      v -= take;
      --i;
    }
    return true;
  };
  if (!rounds({'X', 'I', 10, 11, 1})) return 0;
  if (!five('L', 50, 'V', 5, 'X', 10)) return 0;
  if (!rounds({'C', 'X', 100, 110, 10})) return 0;
  if (!five('D', 500, 'C', 100, 'L', 50)) return 0;
  if (!rounds({'M', 'C', 1000, 1100, 100})) return 0;
  return i < 0 ? v : 0;
}

void TextLower(char* text) {
  for (; *text; ++text) *text = static_cast<char>(SycLower(static_cast<unsigned char>(*text)));
}

int TextCountWords(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p && !TextIsWhite(*p)) ++p;
  int n = 1;
  while (*p) {
    while (*p && TextIsWhite(*p)) ++p;
    if (!*p) break;
    ++n;
    while (*p && !TextIsWhite(*p)) ++p;
  }
  return n;
}

int TextCountFollowingWords(const char* text) { return TextCountWords(text) - 1; }

int TextNextWord(char* buf, size_t size, const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p && TextIsWhite(*p)) ++p;
  size_t n = 0;
  while (*p && !TextIsWhite(*p)) {
    if (n + 1 < size) buf[n++] = static_cast<char>(*p);
    ++p;
  }
  if (size > 0) buf[n] = '\0';
  while (*p && TextIsWhite(*p)) ++p;
  return static_cast<int>(reinterpret_cast<const char*>(p) - text);
}

int TextNextDigitRun(char* buf, size_t size, const char* text) {
  const char* p = text;
  while (*p && !IsDigit(*p)) ++p;
  size_t n = 0;
  while (IsDigit(*p)) {
    if (n + 1 < size) buf[n++] = *p;
    ++p;
  }
  if (size > 0) buf[n] = '\0';
  while (*p && !IsDigit(*p)) ++p;
  return static_cast<int>(p - text);
}

int TextRemoveAll(char* text, const char* pattern) {
  size_t plen = std::strlen(pattern);
  if (plen == 0) return 0;
  int removed = 0;
  char* at = text;
  while ((at = std::strstr(at, pattern)) != nullptr) {
    std::memmove(at, at + plen, std::strlen(at + plen) + 1);
    ++removed;
  }
  return removed;
}

int TextIsOne(const char* text, char decimal_separator) {
  char thousands = decimal_separator == '.' ? ',' : '.';
  const char* p = text;
  while (*p && !IsDigit(*p)) ++p;
  while (*p == '0' || *p == thousands) ++p;
  if (*p != '1') return 0;
  char after = p[1];
  return IsDigit(after) || after == decimal_separator || after == thousands ? 0 : 1;
}

int TextReplacePrefix(WordOut& out, char* text, const char* const* prefixes,
                      const char* const* spoken) {
  for (int i = 0; prefixes[i][0]; ++i) {
    size_t n = std::strlen(prefixes[i]);
    if (std::strncmp(text, prefixes[i], n) != 0) continue;
    std::memmove(text, text + n, std::strlen(text + n) + 1);
    return AppendCounted(out, spoken[i]);
  }
  return 0;
}

int TextInList(const char* text, const char* const* list) {
  for (; (*list)[0]; ++list)
    if (std::strcmp(text, *list) == 0) return 1;
  return 0;
}

bool TextIsConsonant(unsigned char c) { return Has(c, kConsonant); }
bool TextIsVowel(unsigned char c) { return Has(c, kVowel); }
bool TextIsUpperLetter(unsigned char c) { return Has(c, kUpper); }
bool TextIsLowerLetter(unsigned char c) { return Has(c, kLower); }
bool TextIsSymbol(unsigned char c) { return Has(c, kSymbol); }
bool TextIsWhite(unsigned char c) { return Has(c, kWhite); }

int TextAllConsonants(const char* text) { return AllIn(text, kConsonant); }
int TextAllLetters(const char* text) { return AllIn(text, kConsonant | kVowel); }
int TextAllUpper(const char* text) { return AllIn(text, kUpper); }
int TextAllLower(const char* text) { return AllIn(text, kLower); }
int TextAllSymbols(const char* text) { return AllIn(text, kSymbol); }
int TextAllDigits(const char* text) {
  for (; *text; ++text)
    if (!IsDigit(*text)) return 0;
  return 1;
}

int TextSpellLetters(WordOut& out, const char* text, const char* const* names) {
  int words = 0;
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    int pos = Tables().lower_pos[*p];
    if (!pos) pos = Tables().upper_pos[*p];
    if (pos) words += AppendCounted(out, names[pos - 1]);
  }
  return words;
}

int TextNameSymbol(WordOut& out, unsigned char c, const char* const* names) {
  int pos = Tables().symbol_pos[c];
  return pos ? AppendCounted(out, names[pos - 1]) : 0;
}

int TextNameOperator(WordOut& out, unsigned char c, const char* const* names) {
  int pos = Tables().operator_pos[c];
  return pos ? AppendCounted(out, names[pos - 1]) : 0;
}

int TextSpellSymbols(WordOut& out, const char* text, const char* const* names) {
  int words = 0;
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    words += TextNameSymbol(out, *p, names);
  return words;
}

int TextSpellDigits(WordOut& out, const char* text, const char* const* digit_words) {
  int digits = 0;
  for (const char* p = text; *p; ++p) {
    if (!IsDigit(*p)) continue;
    out.Append(digit_words[*p - '0']);
    ++digits;
  }
  return digits;
}

int TextSpellCharacters(WordOut& out, const char* text, const char* const* letter_names,
                        const char* const* symbol_names, const char* const* digit_words) {
  int words = 0;
  char one[2] = {0, 0};
  for (const char* p = text; *p; ++p) {
    one[0] = *p;
    if (IsDigit(*p))
      words += AppendCounted(out, digit_words[*p - '0']);
    else if (TextIsSymbol(static_cast<unsigned char>(*p)))
      words += TextNameSymbol(out, static_cast<unsigned char>(*p), symbol_names);
    else
      words += TextSpellLetters(out, one, letter_names);
  }
  return words;
}

}  // namespace ling

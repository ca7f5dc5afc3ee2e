// Spoken forms of characters and numbers, and the letter-to-sound reading of
// a whole word: digit runs, single characters and letter runs, each unit
// ending in " | ".
#include <cstring>
#include <string>

#include "modules/exsc/xsc.h"

namespace xsc {

namespace {

// Each character has one spoken form, with an optional replacement that CharPron uses only when
// the accent equals kAccent850.
struct CharPronEntry {
  const char* text;
  const char* text850;  // null: the same for accent 850
};

// By 7-bit character code; letters the same in both cases.
constexpr CharPronEntry kChars[128] = {
    {"n * uh l | ", nullptr},  // 0
    {"s t ~ aa t | @ v | h * e d . @ r | ", "s t ~ aa t | @ v | h * e d . @@ | "},  // 1
    {"s t ~ aa t | @ v | t * e k s t | ", nullptr},  // 2
    {"~ e n d | @ v | t * e k s t | ", nullptr},  // 3
    {"~ e n d | @ v | t r a n z . m * i . sh n | ", "~ e n d | @ v | t r ah n s . m * i . sh n | "},  // 4
    {"i ng . k w * ai @ r | ", "i ng . k w * ai r | "},  // 5
    {"@ k . n * o . l i jh | ", nullptr},  // 6
    {"b * e l | ", nullptr},  // 7
    {"b * a k . s p ei s | ", nullptr},  // 8
    {"h ~ o . r i . z * o n . t l | t * a b | ", nullptr},  // 9
    {"l * ai n . f ii d | ", nullptr},  // 10
    {"v * @@ . t i . k l | t ~ a b | ", nullptr},  // 11
    {"f * oo m . f ii d | ", "f * oo r m . f ii d | "},  // 12
    {"k * a . r i jh | r i . t ~ @@ n | ", nullptr},  // 13
    {"sh ~ i f t | * au t | ", nullptr},  // 14
    {"sh ~ i f t | * i n | ", nullptr},  // 15
    {"d ~ ei . t @ | l * i ng k | i . s k ~ ei p | ", nullptr},  // 16
    {"d i . v * ai s | k @ n . t r ~ ou l | w * uh n | ", nullptr},  // 17
    {"d i . v * ai s | k @ n . t r ~ ou l | t * uu | ", nullptr},  // 18
    {"d i . v * ai s | k @ n . t r ~ ou l | th r * ii | ", nullptr},  // 19
    {"d i . v * ai s | k @ n . t r ~ ou l | f * oo r | ", nullptr},  // 20
    {"n * e . g @ t . i v | @ k . n * o . l i jh | ", nullptr},  // 21
    {"s * i ng . k r @ . n ai z | ", nullptr},  // 22
    {"~ e n d | t * e k s t | b l * o k | ", nullptr},  // 23
    {"k * a n . s l | ", nullptr},  // 24
    {"~ e n d | @ v | m * ii . d i@ m | ", "~ e n d | @ v | m * ii . d ii @ m | "},  // 25
    {"s * uh b . s t i . t y uu t | ", "s * uh b . s t i . t uu t | "},  // 26
    {"i . s k * ei p | ", nullptr},  // 27
    {"f * ii l d | s * e . p @ . r ~ ei t . @ r | ", "f * ii l d | s * e . p @ . r ~ ei t . @@ | "},  // 28
    {"g r * uu p | s * e . p @ . r ~ ei t . @ r | ", "g r * uu p | s * e . p @ . r ~ ei t . @@ | "},  // 29
    {"r * e . k oo d | s * e . p @ . r ~ ei t . @ r | ", "r * e . k @@ d | s * e . p @ . r ~ ei t . @@ | "},  // 30
    {"y * uu . n i t | s * e . p @ . r ~ ei t . @ r | ", "y * uu . n i t | s * e . p @ . r ~ ei t . @@ | "},  // 31
    {"s p * ei s | ", nullptr},  // 32
    {"~ e k s . k l @ m . * ei . sh n | m ~ aa k | ", nullptr},  // 33
    {"d * uh . b l | k w ~ ou t | ", nullptr},  // 34
    {"h * a sh | ", nullptr},  // 35
    {"d * o . l @ r | ", "d * o . l @@ | "},  // 36
    {"p @ . s * e n t | ", "p @@ . s * e n t | "},  // 37
    {"@ n d | ", nullptr},  // 38
    {"@ . p * o s . t r @ . f ii | ", nullptr},  // 39
    {"* ou . p @ n | p @ . r * e n . th @ . s i s | ", nullptr},  // 40
    {"k l * ou s | p @ . r * e n . th @ . s i s | ", nullptr},  // 41
    {"* a s . t @ . r i s k | ", nullptr},  // 42
    {"p l * uh s | ", nullptr},  // 43
    {"k * o . m @ | ", nullptr},  // 44
    {"m * ai . n @ s | ", nullptr},  // 45
    {"d * o t | ", nullptr},  // 46
    {"s l * a sh | ", nullptr},  // 47
    {"z * i@ . r ou | ", "z * i . r ou | "},  // 48
    {"w * uh n | ", nullptr},  // 49
    {"t * uu | ", nullptr},  // 50
    {"th r * ii | ", nullptr},  // 51
    {"f * oo r | ", nullptr},  // 52
    {"f * ai v | ", nullptr},  // 53
    {"s * i k s | ", nullptr},  // 54
    {"s * e . v n | ", nullptr},  // 55
    {"* ei t | ", nullptr},  // 56
    {"n * ai n | ", nullptr},  // 57
    {"k * ou . l @ n | ", nullptr},  // 58
    {"s ~ e . m ii . k * ou . l @ n | ", nullptr},  // 59
    {"l * e s . dh @ n | ", nullptr},  // 60
    {"* ii . k w @ l z | ", nullptr},  // 61
    {"g r * ei t . @ . dh @ n | ", "g r * ei t . @@ . dh @ n | "},  // 62
    {"k w * e s . ch @ n | m ~ aa k | ", nullptr},  // 63
    {"* a t | ", nullptr},  // 64
    {"* ei | ", nullptr},  // 65
    {"b * ii | ", nullptr},  // 66
    {"s * ii | ", nullptr},  // 67
    {"d * ii | ", nullptr},  // 68
    {"* ii | ", nullptr},  // 69
    {"* e f | ", nullptr},  // 70
    {"jh * ii | ", nullptr},  // 71
    {"* ei ch | ", nullptr},  // 72
    {"* ai | ", nullptr},  // 73
    {"jh * ei | ", nullptr},  // 74
    {"k * ei | ", nullptr},  // 75
    {"* e l | ", nullptr},  // 76
    {"* e m | ", nullptr},  // 77
    {"* e n | ", nullptr},  // 78
    {"* ou | ", nullptr},  // 79
    {"p * ii | ", nullptr},  // 80
    {"k y * uu | ", nullptr},  // 81
    {"* aa r | ", "* aa | "},  // 82
    {"* e s | ", nullptr},  // 83
    {"t * ii | ", nullptr},  // 84
    {"y * uu | ", nullptr},  // 85
    {"v * ii | ", nullptr},  // 86
    {"d * uh . b l . y ~ uu | ", nullptr},  // 87
    {"* e k s | ", nullptr},  // 88
    {"w * ai | ", nullptr},  // 89
    {"z * e d | ", "z * ii | "},  // 90
    {"l * e f t | b r ~ a . k i t | ", "l * e f t | b r ~ a . k @ t | "},  // 91
    {"b * a k . s l a sh | ", nullptr},  // 92
    {"r * ai t | b r ~ a . k i t | ", "r * ai t | b r ~ a . k @ t | "},  // 93
    {"k * a . r i t | ", "k * a . r @ t | "},  // 94
    {"* uh n . d @ . s k ~ oo r | ", "* uh n . d @@ . s k ~ oo r | "},  // 95
    {"s * i ng . g l | k w ~ ou t | ", nullptr},  // 96
    {"* ei | ", nullptr},  // 97
    {"b * ii | ", nullptr},  // 98
    {"s * ii | ", nullptr},  // 99
    {"d * ii | ", nullptr},  // 100
    {"* ii | ", nullptr},  // 101
    {"* e f | ", nullptr},  // 102
    {"jh * ii | ", nullptr},  // 103
    {"* ei ch | ", nullptr},  // 104
    {"* ai | ", nullptr},  // 105
    {"jh * ei | ", nullptr},  // 106
    {"k * ei | ", nullptr},  // 107
    {"* e l | ", nullptr},  // 108
    {"* e m | ", nullptr},  // 109
    {"* e n | ", nullptr},  // 110
    {"* ou | ", nullptr},  // 111
    {"p * ii | ", nullptr},  // 112
    {"k y * uu | ", nullptr},  // 113
    {"* aa r | ", "* aa | "},  // 114
    {"* e s | ", nullptr},  // 115
    {"t * ii | ", nullptr},  // 116
    {"y * uu | ", nullptr},  // 117
    {"v * ii | ", nullptr},  // 118
    {"d * uh . b l . y ~ uu | ", nullptr},  // 119
    {"* e k s | ", nullptr},  // 120
    {"w * ai | ", nullptr},  // 121
    {"z * e d | ", "z * ii | "},  // 122
    {"l * e f t | b r ~ ei s | ", nullptr},  // 123
    {"v * @@ . t i . k l | b ~ aa r | ", "v * @@ . t i . k l | b ~ aa | "},  // 124
    {"r * ai t | b r ~ ei s | ", nullptr},  // 125
    {"t * i l . d @ | ", nullptr},  // 126
    {"d i . l * ii t | ", nullptr},  // 127
};

// Number words have the same shape as CharPronEntry and are read through Pick, so a null text850
// falls back to text for every accent.
struct NumberWord {
  const char* text;
  const char* text850;
};

// Indexed by value 0 to 19. Number reads it for the hundreds digit (v / 100, 1 to 9), for the last
// digit after a tens word, and for whole remainders under 20.
constexpr NumberWord kUnits[20] = {
    {"z * i@ . r ou | ", "z * i . r ou | "}, {"w * uh n | ", nullptr}, {"t * uu | ", nullptr},
    {"th r * ii | ", nullptr}, {"f * oo r | ", nullptr}, {"f * ai v | ", nullptr}, {"s * i k s | ", nullptr},
    {"s * e . v n | ", nullptr}, {"* ei t | ", nullptr}, {"n * ai n | ", nullptr}, {"t * e n | ", nullptr},
    {"i . l * e . v n | ", nullptr}, {"t w * e l v | ", nullptr}, {"th @@ . t * ii n | ", nullptr},
    {"f oo . t * ii n | ", "f oo r . t * ii n | "}, {"f i f . t * ii n | ", nullptr},
    {"s i k s . t * ii n | ", nullptr}, {"s ~ e . v n . t * ii n | ", nullptr}, {"ei t . * ii n | ", nullptr},
    {"n ai n . t * ii n | ", nullptr}};
// Starts at twenty, so the index is v / 10 - 2: 20 to 29 read entry 0 and 90 to 99 read entry 7.
// Values under 20 never reach this table.
constexpr NumberWord kTens[8] = {
    {"t w * e n . t ii | ", nullptr}, {"th * @@ . t ii | ", nullptr}, {"f * oo . t ii | ", "f * oo r . t ii | "},
    {"f * i f . t ii | ", nullptr}, {"s * i k s . t ii | ", nullptr}, {"s * e . v n . t ii | ", nullptr},
    {"* ei t . ii | ", nullptr}, {"n * ai n . t ii | ", nullptr}};

// Accent 850 with a non-null text850 gives text850. Any other accent, or a null text850, gives
// text.
const char* Pick(const NumberWord& w, int accent) {
  return accent == kAccent850 && w.text850 ? w.text850 : w.text;
}

// Appends the spoken form of a non-negative v by recursing on the millions and thousands
// quotients, then adding hundreds and the last two digits. For example, 1205 recurses with 1 for
// "one", adds the thousand word, leaves 205, adds "two hundred", leaves 5, then adds "and five". A
// millions quotient above 999 recurses further through the same steps.
void Number(long long v, int accent, std::string* out) {
  // This decides both the "and" before a remainder and whether zero is spoken at all.
  bool before = false;  // a million, a thousand or a hundred came first
  if (v >= 1000000) {
    Number(v / 1000000, accent, out);
    *out += accent == kAccent850 ? "m ~ i . l y @ n | " : "m ~ i . l i@ n | ";
    v %= 1000000;
    before = true;
  }
  if (v >= 1000) {
    Number(v / 1000, accent, out);
    *out += "th ~ au . z n d | ";
    v %= 1000;
    before = true;
  }
  if (v >= 100) {
    *out += Pick(kUnits[v / 100], accent);
    *out += "h ~ uh n . d r @ d | ";
    v %= 100;
    before = true;
  }
  // After a larger part, a zero remainder adds nothing, so 3000 ends with the thousand word. Only
  // a bare 0 speaks the zero word.
  if (v == 0) {
    if (!before) *out += Pick(kUnits[0], accent);
    return;
  }
  // A remainder under 100 that follows a larger part is joined by "and", so 105 reads as one
  // hundred and five and 2010 as two thousand and ten.
  if (before) *out += "@ n d | ";
  if (v < 20) {
    *out += Pick(kUnits[v], accent);
    return;
  }
  *out += Pick(kTens[v / 10 - 2], accent);
  if (v % 10) *out += Pick(kUnits[v % 10], accent);
}

// These tests are ASCII only. Bytes from 128 up count as neither letters nor digits, so
// RulesTranscription hands them to CharPron one at a time.
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Only these exact comment values make letter runs spelt letter by letter. Any other comment,
// including an empty one, sends runs to the rules.
bool Spelt(std::string_view comment) {
  return comment == "_CONSONANTS_" || comment == "_INITIALS_" || comment == "_ALPHANUM_" || comment == "_UC_";
}

}  // namespace

// Blanks give "", so they add nothing to a transcription. Every other byte is looked up by c %
// 128, so 193 reads the entry of 65.
const char* CharPron(unsigned char c, int accent) {
  if (IsBlank(c)) return "";
  // The modulo keeps any unsigned char inside the 128 entries.
  const CharPronEntry& e = kChars[c % 128];
  return accent == kAccent850 && e.text850 ? e.text850 : e.text;
}

// Appends to out without clearing it. A negative value gets the minus word first, then its
// magnitude through Number.
void NumberPron(long value, int accent, std::string* out) {
  long long v = value;
  if (v < 0) {
    *out += "m * ai . n @ s | ";
    v = -v;
  }
  Number(v, accent, out);
}

// Walks the word left to right and splits it into digit runs, single other characters and letter
// runs, appending each unit's spoken form ending in " | ".
std::string RulesTranscription(const Rules& rules, const StressTable* stress, std::string_view word,
                               std::string_view comment, std::string_view tag, int accent) {
  std::string out;
  const bool spell = Spelt(comment);
  size_t i = 0;
  while (i < word.size()) {
    const unsigned char c = static_cast<unsigned char>(word[i]);
    if (IsDigit(c)) {
      size_t j = i;
      while (j < word.size() && IsDigit(static_cast<unsigned char>(word[j]))) ++j;
      // Only a run of exactly two digits that does not start with 0 is read as a number, so "42"
      // becomes forty two. "7", "05", "123" and "2024" are read digit by digit through CharPron.
      if (j - i == 2 && c != '0')
        NumberPron((c - '0') * 10 + (word[i + 1] - '0'), accent, &out);
      else
        for (size_t k = i; k < j; ++k) out += CharPron(static_cast<unsigned char>(word[k]), accent);
      i = j;
      continue;
    }
    // Any other character that cannot start a run, including an apostrophe or hyphen before the
    // first letter, is spoken alone. A blank here adds nothing.
    if (!IsLetter(c)) {
      out += CharPron(c, accent);
      ++i;
      continue;
    }
    // A run of letters with apostrophes and hyphens (and periods when spelt).
    size_t j = i;
    // A run must start with a letter but then also takes apostrophes and hyphens, so "don't" and
    // "x-ray" reach the rules whole. Periods join only when spelt, so a spelt "U.S." gives the two
    // letters.
    auto in_run = [&](unsigned char x) { return IsLetter(x) || x == '\'' || x == '-' || (spell && x == '.'); };
    while (j < word.size() && in_run(static_cast<unsigned char>(word[j]))) ++j;
    const std::string_view run = word.substr(i, j - i);
    i = j;
    // Spelt runs name each character through CharPron, hyphens and apostrophes included. Only the
    // periods are dropped.
    if (spell) {
      for (unsigned char x : run)
        if (x != '.') out += CharPron(x, accent);
      continue;
    }
    // A lone letter is named through CharPron rather than passed to the rules, so "a" between
    // spaces reads as its letter name.
    if (run.size() == 1) {
      out += CharPron(static_cast<unsigned char>(run[0]), accent);
      continue;
    }
    // Lts takes at most kMaxPiece letters, so longer runs are cut into pieces. For example, a
    // 300-letter run becomes pieces of 126, 126 and 48, each syllabified and stressed on its own.
    for (size_t p = 0; p < run.size(); p += kMaxPiece) {
      std::string framed = " ";
      // Each piece is framed by blanks and upper case is lowered, as Lts requires; apostrophes and
      // hyphens pass unchanged.
      for (char x : run.substr(p, kMaxPiece)) framed.push_back(x >= 'A' && x <= 'Z' ? static_cast<char>(x - 'A' + 'a') : x);
      framed.push_back(' ');
      const std::string phones = Stress(Syllabify(Lts(rules, framed)), tag, stress);
      // A piece that yields no phones adds no separator, so no empty unit appears between two " |
      // ".
      if (phones.empty()) continue;
      out += phones;
      out += " | ";
    }
  }
  // The trailing separator is removed so that units come out joined rather than ended. A word that
  // speaks nothing, such as blanks only, gives "".
  if (out.size() >= 3 && out.compare(out.size() - 3, 3, " | ") == 0) out.resize(out.size() - 3);
  return out;
}

}  // namespace xsc

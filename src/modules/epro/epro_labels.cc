// The allophone rules and the label table of the phoneme output.
#include "modules/epro/epro_labels.h"

#include <cstring>
#include <iterator>

#include "modules/epro/epro_classes.h"
#include "modules/epro/epro_state.h"

namespace {

// One table entry: a marked label and its phone code of one or two characters, which EproPhoneCode
// pads to two.
struct Code {
  const char* label;
  const char* code;
};

// Sorted by label (byte order). Plain labels map as the in-text prosody
// labels do; the marked ones ("|x" word-initial, "x|" word-final, "ll" dark
// l, "rr" post-vocalic r, "x=" syllabic, "$"/"_" British stop and cluster
// contexts) to the codes the concatenation rules know.
const Code kCodes[] = {
    {"#", "#"}, {"$b", "$b"}, {"$b_", "bC"}, {"$d", "$d"}, {"$d_", "dC"}, {"$g", "$g"},
    {"$g_", "gC"}, {"$k", "$k"}, {"$k_", "kC"}, {"$p", "$p"}, {"$p_", "pC"}, {"$t", "$t"},
    {"$t_", "tC"}, {"@", "a"}, {"@@", "er"}, {"^", "^"}, {"_k", "_k"}, {"_k_", ":k"}, {"_l", "_l"},
    {"_m", "_m"}, {"_n", "_n"}, {"_p", "_p"}, {"_p_", ":p"}, {"_r", "_r"}, {"_t", "_t"},
    {"_t_", ":t"}, {"_w", "_w"}, {"_y", "_y"}, {"a", "aa"}, {"aa", "ar"}, {"ah", "ah"},
    {"ai", "ie"}, {"au", "au"}, {"b", "b"}, {"b$", "b$"}, {"b_", "b_"}, {"b|", "b|"}, {"ch", "ch"},
    {"ch|", "cH"}, {"d", "d"}, {"d$", "d$"}, {"d^", "d^"}, {"d^|", "d^"}, {"d_", "d_"},
    {"dh", "dh"}, {"dh|", "dH"}, {"d|", "d|"}, {"e", "e"}, {"e@", "Ar"}, {"ei", "ai"}, {"f", "f"},
    {"f|", "f|"}, {"g", "g"}, {"g$", "g$"}, {"g_", "g_"}, {"g|", "g|"}, {"h", "h"}, {"h|", "h|"},
    {"i", "i"}, {"i@", "Er"}, {"ii", "ee"}, {"jh", "j"}, {"jh|", "j|"}, {"k", "k"}, {"k$", "k$"},
    {"k_", "k_"}, {"k|", "k|"}, {"l", "l"}, {"l=", "L"}, {"l=|", "L|"}, {"ll", "ll"}, {"ll|", "lL"},
    {"l|", "l|"}, {"m", "m"}, {"m=", "M"}, {"m=|", "M|"}, {"m|", "m|"}, {"n", "n"}, {"n=", "N"},
    {"n=|", "N|"}, {"ng", "ng"}, {"ng|", "nG"}, {"n|", "n|"}, {"o", "o"}, {"oi", "oi"},
    {"oo", "aw"}, {"ou", "oa"}, {"p", "p"}, {"p$", "p$"}, {"p_", "p_"}, {"p|", "p|"}, {"r", "r"},
    {"rr", "rr"}, {"rr|", "rR"}, {"r|", "r|"}, {"s", "s"}, {"s_", "s_"}, {"sh", "sh"},
    {"sh|", "sH"}, {"s|", "s|"}, {"t", "t"}, {"t$", "t$"}, {"t_", "t_"}, {"th", "th"},
    {"th|", "tH"}, {"t|", "t|"}, {"u", "oo"}, {"u@", "Ur"}, {"uh", "u"}, {"uu", "uu"}, {"v", "v"},
    {"v|", "v|"}, {"w", "w"}, {"w|", "w|"}, {"y", "y"}, {"y|", "y|"}, {"z", "z"}, {"zh", "zh"},
    {"zh|", "zH"}, {"z|", "z|"}, {"|b", "|b"}, {"|ch", "Ch"}, {"|d", "|d"}, {"|d^", "d^"},
    {"|dh", "Dh"}, {"|f", "|f"}, {"|g", "|g"}, {"|h", "|h"}, {"|jh", "|j"}, {"|k", "|k"},
    {"|l", "|l"}, {"|l=", "|L"}, {"|ll", "Ll"}, {"|m", "|m"}, {"|m=", "|M"}, {"|n", "|n"},
    {"|n=", "|N"}, {"|ng", "Ng"}, {"|p", "|p"}, {"|r", "|r"}, {"|rr", "Rr"}, {"|s", "|s"},
    {"|sh", "Sh"}, {"|t", "|t"}, {"|th", "Th"}, {"|v", "|v"}, {"|w", "|w"}, {"|y", "|y"},
    {"|z", "|z"}, {"|zh", "Zh"},
};
// EproPhoneCode binary-searches this table, so a new entry must keep the byte order, and the count
// asserted here and in the tests must change with it.
constexpr int kCount = static_cast<int>(std::size(kCodes));
static_assert(kCount == 150);

// "#" and "^" are the two pause labels; the British r rule treats them like a following consonant.
bool Pause(const std::string& l) { return l == "#" || l == "^"; }
// A label unknown to EproPhoneFind counts as no stop, so a label that has already been rewritten
// or marked may fail this test.
bool Stop(const std::string& l) {
  const EproPhone* p = EproPhoneFind(l.c_str());
  return p && p->cls == PHONE_STOP;
}

void American(std::vector<EproAllophone>* seq) {
  std::vector<EproAllophone>& s = *seq;
  std::vector<bool> consonant(s.size());
  // The consonant flags come from the unmarked labels, before the next loop prefixes "|", so the
  // word-final pass below still tests the plain phone.
  for (size_t k = 0; k < s.size(); ++k) consonant[k] = EproPhoneConsonant(s[k].label.c_str());
  // Only consonants get the "|" prefix, so the vowels keep their plain labels for the vowel test
  // of the next loop.
  for (EproAllophone& a : s)
    if (a.word_first && EproPhoneConsonant(a.label.c_str())) a.label = "|" + a.label;
  // This starts at 1 because the first phoneme has no predecessor. The l rule crosses syllable
  // boundaries: "k a . l @" gives "ll".
  for (size_t k = 1; k < s.size(); ++k) {
    const bool after_vowel = EproPhoneVowel(s[k - 1].label.c_str());
    // Only a plain "l" turns dark, so a word-initial "|l" stays clear.
    if (s[k].label == "l" && after_vowel) s[k].label = "ll";
    // An r turns post-vocalic only in a coda after a vowel, so the onset r of "ii . r e" stays.
    if (s[k].label == "r" && s[k].position == 3 && after_vowel) s[k].label = "rr";
  }
  // A one-phoneme word gets no final mark. Traced: "t e l" gives "|t e l", then "|t e ll", then
  // "|t e ll|", which the table maps to "lL".
  for (size_t k = 0; k < s.size(); ++k)
    if (s[k].word_last && !s[k].alone && consonant[k]) s[k].label += "|";
}

// This is a single forward pass, so each test on next sees that phoneme's label before its own
// rewrite.
void British(std::vector<EproAllophone>* seq) {
  std::vector<EproAllophone>& s = *seq;
  for (size_t k = 0; k < s.size(); ++k) {
    EproAllophone& a = s[k];
    const EproAllophone* next = k + 1 < s.size() ? &s[k + 1] : nullptr;
    // An r at the very end, with no next phoneme, stays r; an r before a vowel stays too.
    if (a.label == "r" && next && (Pause(next->label) || EproPhoneConsonant(next->label.c_str()))) {
      a.label = "@";
    } else if (a.word_last) {
      static const Code kFinal[] = {{"a", "aa"}, {"e", "@"}, {"i", "ii"}, {"o", "oo"}, {"u", "@"}, {"uh", "@"}};
      for (const Code& f : kFinal)
        if (a.label == f.label) {
          a.label = f.code;
          break;
        }
    }
    // This runs on the label as rewritten above. "k a t / ei t" gives "t$", which is a code of the
    // table.
    if (Stop(a.label) && next && next->word_first && EproPhoneVowel(next->label.c_str())) a.label += "$";
  }
}

}  // namespace

// 850 and every other value go to the British rules.
void EproAllophones(int country, std::vector<EproAllophone>* seq) {
  if (country == EPRO_COUNTRY_USA) American(seq);
  else British(seq);
}

const char* EproPhoneCode(const char* label) {
  int lo = 0, hi = kCount - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = std::strcmp(label, kCodes[mid].label);
    if (c == 0) {
      // There is one lazily filled buffer per entry, zeroed as a static, so the third byte stays
      // the terminator. For example, "@" yields "a ".
      static char padded[kCount][3];
      char* p = padded[mid];
      // A filled buffer never starts with zero, because no code in the table is empty.
      if (!p[0]) {
        p[0] = kCodes[mid].code[0];
        p[1] = kCodes[mid].code[1] ? kCodes[mid].code[1] : ' ';
      }
      return p;
    }
    if (c < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  // This is also the result for "" and "|", which no entry matches exactly.
  return nullptr;
}

int EproPhoneCodeCount() { return kCount; }
// An index outside [0, kCount) gives nullptr.
const char* EproPhoneCodeLabel(int k) { return k >= 0 && k < kCount ? kCodes[k].label : nullptr; }

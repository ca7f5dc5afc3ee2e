// Phonetic label tables of the in-text commands \proso and \phone: a
// written label (ending with a double quote, except the signs) to the phone
// code of the voice, or to a label of the phonetic transcription alphabet.
#include <cstring>

#include "modules/predoc/predoc_state.h"

namespace predoc {
namespace {

struct Pair {
  const char* written;
  const char* result;
};

// American English, sorted by the written label.
const Pair kEnglishProsody[47] = {
    {"#", "#"},     {"@\"", "a"},   {"@@\"", "er"}, {"^", "^"},     {"a\"", "aa"},  {"aa\"", "ar"},
    {"ah\"", "ah"}, {"ai\"", "ie"}, {"au\"", "au"}, {"b\"", "b"},   {"ch\"", "ch"}, {"d\"", "d"},
    {"dh\"", "dh"}, {"e\"", "e"},   {"e@\"", "Ar"}, {"ei\"", "ai"}, {"f\"", "f"},   {"g\"", "g"},
    {"h\"", "h"},   {"i\"", "i"},   {"i@\"", "Er"}, {"ii\"", "ee"}, {"jh\"", "j"},  {"k\"", "k"},
    {"l\"", "l"},   {"m\"", "m"},   {"n\"", "n"},   {"ng\"", "ng"}, {"o\"", "o"},   {"oi\"", "oi"},
    {"oo\"", "aw"}, {"ou\"", "oa"}, {"p\"", "p"},   {"r\"", "r"},   {"s\"", "s"},   {"sh\"", "sh"},
    {"t\"", "t"},   {"th\"", "th"}, {"u\"", "oo"},  {"u@\"", "Ur"}, {"uh\"", "u"},  {"uu\"", "uu"},
    {"v\"", "v"},   {"w\"", "w"},   {"y\"", "y"},   {"z\"", "z"},   {"zh\"", "zh"},
};

const Pair kEnglishPhonetic[48] = {
    {"*", "* "},     {".", ". "},     {"@\"", "@ "},   {"@@\"", "@@ "}, {"a\"", "a "},   {"aa\"", "aa "},
    {"ah\"", "ah "}, {"ai\"", "ai "}, {"au\"", "au "}, {"b\"", "b "},   {"ch\"", "ch "}, {"d\"", "d "},
    {"dh\"", "dh "}, {"e\"", "e "},   {"e@\"", "e@ "}, {"ei\"", "ei "}, {"f\"", "f "},   {"g\"", "g "},
    {"h\"", "h "},   {"i\"", "i "},   {"i@\"", "i@ "}, {"ii\"", "ii "}, {"jh\"", "jh "}, {"k\"", "k "},
    {"l\"", "l "},   {"m\"", "m "},   {"n\"", "n "},   {"ng\"", "ng "}, {"o\"", "o "},   {"oi\"", "oi "},
    {"oo\"", "oo "}, {"ou\"", "ou "}, {"p\"", "p "},   {"r\"", "r "},   {"s\"", "s "},   {"sh\"", "sh "},
    {"t\"", "t "},   {"th\"", "th "}, {"u\"", "u "},   {"u@\"", "u@ "}, {"uh\"", "uh "}, {"uu\"", "uu "},
    {"v\"", "v "},   {"w\"", "w "},   {"y\"", "y "},   {"z\"", "z "},   {"zh\"", "zh "}, {"~", "~ "},
};

// Binary search comparing as many characters as the searched label has: a
// label written without its closing quote finds the first entry it begins
// that the search meets.
const char* Search(const Pair* table, int count, const char* label, int n) {
  if (n <= 0) return nullptr;
  int lo = 0, hi = count - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = std::strncmp(label, table[mid].written, static_cast<size_t>(n));
    if (c == 0) return table[mid].result;
    if (c < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  return nullptr;
}

}  // namespace

// Only English tables exist; voices of other languages use them too.
const char* ProsodyLabel(int, const char* label, int n) {
  return Search(kEnglishProsody, 47, label, n);
}
const char* PhoneticLabel(int, const char* label, int n) {
  return Search(kEnglishPhonetic, 48, label, n);
}

}  // namespace predoc

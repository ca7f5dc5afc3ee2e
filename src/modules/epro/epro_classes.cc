/*
 * Maps Penn Treebank tags and parser bracket labels to small integer classes, and looks up MRPA
 * phone labels in a table, reporting unknown names through the trace. Tag and form lookups scan
 * their tables and match names exactly, while phone lookups binary-search, so kPhones must stay
 * sorted by strcmp order. A tag value with several alternatives is split at "|", and the
 * alternatives' classes are packed five bits each.
 */
#include "modules/epro/epro_classes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "kernel/trace.h"

namespace {

// Names printed as the source in the messages below, together with the caller's line.
constexpr const char* kPhonesSource = "KESTRANE3\\PROSODY\\T_PHONES";
constexpr const char* kTagsSource = "KESTRANE3\\PROSODY\\T_TAGS";
constexpr const char* kFormsSource = "KESTRANE3\\PROSODY\\T_FORMS";

struct Named {
  std::string_view name;
  int value;
};

// Values are the EproTagClass enumerators, and several tags share one class; TAG_AUX (26) has no
// tag here and is set only by the builder for auxiliary verbs.
constexpr Named kTags[] = {
    {".", 1},     {",", 2},     {"(", 3},     {")", 4},    {"\"", 5},   {"``", 6},   {"''", 7},
    {":", 8},     {"JJ", 9},    {"JJR", 9},   {"JJS", 9},  {"PDT", 9},  {"RB", 10},  {"RBR", 10},
    {"RBS", 10},  {"CD", 11},   {"CC", 12},   {"DT", 13},  {"FW", 14},  {"UH", 15},  {"MD", 16},
    {"LS", 17},   {"NN", 17},   {"NNP", 17},  {"NNPS", 17}, {"NNS", 17}, {"NP", 17}, {"NPS", 17},
    {"RP", 18},   {"POS", 19},  {"PP", 20},   {"PP$", 20}, {"PRP", 20}, {"PRP$", 20}, {"IN", 21},
    {"SYM", 22},  {"#", 22},    {"$", 22},    {"EX", 23},  {"TO", 24},  {"VB", 25},  {"VBD", 25},
    {"VBG", 25},  {"VBN", 25},  {"VBP", 25},  {"VBZ", 25}, {"WDT", 27}, {"WP", 28},  {"WP$", 28},
    {"WRB", 29},
};

constexpr Named kForms[] = {
    {"ADJP", 0}, {"QP", 0},   {"WHADJP", 0}, {"ADVP", 1}, {"WHADVP", 1}, {"FRAG", 2}, {"RRC", 2},
    {"S", 2},    {"SBAR", 2}, {"SBARQ", 2},  {"SINV", 2}, {"NP", 3},     {"NX", 3},   {"WHNP", 3},
    {"PP", 4},   {"WHPP", 4}, {"VP", 5},     {"CONJP", 6}, {"INTJ", 6},  {"LST", 6},  {"NAC", 6},
    {"PRN", 6},  {"PRT", 6},  {"SQ", 6},     {"UCP", 6},  {"X", 6},
};

// Sorted by label (byte order) for the binary search.
constexpr EproPhone kPhones[] = {
    {"#", 0, 6},  {"@", 1, 4},  {"@@", 1, 4}, {"^", 0, 6},  {"a", 1, 4},  {"aa", 1, 4}, {"ah", 1, 4},
    {"ai", 1, 1}, {"au", 1, 1}, {"b", 1, 7},  {"ch", 0, 5}, {"d", 1, 7},  {"d^", 0, 8}, {"dh", 1, 5},
    {"e", 1, 4},  {"e@", 1, 1}, {"ei", 1, 1}, {"f", 0, 5},  {"g", 1, 7},  {"h", 0, 5},  {"i", 1, 4},
    {"i@", 1, 1}, {"ii", 1, 4}, {"jh", 1, 5}, {"k", 0, 7},  {"l", 1, 3},  {"l=", 1, 3}, {"m", 1, 0},
    {"m=", 1, 0}, {"n", 1, 0},  {"n=", 1, 0}, {"ng", 1, 0}, {"o", 1, 4},  {"oi", 1, 1}, {"oo", 1, 4},
    {"ou", 1, 1}, {"p", 0, 7},  {"r", 1, 3},  {"s", 0, 5},  {"sh", 0, 5}, {"t", 0, 7},  {"th", 0, 5},
    {"u", 1, 4},  {"u@", 1, 1}, {"uh", 1, 4}, {"uu", 1, 4}, {"v", 1, 5},  {"w", 1, 2},  {"y", 1, 2},
    {"z", 1, 5},  {"zh", 1, 5},
};

// Linear exact comparison, so the order of entries does not matter; -1 means absent, which callers
// turn into 0 or FORM_OTHER.
int Find(const Named* table, size_t n, std::string_view name) {
  for (size_t k = 0; k < n; ++k)
    if (table[k].name == name) return table[k].value;
  return -1;
}

}  // namespace

int EproOneTagClass(const char* tag, int length) {
  const int v = Find(kTags, std::size(kTags), std::string_view(tag, static_cast<size_t>(length)));
  return v < 0 ? 0 : v;
}

// Example "NN|VB": NN gives 17 in bits 0-4 and VB gives 25 in bits 5-9, packed 17 + 25*32 = 817.
// An unknown or empty part contributes 0. From the seventh part on, the shift has reached 30, so
// the part is still looked up and reported but its class is dropped.
int32_t EproTagClassOf(const char* tag, int line) {
  if (!tag) return 0;
  uint32_t packed = 0;
  int shift = 0;
  for (const char* p = tag;; ++p) {
    const char* end = std::strchr(p, '|');
    const int length = static_cast<int>(end ? end - p : std::strlen(p));
    int v = EproOneTagClass(p, length);
    if (v == 0) {
      const std::string one(p, static_cast<size_t>(length));
      SycTrace(SYC_TRACE_ATTENTION, "%s (line %d): tag \"%s\" not recognised\n", kTagsSource, line, one.c_str());
    }
    if (shift < 30) packed |= static_cast<uint32_t>(v) << shift;
    shift += 5;
    if (!end) break;
    p = end;
  }
  return static_cast<int32_t>(packed);
}

int EproFormClass(const char* label, int line) {
  // A null or empty label is FORM_OTHER with no message; since matching is exact, a label such as
  // "NP-SBJ" counts as unknown and is reported.
  if (!label || !*label) return FORM_OTHER;
  const int v = Find(kForms, std::size(kForms), label);
  if (v >= 0) return v;
  SycTrace(SYC_TRACE_ATTENTION, "%s (line %d): form \"%s\" not recognised\n", kFormsSource, line, label);
  return FORM_OTHER;
}

const EproPhone* EproPhoneFind(const char* label, bool report, int line) {
  if (!label) return nullptr;
  const EproPhone* end = kPhones + std::size(kPhones);
  // The lower_bound comparison uses strcmp, matching the byte order kPhones is sorted in; a miss
  // is reported only when the caller asks.
  const EproPhone* p = std::lower_bound(kPhones, end, label, [](const EproPhone& e, const char* l) {
    return std::strcmp(e.label, l) < 0;
  });
  if (p != end && std::strcmp(p->label, label) == 0) return p;
  if (report) SycTrace(SYC_TRACE_ATTENTION, "%s (line %d): MRPA label \"%s\" not recognised\n", kPhonesSource, line, label);
  return nullptr;
}

bool EproPhoneVowel(const char* label) {
  const EproPhone* p = EproPhoneFind(label);
  return p && (p->cls == PHONE_DIPHTHONG || p->cls == PHONE_VOWEL);
}

bool EproPhoneConsonant(const char* label) {
  const EproPhone* p = EproPhoneFind(label);
  // The silence labels "#" and "^" are neither vowel nor consonant, and neither is a label missing
  // from the table.
  return p && p->cls != PHONE_DIPHTHONG && p->cls != PHONE_VOWEL && p->cls != PHONE_SILENCE;
}

bool EproPhoneVoiced(const char* label) {
  const EproPhone* p = EproPhoneFind(label);
  return p && p->voiced;
}

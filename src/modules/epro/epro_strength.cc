// Stage 3, first step: each word's integer prominence ("strength"), from its
// class and spelling, then raised on the heads of noun, adjective, adverb
// and verb sequences.
#include <algorithm>
#include <cstring>

#include "modules/epro/epro_accents.h"
#include "modules/epro/epro_classes.h"

namespace {

int Form(const DlistNode* c) { return c && c->parent ? CellGetInt(ATOM_FORM, c->data) : -1; }
bool NoParent(const DlistNode* c) { return !c || !c->parent || !c->parent->parent; }

// The base strength from the word's class, except that "some" and "many" always get 18. Among CC
// and IN, a word of two or more syllables gets 14, "of" gets 12 and any other one-syllable word
// gets 13.
int Initial(const EproWord& w) {
  const char* text = CellGetText(ATOM_TEXT, w.n->data);
  if (text && (strcasecmp(text, "some") == 0 || strcasecmp(text, "many") == 0)) return 18;
  const bool one = w.syllables.size() <= 1;
  switch (w.cls) {
    case TAG_ADJ: case TAG_ADV: case TAG_CD: case TAG_WRB: return 17;
    case TAG_CC: case TAG_IN:
      if (!one) return 14;
      return text && strcasecmp(text, "of") == 0 ? 12 : 13;
    case TAG_DT: case TAG_WDT: return text && strcasecmp(text, "the") == 0 ? 12 : 11;
    case TAG_UH: return 20;
    case TAG_MD: case TAG_VERB: case TAG_AUX: return 18;
    case TAG_NOUN: return 19;
    case TAG_RP: return 15;
    case TAG_POS: case TAG_SYM: case TAG_TO: return 10;
    case TAG_PRON: case TAG_EX: case TAG_WP: return 16;
    default: return 8;
  }
}

bool Noun(int c) { return c == TAG_NOUN; }
bool Verb(int c) { return c == TAG_VERB || c == TAG_AUX; }
bool Adverb(int c) { return c == TAG_ADV || c == TAG_WRB; }

}  // namespace

void EproWordStrengths(const EproState* st, const std::vector<EproWord>& w, std::vector<int>* out) {
  const size_t count = w.size();
  out->assign(count, 0);
  std::vector<int>& s = *out;
  for (size_t i = 0; i < count; ++i) s[i] = Initial(w[i]);
  int run = 0;
  // The loop runs from the last word to the first, so run is the length of the noun or verb
  // sequence from word i onward. For three nouns in a row, run is 3, 2 and 1.
  for (size_t i = count; i-- > 0;) {
    const int c = w[i].cls;
    const bool after = i + 1 < count && w[i].punct.empty();  // the next word follows without punctuation
    const int n = after ? w[i + 1].cls : 0;
    const bool continues = after && ((Noun(c) && (n == TAG_NOUN || n == TAG_POS)) || (Verb(c) && Verb(n)));
    run = continues ? run + 1 : 1;
    DlistNode* con = w[i].constituent;
    std::vector<DlistNode*> mine;
    EproLinkedAll(con, st->words, &mine);
    const long m = static_cast<long>(mine.size());
    const long p = std::find(mine.begin(), mine.end(), w[i].n) - mine.begin() + 1;
    // True for the constituent's last word and every second word before it. With m = 3, this holds
    // for p = 3 and p = 1.
    const bool even = (m - p) % 2 == 0;
    const int form = Form(con);
    if (form == FORM_NP) {
      // A noun in an NP gets 23 when it opens the NP (unless it is the sentence's last word) or
      // when it sits at an even distance from the NP's end.
      if (Noun(c) && ((p == 1 && i + 1 < count) || even)) s[i] = 23;
      continue;
    }
    if (form == FORM_ADJP) {
      if (c == TAG_ADJ && even) {
        if (NoParent(con)) s[i] = 20;
        else if (Form(con->parent) != FORM_NP) s[i] = 22;
      }
      continue;
    }
    if (form == FORM_ADVP) {
      if (Adverb(c) && even) {
        if (NoParent(con)) s[i] = 20;
        else if (Form(con->parent) != FORM_VP) s[i] = 22;
      }
      continue;
    }
    // Only verbs in a VP, and words whose constituent is FORM_OTHER or absent, reach the sequence
    // rules. Every other word keeps its base strength.
    if (!(form == FORM_VP && Verb(c)) && form != FORM_OTHER && form != -1) continue;
    // Sequence rules.
    if (Noun(c)) {
      // The odd runs, counted from the end, are raised, so in three nouns the first and last get
      // 23. A noun followed by a possessive is never raised.
      if (n != TAG_POS && run % 2 == 1) s[i] = 23;
    } else if (c == TAG_AUX) {
      // An auxiliary is raised only when it ends its verb run.
      if (run == 1) s[i] = 23;
    } else if (c == TAG_VERB) {
      if (run % 2 == 1) s[i] = 23;
    } else if (c == TAG_CD) {
      if (!(n == TAG_CD || n == TAG_ADJ || n == TAG_NOUN)) s[i] = 20;
    } else if (c == TAG_ADJ) {
      if (!(n == TAG_ADJ || n == TAG_CD || n == TAG_NOUN)) s[i] = 20;
    } else if (Adverb(c)) {
      if (!(n == TAG_ADV || n == TAG_WRB || Verb(n))) s[i] = 20;
    }
  }
  for (size_t i = 0; i < count; ++i) CellSetInt(ATOM_STRENGTH, s[i], w[i].n->data);
}

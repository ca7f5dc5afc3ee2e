/*
 * Collects the sentence's words by walking the ring of links of the words root in order. A
 * punctuation node joins the punct list of the last word collected, or *leading when no word has
 * come yet. Any other node counts only when it is a direct child of the root, and it is stored
 * with its tag, constituent and syllables.
 */
#include "modules/epro/epro_words.h"

#include <cstring>

#include "ling/node.h"

void EproWords(const EproState* st, std::vector<EproWord>* words, std::vector<DlistNode*>* leading) {
  words->clear();
  if (leading) leading->clear();
  DlistNode* root = st->words->root;
  for (Xlink* x = root->ring->next; x != root->ring; x = x->next) {
    DlistNode* n = x->to;
    if (n->owner == st->punctuation) {
      if (!words->empty()) words->back().punct.push_back(n);
      else if (leading) leading->push_back(n);
      continue;
    }
    if (n->parent != root) continue;
    EproWord w;
    w.n = n;
    w.tag = CellGetInt(ATOM_TAG, n->data);
    // Keeps the low five bits of the packed tag; for example, a tag of 0x43 gives class 3.
    w.cls = w.tag & 31;
    w.constituent = EproLinked(n, st->syntax);
    EproLinkedAll(n, st->syllables, &w.syllables);
    words->push_back(std::move(w));
  }
}

bool EproIsHyphen(DlistNode* punct) {
  const char* c = punct ? CellGetText(ATOM_LNGST_COMMENT, punct->data) : nullptr;
  return c && std::strcmp(c, "_HYPHEN_") == 0;
}

// Stage 2: heads and syntactic indices of the words, then the prosodic
// constituents built over them (accentual groups of a word and its clitics,
// function groups leaning on what follows, higher groupings following the
// syntax), and from their depths each word's break index and break type
// towards the next word.
//
// The prosodic constituents live only during this stage, as a small tree of
// plain records: the words are its leaves.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "ling/node.h"
#include "modules/epro/epro_classes.h"
#include "modules/epro/epro_phrasing.h"
#include "modules/epro/epro_words.h"

namespace {

bool NoParent(const DlistNode* c) { return !c || !c->parent || !c->parent->parent; }
int Form(const DlistNode* c) { return c && c->parent ? CellGetInt(ATOM_FORM, c->data) : -1; }

// Constituent nodes in the subtree of n, n included, counted once per node.
int CountConstituents(const DlistNode* n, std::unordered_map<const DlistNode*, int>* sizes) {
  const auto known = sizes->find(n);
  if (known != sizes->end()) return known->second;
  int count = 1;
  for (const Xlink* x = n->ring->next; x != n->ring; x = x->next)
    if (DlistNodeIsChild(n, x->to)) count += CountConstituents(x->to, sizes);
  (*sizes)[n] = count;
  return count;
}

// The size of the constituent around the word that goes on for at least two
// more branches after it.
int SyntaxIndex(DlistNode* c, DlistNode* word, std::unordered_map<const DlistNode*, int>* sizes) {
  DlistNode* at = c;
  const Xlink* b = XlinkFind(c, word);
  while (b) {
    int after = 0;
    for (const Xlink* x = b->next; x != at->ring && after < 2; x = x->next) ++after;
    if (after >= 2 || !at->parent) return CountConstituents(at, sizes);
    DlistNode* child = at;
    at = at->parent;
    b = XlinkFind(at, child);
  }
  return CountConstituents(at, sizes);
}

// The class of the next word as the rules read it: its second class when it
// has several, 0 after punctuation or at the end.
int NextClass(const std::vector<EproWord>& w, size_t i) {
  if (i + 1 >= w.size() || !w[i].punct.empty()) return 0;
  const int32_t t = w[i + 1].tag;
  return (t >> 5) ? (t >> 5) & 31 : t & 31;
}

bool FollowedByChild(DlistNode* c, DlistNode* word, int form) {
  const Xlink* x = XlinkFind(c, word);
  if (!x || x->next == c->ring) return false;
  return DlistNodeIsChild(c, x->next->to) && Form(x->next->to) == form;
}

int Head(const EproState* st, const std::vector<EproWord>& w, size_t i) {
  const int c = w[i].cls;
  const int n = NextClass(w, i);
  DlistNode* con = w[i].constituent;
  std::vector<DlistNode*> mine;
  EproLinkedAll(con, st->words, &mine);
  const size_t m = mine.size();
  const size_t p = static_cast<size_t>(std::find(mine.begin(), mine.end(), w[i].n) - mine.begin()) + 1;
  const bool last = p == m;
  switch (Form(con)) {
    case FORM_ADJP:
      return c == TAG_ADJ && last && (NoParent(con) || Form(con->parent) != FORM_NP) ? 3 : 0;
    case FORM_ADVP:
      return (c == TAG_ADV || c == TAG_WRB) && last && (NoParent(con) || Form(con->parent) != FORM_VP) ? 4 : 0;
    case FORM_NP:
      return c == TAG_NOUN && last && !FollowedByChild(con, w[i].n, FORM_NP) ? 1 : 0;
    case FORM_PP:
      return (c == TAG_IN || c == TAG_TO) && p == 1 ? -1 : 0;
    case FORM_VP:
      return (c == TAG_VERB || c == TAG_AUX) && last && !FollowedByChild(con, w[i].n, FORM_VP) ? 2 : 0;
    case FORM_CLAUSE:
      return 0;
    default:
      break;
  }
  if (!w[i].punct.empty() && EproIsHyphen(w[i].punct[0])) return 0;
  if (c == TAG_NOUN) return n == TAG_NOUN || n == TAG_POS ? 0 : 1;
  if (c == TAG_VERB || c == TAG_AUX) return n == TAG_VERB || n == TAG_AUX ? 0 : 2;
  if (c == TAG_ADJ) return n == TAG_ADJ || n == TAG_NOUN ? 0 : 3;
  if (c == TAG_ADV || c == TAG_WRB) return n == TAG_ADV || n == TAG_WRB || n == TAG_VERB || n == TAG_AUX ? 0 : 4;
  return c == TAG_IN || c == TAG_TO || c == TAG_CC ? -1 : 0;
}

bool IsWord(const char* text, std::initializer_list<const char*> list) {
  for (const char* s : list)
    if (text && strcasecmp(text, s) == 0) return true;
  return false;
}

}  // namespace

int EproPhrasing::Top(int i) const {
  while (nodes[static_cast<size_t>(i)].parent >= 0) i = nodes[static_cast<size_t>(i)].parent;
  return i;
}

int EproPhrasing::Join(int a, int b, int form) {
  const int id = static_cast<int>(nodes.size());
  nodes.push_back(Node{form, -1, {a}, -1});
  nodes[static_cast<size_t>(a)].parent = id;
  if (b >= 0) {
    nodes.back().kids.push_back(b);
    nodes[static_cast<size_t>(b)].parent = id;
  }
  return id;
}

void EproPhrasing::JoinWords(int i, int j) {
  const int a = Top(i), b = Top(j);
  if (a != b) Join(a, b, 2);
}

void EproPhrasing::Merge(size_t j, int form) {
  tops[j] = Join(tops[j], tops[j + 1], form);
  tops.erase(tops.begin() + static_cast<long>(j) + 1);
}

int EproPhrasing::GroupHead(int g, int* word) const {
  const Node& n = nodes[static_cast<size_t>(g)];
  if (n.word >= 0) {
    *word = n.word;
    return heads[static_cast<size_t>(n.word)];
  }
  int h = 0;
  for (int k : n.kids) {
    h = GroupHead(k, word);
    if (h != 0 && h != -1) return h;
  }
  return h;
}

int EproPhrasing::Weight(int g) const {
  const Node& n = nodes[static_cast<size_t>(g)];
  if (n.word >= 0) return weights[static_cast<size_t>(n.word)];
  int sum = 0;
  for (int k : n.kids) sum += Weight(k);
  return sum;
}

int EproPhrasing::Depth(int g) const {
  const Node& n = nodes[static_cast<size_t>(g)];
  if (n.depth > 0) return n.depth;
  int d = 1;
  for (int k : n.kids) {
    const Node& c = nodes[static_cast<size_t>(k)];
    if (c.word >= 0) continue;
    if (n.form == 0 && c.form == 2) d += 1;
    else if (n.form == 2 || c.form == 2) d += 0;
    else d += Depth(k);
  }
  n.depth = d;
  return d;
}

// The lowest constituent above both a and b, which are neighbours: climbs
// from a, marking, then from b to the first marked node.
int EproPhrasing::Lowest(int a, int b) const {
  ++stamp;
  for (int x = a; x >= 0; x = nodes[static_cast<size_t>(x)].parent) nodes[static_cast<size_t>(x)].mark = stamp;
  for (int x = b; x >= 0; x = nodes[static_cast<size_t>(x)].parent)
    if (nodes[static_cast<size_t>(x)].mark == stamp) return x;
  return -1;
}

void EproPhrasing::Build(const EproState* st, const std::vector<EproWord>& w) {
  const size_t count = w.size();
  nodes.clear();
  tops.clear();
  heads.assign(count, 0);
  weights.assign(count, 0);
  for (size_t i = 0; i < count; ++i) {
    nodes.push_back(Node{-1, static_cast<int>(i), {}, -1});
    for (DlistNode* s : w[i].syllables) weights[i] += CellGetInt(ATOM_LEX_STRESS, s->data) != 0;
  }
  // Heads and syntactic indices, last word first.
  std::unordered_map<const DlistNode*, int> sizes;
  for (size_t i = count; i-- > 0;) {
    heads[i] = w[i].constituent ? Head(st, w, i) : 0;
    CellSetInt(ATOM_HEAD, heads[i], w[i].n->data);
    CellSetInt(ATOM_SYNTAX_INDEX, w[i].constituent ? SyntaxIndex(w[i].constituent, w[i].n, &sizes) : 1,
               w[i].n->data);
  }
  auto adjacent = [&](size_t i) { return i + 1 < count && w[i].punct.empty(); };
  // Accentual groups: clitics lean on their hosts.
  for (size_t i = count; i-- > 0;) {
    if (i + 1 >= count) continue;
    if (!w[i].punct.empty()) {
      if (EproIsHyphen(w[i].punct[0]) && w[i].punct.size() == 1)
        JoinWords(static_cast<int>(i), static_cast<int>(i + 1));
      continue;
    }
    const int c = w[i].cls, n = NextClass(w, i);
    const char* text = CellGetText(ATOM_TEXT, w[i].n->data);
    const bool join =
        ((c == TAG_VERB || c == TAG_AUX) && n == TAG_RP) || (c == TAG_NOUN && n == TAG_POS) ||
        (IsWord(text, {"my", "your", "its", "his", "her", "our", "their"}) && n == TAG_NOUN) ||
        ((c == TAG_DT || c == TAG_WDT) && (n == TAG_NOUN || n == TAG_ADJ)) ||
        ((c == TAG_PRON || c == TAG_WP) && !IsWord(text, {"mine", "hers", "yours", "ours", "theirs"}) &&
         (n == TAG_ADV || n == TAG_VERB || n == TAG_AUX || n == TAG_WRB)) ||
        (c == TAG_ADJ && n == TAG_NOUN) || (c == TAG_AUX && n == TAG_VERB) ||
        ((c == TAG_ADV || c == TAG_TO) && (n == TAG_VERB || n == TAG_AUX));
    if (join) JoinWords(static_cast<int>(i), static_cast<int>(i + 1));
  }
  // Prepositions and "to" lean forward when they open their phrase.
  std::vector<bool> forward(count, false);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && forward[i - 1] && adjacent(i - 1)) JoinWords(static_cast<int>(i - 1), static_cast<int>(i));
    const int c = w[i].cls;
    if (c != TAG_IN && !(c == TAG_TO && Top(static_cast<int>(i)) == static_cast<int>(i))) continue;
    const bool before = i > 0 && adjacent(i - 1);
    if (heads[i] == -1 || !before) forward[i] = true;
    else JoinWords(static_cast<int>(i - 1), static_cast<int>(i));
  }
  for (size_t i = 0; i < count; ++i) {
    if (Top(static_cast<int>(i)) == static_cast<int>(i)) Join(static_cast<int>(i), -1, 2);
    const int t = Top(static_cast<int>(i));
    if (tops.empty() || tops.back() != t) tops.push_back(t);
  }
  // Function groups: a group without a content head joins the next one.
  int word = 0;
  for (size_t j = tops.size(); j-- > 0;) {
    const int h = GroupHead(tops[j], &word);
    if ((h == 0 || h == -1) && j + 1 < tops.size()) Merge(j, 1);
  }
  // Higher groupings: neighbours whose heads hang under the same syntactic
  // parent; verb groups with their lighter side; then one tree.
  const DlistNode* right_parent = nullptr;
  for (size_t j = tops.size(); j-- > 0;) {
    if (GroupHead(tops[j], &word) == 2) {
      right_parent = nullptr;
      continue;
    }
    DlistNode* con = w[static_cast<size_t>(word)].constituent;
    const DlistNode* parent = con ? con->parent : nullptr;
    if (right_parent && parent == right_parent && j + 1 < tops.size()) Merge(j, 0);
    right_parent = parent;
  }
  for (size_t j = 1; j < tops.size(); ++j) {
    if (GroupHead(tops[j], &word) != 2) continue;
    const int b = Weight(tops[j - 1]);
    if (b <= 0) continue;
    const int c = Weight(tops[j]);
    const int e = j + 1 < tops.size() ? Weight(tops[j + 1]) : 0;
    if (b + c >= e) {
      if (j + 1 < tops.size()) Merge(j, 0);
      Merge(j - 1, 0);
    } else {
      Merge(j - 1, 0);
      if (j < tops.size()) Merge(j - 1, 0);
    }
    --j;
  }
  while (tops.size() > 1) Merge(0, 0);
}

void EproPhrasing::Breaks(const std::vector<EproWord>& w) const {
  for (size_t i = 0; i < w.size(); ++i) {
    int form = 0, index = 0;
    if (i + 1 < w.size()) {
      const int l = Lowest(static_cast<int>(i), static_cast<int>(i + 1));
      form = nodes[static_cast<size_t>(l)].form;
      index = Depth(l) - (form == 2 ? 1 : 0);
    } else if (!tops.empty()) {
      index = Depth(tops[0]);
    }
    CellSetInt(ATOM_BREAK_TYPE, form, w[i].n->data);
    CellSetInt(ATOM_BREAK_INDEX, index, w[i].n->data);
  }
}

int EproPhraseSentence(EproState* st) {
  std::vector<EproWord> words;
  EproWords(st, &words);
  EproPhrasing p;
  p.Build(st, words);
  p.Breaks(words);
  return 1;
}

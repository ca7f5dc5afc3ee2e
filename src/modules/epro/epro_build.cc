// Stage 1: the prosodic structure of the stocked sentence.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/trace.h"
#include "ling/node.h"
#include "modules/epro/epro_classes.h"
#include "modules/epro/epro_state.h"

namespace {

// The format's first two conversions take the stream source and the current line, and the caller's
// arguments follow them.
#define EPRO_WARN(st, format, ...)                                  \
  do {                                                              \
    SycTraceWhere((st)->task, kEproStreamSource, __LINE__);         \
    SycTrace(SYC_TRACE_ATTENTION, format, kEproStreamSource, __LINE__, __VA_ARGS__); \
  } while (0)

// The match is case-insensitive. AddWord uses it only for words already in the verb class.
bool IsAuxiliary(const char* w) {
  static constexpr const char* kAux[] = {"have", "has", "had", "is", "am", "are", "was", "were", "been"};
  for (const char* a : kAux)
    if (strcasecmp(w, a) == 0) return true;
  return false;
}

// Nucleus classes: a later label replaces the choice only with a higher one.
int NucleusClass(const std::string& l) {
  // "@" is tested before the table lookup, so it ranks 5 even though the table lists it as a
  // vowel. Other labels rank 6 as table vowels or diphthongs, and 0 otherwise.
  if (l == "n" || l == "m") return 1;
  if (l == "l") return 2;
  if (l == "n=" || l == "m=") return 3;
  if (l == "l=") return 4;
  if (l == "@") return 5;
  return EproPhoneVowel(l.c_str()) ? 6 : 0;
}

// Holds the current syntax node and the number of open brackets while EproBuildStructure feeds it
// stocked items in order. Brackets move constituent, and words hang under it.
struct Builder {
  EproState* st;
  DlistNode* constituent;  // current syntax node
  int depth = 0;

  // The new node becomes a child of the current constituent but does not become current; only
  // Bracket enters it.
  DlistNode* Constituent(int form) {
    DlistNode* c = EproNewNode(st, st->syntax, constituent);
    if (c) CellSetInt(ATOM_FORM, form, c->data);
    return c;
  }

  DlistNode* Punctuation(const char* text, int32_t tag) {
    DlistNode* p = EproNewNode(st, st->punctuation, st->punctuation->root);
    if (!p) return nullptr;
    CellSetText(ATOM_TEXT, text, p->data);
    CellSetInt(ATOM_TAG, tag, p->data);
    EproLink(st->words->root, p);
    return p;
  }

  // The token cell is stored as a pointer on the word. A stack_pos of -1 means the word was not
  // looked up.
  DlistNode* Word(const char* text, int32_t tag, int32_t stack_pos, Cell* token, DlistNode* parent) {
    DlistNode* w = EproNewNode(st, st->words, st->words->root);
    if (!w) return nullptr;
    CellSetText(ATOM_TEXT, text, w->data);
    CellSetInt(ATOM_TAG, tag, w->data);
    CellSetInt(ATOM_STACK_POS, stack_pos, w->data);
    CellSetPointer(EPRO_ATOM_TOKEN, token, w->data);
    if (parent) EproLink(w, parent);
    return w;
  }

  void AddWord(Cell* token) {
    const char* text = CellGetText(ATOM_LNGST_WORD, token);
    int32_t tag = EproTagClassOf(CellGetText(ATOM_LNGST_TAG, token), __LINE__);
    // The auxiliary class replaces only the low five bits, so further packed alternatives are
    // kept.
    if ((tag & 31) == TAG_VERB && IsAuxiliary(text)) tag = (tag & ~31) | TAG_AUX;
    const int c = tag & 31;
    const int32_t stack_pos =
        (c == TAG_ADJ || c == TAG_NOUN || c == TAG_VERB) ? EproRecentLookup(&st->recent, text) : -1;
    const char* xsc = CellGetText(ATOM_LNGST_XSC, token);
    DlistNode* parent = constituent;
    // A word outside every bracket is warned about and gets its own FORM_OTHER constituent. So
    // does a word whose transcription contains "|", so that the parts it is split into share one
    // parent.
    if (depth == 0) {
      EPRO_WARN(st, "%s (line %d): word \"%s\" outside syntactic tree\n", text);
      parent = Constituent(FORM_OTHER);
    } else if (xsc && std::strchr(xsc, '|')) {
      parent = Constituent(FORM_OTHER);
    }
    DlistNode* w = Word(text, tag, stack_pos, token, parent);
    if (w && xsc) Transcription(w, xsc, token, parent);
  }

  // Splits a transcription into syllables and phonemes under the word; "|"
  // starts a new word after a hyphen node.
  void Transcription(DlistNode* w, const char* xsc, Cell* token, DlistNode* parent) {
    // Tokens are separated by spaces or tabs, and empty runs are dropped.
    std::vector<std::string> t;
    for (const char* p = xsc; *p;) {
      while (*p == ' ' || *p == '\t') ++p;
      const char* e = p;
      while (*e && *e != ' ' && *e != '\t') ++e;
      if (e > p) t.emplace_back(p, static_cast<size_t>(e - p));
      p = e;
    }
    bool marked = false;
    int last_secondary = -1, last_unstressed = -1;
    for (int k = 0; k < static_cast<int>(t.size()); ++k) {
      marked |= t[k] == "*" || t[k] == "~" || t[k] == "-";
      if (t[k] == "~") last_secondary = k;
      if (t[k] == "-") last_unstressed = k;
    }
    // Without a "*", the last "~" is promoted to primary, or failing that the last "-". A word
    // with no marks at all is left to the full-vowel rule below.
    bool primary = false;
    for (const std::string& s : t) primary |= s == "*";
    if (!primary && last_secondary >= 0) t[static_cast<size_t>(last_secondary)] = "*";
    else if (!primary && last_unstressed >= 0) t[static_cast<size_t>(last_unstressed)] = "*";

    // rest holds the text still to be divided among the compound's parts.
    std::string rest = CellGetText(ATOM_TEXT, w->data) ? CellGetText(ATOM_TEXT, w->data) : "";
    DlistNode* last_full = nullptr;
    size_t k = 0;
    // Each pass takes one syllable: the labels up to ".", "+" or "|", where the last stress mark
    // wins, then every separator in a row. A run containing "+" but no "|" marks a morpheme
    // boundary.
    while (k < t.size()) {
      // One syllable: the tokens up to the next boundary.
      std::vector<std::string> labels;
      int stress = 0;
      for (; k < t.size(); ++k) {
        const std::string& s = t[k];
        if (s == "." || s == "+" || s == "|") break;
        if (s == "*") stress = 3;
        else if (s == "~") stress = 2;
        else if (s == "-") stress = 1;
        else labels.push_back(s);
      }
      bool morpheme = false;
      bool compound = false;
      for (; k < t.size() && (t[k] == "." || t[k] == "+" || t[k] == "|"); ++k) {
        morpheme |= t[k] == "+";
        compound |= t[k] == "|";
      }
      // A syllable is made only when it has labels or stress, so repeated separators create
      // nothing.
      if (!labels.empty() || stress) {
        DlistNode* syl = Syllable(w, labels, stress, morpheme && !compound);
        if (syl && FullVowel(labels)) last_full = syl;
      }
      // At a "|" that is not at the end, an unmarked part's last full-vowel syllable becomes
      // primary before a new word starts. Example: "k a t | f i sh" with text "cat-fish" gives
      // "cat" with stressed "k a t", then a hyphen, then "fish".
      if (compound && k < t.size()) {
        if (!marked && last_full) CellSetInt(ATOM_LEX_STRESS, 3, last_full->data);
        last_full = nullptr;
        w = SplitWord(w, &rest, token, parent);
        if (!w) return;
      }
    }
    if (!marked && last_full) CellSetInt(ATOM_LEX_STRESS, 3, last_full->data);
  }

  static bool FullVowel(const std::vector<std::string>& labels) {
    // True only when some label is a table vowel or diphthong other than "@"; syllabic consonants
    // and "@" rank below 6.
    int best = 0;
    for (const std::string& l : labels) best = std::max(best, NucleusClass(l));
    return best == 6;
  }

  // Ends the word at the first "-" of the text left and starts its copy
  // after a hyphen node.
  DlistNode* SplitWord(DlistNode* w, std::string* rest, Cell* token, DlistNode* parent) {
    // Without a "-", the new word copies the whole remaining text and the current word keeps its
    // own. The hyphen node is punctuation of class TAG_COLON with tag ":" and comment "_HYPHEN_".
    // The new word copies the tag and stack position, and the result is null if it cannot be
    // created.
    const size_t dash = rest->find('-');
    std::string second = *rest;
    if (dash != std::string::npos) {
      CellSetText(ATOM_TEXT, rest->substr(0, dash).c_str(), w->data);
      second = rest->substr(dash + 1);
    }
    *rest = second;
    DlistNode* h = Punctuation("-", TAG_COLON);
    if (h) {
      CellSetText(ATOM_LNGST_TAG, ":", h->data);
      CellSetText(ATOM_LNGST_COMMENT, "_HYPHEN_", h->data);
    }
    return Word(second.c_str(), CellGetInt(ATOM_TAG, w->data), CellGetInt(ATOM_STACK_POS, w->data), token, parent);
  }

  DlistNode* Syllable(DlistNode* w, const std::vector<std::string>& labels, int stress, bool morpheme) {
    DlistNode* syl = EproNewNode(st, st->syllables, st->syllables->root);
    if (!syl) return nullptr;
    CellSetInt(ATOM_LEX_STRESS, stress, syl->data);
    CellSetInt(ATOM_MORPHEME, morpheme ? 1 : 0, syl->data);
    EproLink(syl, w);
    // The nucleus is the first label of the highest class. Labels before it get position 1, the
    // nucleus 2 and labels after it 3; with no nucleus, all get 1. Example "s t r i ng" gives 1 1
    // 1 2 3. If a phoneme cannot be made, the syllable is returned with the phonemes made so far.
    int nucleus = -1, best = 0;
    for (int i = 0; i < static_cast<int>(labels.size()); ++i) {
      const int c = NucleusClass(labels[static_cast<size_t>(i)]);
      if (c > best) best = c, nucleus = i;
    }
    for (int i = 0; i < static_cast<int>(labels.size()); ++i) {
      DlistNode* ph = EproNewNode(st, st->phonemes, st->phonemes->root);
      if (!ph) return syl;
      CellSetText(ATOM_LABEL, labels[static_cast<size_t>(i)].c_str(), ph->data);
      CellSetInt(ATOM_POSITION, nucleus < 0 ? 1 : i < nucleus ? 1 : i == nucleus ? 2 : 3, ph->data);
      EproLink(ph, syl);
    }
    return syl;
  }

  void Bracket(const char* b) {
    // "(X" enters a new constituent of class X. ")" returns to the parent, and at depth 0 it is
    // reported and ignored. Anything else is reported.
    if (b[0] == '(') {
      DlistNode* c = Constituent(EproFormClass(b + 1, __LINE__));
      if (c) {
        constituent = c;
        ++depth;
      }
    } else if (std::strcmp(b, ")") == 0) {
      if (depth == 0) {
        SycTraceWhere(st->task, kEproStreamSource, __LINE__);
        SycTrace(SYC_TRACE_ATTENTION, "%s (line %d): ) found with no corresponding (\n", kEproStreamSource, __LINE__);
        return;
      }
      constituent = constituent->parent;
      --depth;
    } else {
      EPRO_WARN(st, "%s (line %d): cannot interpret \"bracket=%s\"\n", b);
    }
  }
};

}  // namespace

int EproBuildStructure(EproState* st) {
  Builder b{st, st->syntax->root};
  for (int k = 0; k < st->stock_count; ++k) {
    Cell* c = st->stock[static_cast<size_t>(k)];
    // Each cell becomes an item inserted before the ring's head, that is at the end, so items keep
    // stock order. The root's cursor is moved to the ring for the insert and then restored.
    DlistNode* item = DlistNodeNew(st->items, st->items->root, nullptr);
    if (!item) return 0;
    item->data = c;
    Xlink* keep = st->items->root->current;
    st->items->root->current = st->items->root->ring;
    XlinkAdd(st->items->root, item, XLINK_BEFORE);
    st->items->root->current = keep;
    item->current = item->ring;
    // Cells with an integer side index are linked with the phoneme root and take no further part
    // in the build.
    if (CellValueType(EPRO_ATOM_SIDE_INDEX, c) == CELL_INTEGER) {
      EproLink(st->phonemes->root, item);
      continue;
    }
    if (const char* br = CellGetText(ATOM_LNGST_BRACKET, c)) {
      b.Bracket(br);
      continue;
    }
    const char* comment = CellGetText(ATOM_LNGST_COMMENT, c);
    // Items commented "_GARBAGE_" and untagged items stay only as items.
    if (comment && std::strcmp(comment, "_GARBAGE_") == 0) continue;
    const char* tag = CellGetText(ATOM_LNGST_TAG, c);
    if (!tag) continue;
    // A punctuation node also carries the raw tag, the end-of-sentence mark and the comment. A
    // tagged cell with a word and no punctuation becomes a word.
    if (const char* punct = CellGetText(ATOM_LNGST_PUNCT, c)) {
      DlistNode* p = b.Punctuation(punct, EproTagClassOf(tag, __LINE__));
      if (p) {
        CellSetText(ATOM_LNGST_TAG, tag, p->data);
        if (const char* eos = CellGetText(ATOM_LNGST_EOS, c)) CellSetText(ATOM_LNGST_EOS, eos, p->data);
        if (comment) CellSetText(ATOM_LNGST_COMMENT, comment, p->data);
      }
    } else if (CellGetText(ATOM_LNGST_WORD, c)) {
      b.AddWord(c);
    }
  }
  // Brackets left open are reported once with their count, and the structure built so far is kept.
  if (b.depth != 0) {
    SycTraceWhere(st->task, kEproStreamSource, __LINE__);
    SycTrace(SYC_TRACE_ATTENTION, "%s (line %d): %d ( found with no corresponding )\n", kEproStreamSource, __LINE__,
             b.depth);
  }
  DlistGotoRoot(st->syntax);
  return 1;
}

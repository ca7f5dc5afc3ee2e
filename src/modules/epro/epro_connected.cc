// The connected-speech rules: the transcribed phonemes rewritten as they are
// said in connected speech.
#include <strings.h>

#include <cstring>
#include <vector>

#include "ling/node.h"
#include "modules/epro/epro_classes.h"
#include "modules/epro/epro_connected.h"

namespace {

const char* Label(DlistNode* n) {
  const char* l = n ? CellGetText(ATOM_LABEL, n->data) : nullptr;
  return l ? l : "";
}
bool Is(DlistNode* n, const char* label) { return std::strcmp(Label(n), label) == 0; }
bool Vowel(DlistNode* n) { return n && EproPhoneVowel(Label(n)); }
bool Consonant(DlistNode* n) { return n && EproPhoneConsonant(Label(n)); }
int Position(DlistNode* n) { return CellGetInt(ATOM_POSITION, n->data); }

// A phoneme's place in its syllable and word.
struct Place {
  DlistNode* syllable = nullptr;
  DlistNode* word = nullptr;
  bool word_start = false;  // first phoneme of the word's first syllable
  bool word_end = false;    // last phoneme of the word's last syllable
  bool syllable_end = false;
  int syllables = 0;        // of the word
};

class Rules {
 public:
  explicit Rules(EproState* st) : st_(st) { EproChildren(st->phonemes->root, &ph_); }

  void Run() {
    const unsigned off = st_->connected_off;
    for (i_ = 0; i_ < ph_.size(); ++i_) {
      EproPhoneFind(Label(Cur()), true, __LINE__);  // reports a label missing from the table
      if (!(off & EPRO_RULE_SILENT_H)) SilentH();
      if (!(off & EPRO_RULE_WEAK_FORMS)) WeakForm();
      if (!(off & EPRO_RULE_FLAP_OR_R)) {
        if (st_->country == EPRO_COUNTRY_USA)
          Flap();
        else if (BritishR())
          continue;  // the phoneme was removed
      }
      if (!(off & EPRO_RULE_EPENTHESIS)) Epenthesis();
      if (!(off & EPRO_RULE_SYLLABIC)) Syllabic();
    }
  }

 private:
  DlistNode* At(size_t k) const { return k < ph_.size() ? ph_[k] : nullptr; }
  DlistNode* Cur() const { return ph_[i_]; }
  DlistNode* Prev() const { return i_ ? ph_[i_ - 1] : nullptr; }
  DlistNode* Next() const { return At(i_ + 1); }

  Place PlaceOf(DlistNode* n) const {
    Place p;
    if (!n) return p;
    p.syllable = EproLinked(n, st_->syllables);
    p.word = EproLinked(p.syllable, st_->words);
    if (!p.syllable || !p.word) return p;
    std::vector<DlistNode*> syllables, phonemes;
    EproLinkedAll(p.word, st_->syllables, &syllables);
    EproLinkedAll(p.syllable, st_->phonemes, &phonemes);
    p.syllables = static_cast<int>(syllables.size());
    const bool first = !phonemes.empty() && phonemes.front() == n;
    p.syllable_end = !phonemes.empty() && phonemes.back() == n;
    p.word_start = first && syllables.front() == p.syllable;
    p.word_end = p.syllable_end && syllables.back() == p.syllable;
    return p;
  }

  // A new phoneme next to `neighbour` (side XLINK_BEFORE or XLINK_AFTER) in
  // the phoneme sequence and, when syllable is given, in that syllable;
  // neighbour is the walk's current phoneme.
  DlistNode* Insert(DlistNode* neighbour, int side, const char* label, int position, DlistNode* syllable) {
    DlistNode* root = st_->phonemes->root;
    DlistNode* n = EproNewNode(st_, st_->phonemes, root, XlinkFind(root, neighbour), side);
    if (!n) return nullptr;
    CellSetText(ATOM_LABEL, label, n->data);
    CellSetInt(ATOM_POSITION, position, n->data);
    if (syllable) {
      Xlink* keep = syllable->current;
      Xlink* there = XlinkFind(syllable, neighbour);
      syllable->current = there ? there : syllable->ring;
      const int where = there ? side : XLINK_BEFORE;
      n->current = where == XLINK_AFTER ? n->ring->prev : n->ring;  // after its parent
      XlinkAdd(syllable, n, where);
      syllable->current = keep;
      n->current = n->ring;
    }
    const size_t k = side == XLINK_AFTER ? i_ + 1 : i_;
    ph_.insert(ph_.begin() + static_cast<std::ptrdiff_t>(k), n);
    return n;
  }

  // A vowel that begins a word spelled with "h", after a consonant other
  // than "r": a short pause keeps the two words apart ("an hour").
  void SilentH() {
    DlistNode* cur = Cur();
    if (!Vowel(cur) || Position(cur) != 2 || !Consonant(Prev()) || Is(Prev(), "r")) return;
    const Place p = PlaceOf(cur);
    const char* text = p.word ? CellGetText(ATOM_TEXT, p.word->data) : nullptr;
    if (!p.word_start || !text || text[0] != 'h') return;
    DlistNode* root = st_->phonemes->root;
    DlistNode* pause = EproInsertPause(st_, XlinkFind(root, cur), XLINK_BEFORE, "#", 10);
    if (!pause) return;
    ph_.insert(ph_.begin() + static_cast<std::ptrdiff_t>(i_), pause);
    ++i_;
  }

  // Reduced vowels of one-syllable function words.
  void WeakForm() {
    DlistNode* cur = Cur();
    if (Position(cur) != 2) return;
    const Place p = PlaceOf(cur);
    if (p.syllables != 1) return;
    const char* text = CellGetText(ATOM_TEXT, p.word->data);
    if (!text) return;
    static constexpr const char* kWeak[] = {"a", "an", "at", "has", "had", "have", "was", "for", "and"};
    for (const char* w : kWeak) {
      if (strcasecmp(text, w) != 0) continue;
      Cell* token = static_cast<Cell*>(CellGetPointer(EPRO_ATOM_TOKEN, p.word->data));
      const char* tag = CellGetText(ATOM_LNGST_TAG, token);
      if ((tag && std::strcmp(tag, "LS") == 0) || CellGetInt(ATOM_ACCENT, p.syllable->data) != 0) return;
      CellSetText(ATOM_LABEL, "@", cur->data);
      return;
    }
    const bool the = strcasecmp(text, "the") == 0;
    const bool to = strcasecmp(text, "to") == 0 && CellGetInt(ATOM_BOUNDARY, p.syllable->data) <= 2;
    if ((the || to) && !Vowel(Next())) CellSetText(ATOM_LABEL, "@", cur->data);
  }

  // American English: a "t" or "d" between a vowel, "r" or "n" of its word
  // and an unstressed vowel (or a word's first vowel) is flapped. The flap
  // keeps what it was, for voices without flap units (epro_output.cc).
  void Flap() {
    DlistNode* cur = Cur();
    DlistNode* prev = Prev();
    DlistNode* next = Next();
    if (!(Is(cur, "t") || Is(cur, "d")) || !prev || !next) return;
    if (!Vowel(prev) && !Is(prev, "r") && !Is(prev, "n")) return;
    const Place here = PlaceOf(cur), before = PlaceOf(prev), after = PlaceOf(next);
    if (!here.word || before.word != here.word) return;
    if (before.syllable_end && CellGetInt(ATOM_MORPHEME, before.syllable->data) == 1) return;
    static constexpr const char* kUnstressed[] = {"@", "@@", "i", "ii", "ou", "l="};
    bool weak = Is(next, "l") && Position(next) == 2;
    for (const char* l : kUnstressed) weak |= Is(next, l);
    if (!weak) return;
    if (after.word_start || (after.syllable && CellGetInt(ATOM_LEX_STRESS, after.syllable->data) == 0)) {
      if (Is(cur, "t")) CellSetInt(EPRO_ATOM_FLAP, 1, cur->data);
      CellSetText(ATOM_LABEL, "d^", cur->data);
    }
  }

  // British English is not rhotic: a word-final "r" is said only as a link
  // to a vowel-initial word. True when the current phoneme was removed.
  bool BritishR() {
    DlistNode* cur = Cur();
    if (!Is(cur, "r")) return false;
    const Place p = PlaceOf(cur);
    if (!p.word_end) return false;
    DlistNode* prev = Prev();
    const bool centring = Is(prev, "@") || Is(prev, "e@") || Is(prev, "i@") || Is(prev, "u@");
    if (centring && PlaceOf(prev).word == p.word) {
      Remove();
      DlistNode* next = Next();  // now the phoneme after the removed "r"
      if (Vowel(next)) {
        // The walk stands on prev: the linking "r" goes after it and is
        // stepped over.
        if (Insert(prev, XLINK_AFTER, "r", 3, PlaceOf(prev).syllable)) ++i_;
      } else if (Is(prev, "@")) {
        CellSetText(ATOM_LABEL, "@@", prev->data);
      }
      return true;
    }
    DlistNode* next = Next();
    if (Consonant(next) && PlaceOf(next).word_start) {
      Remove();
      return true;
    }
    return false;
  }

  // Removes the current phoneme; the walk goes on with the one after it.
  void Remove() {
    DlistNodeFree(Cur());
    ph_.erase(ph_.begin() + static_cast<std::ptrdiff_t>(i_));
    --i_;  // the loop's increment lands on the next phoneme
  }

  // "@" before an "ng" after a consonant and after an "h" before a
  // consonant other than "y" and "w".
  void Epenthesis() {
    DlistNode* cur = Cur();
    if (Is(cur, "ng") && Consonant(Prev())) {
      if (Insert(cur, XLINK_BEFORE, "@", Position(cur), PlaceOf(cur).syllable)) ++i_;
    } else if (Is(cur, "h") && Consonant(Next()) && !Is(Next(), "y") && !Is(Next(), "w")) {
      Insert(cur, XLINK_AFTER, "@", Position(cur), PlaceOf(cur).syllable);
    }
  }

  // Syllabic consonants: an "l", "m" or "n" nucleus, a coda "l" after a
  // consonant, a coda "m" or "n" after a consonant other than "r", "z", "l".
  void Syllabic() {
    DlistNode* cur = Cur();
    const char* l = Label(cur);
    const bool lmn = std::strcmp(l, "l") == 0 || std::strcmp(l, "m") == 0 || std::strcmp(l, "n") == 0;
    if (!lmn) return;
    bool syllabic = Position(cur) == 2;
    if (Position(cur) == 3 && Consonant(Prev()))
      syllabic |= l[0] == 'l' || !(Is(Prev(), "r") || Is(Prev(), "z") || Is(Prev(), "l"));
    if (!syllabic) return;
    const char with_mark[] = {l[0], '=', 0};
    CellSetText(ATOM_LABEL, with_mark, cur->data);
  }

  EproState* st_;
  std::vector<DlistNode*> ph_;
  size_t i_ = 0;
};

}  // namespace

void EproConnectedSpeech(EproState* st) { Rules(st).Run(); }

bool EproConnectedRulesOff(const char* letters, unsigned* off) {
  if (!letters) return false;
  unsigned bits = 0;
  for (const char* c = letters; *c; ++c) {
    switch (*c) {
      case 'h': bits |= EPRO_RULE_SILENT_H; break;
      case 'w': bits |= EPRO_RULE_WEAK_FORMS; break;
      case 'f': bits |= EPRO_RULE_FLAP_OR_R; break;
      case 'e': bits |= EPRO_RULE_EPENTHESIS; break;
      case 's': bits |= EPRO_RULE_SYLLABIC; break;
      default: return false;
    }
  }
  *off = bits;
  return true;
}

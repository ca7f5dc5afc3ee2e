// Stage 4, first step: the transcribed phonemes rewritten as they are said
// in connected speech.
#include <strings.h>

#include <cstring>
#include <vector>

#include "ling/node.h"
#include "modules/epro/epro_classes.h"
#include "modules/epro/epro_stage4.h"

namespace {

const char* Label(node* n) {
  const char* l = n ? cell_sget(ATOM_LABEL, n->data) : nullptr;
  return l ? l : "";
}
bool Is(node* n, const char* label) { return std::strcmp(Label(n), label) == 0; }
bool Vowel(node* n) { return n && epro_phone_vowel(Label(n)); }
bool Consonant(node* n) { return n && epro_phone_consonant(Label(n)); }
int Position(node* n) { return cell_iget(ATOM_POSITION, n->data); }

// A phoneme's place in its syllable and word.
struct Place {
  node* syllable = nullptr;
  node* word = nullptr;
  bool word_start = false;  // first phoneme of the word's first syllable
  bool word_end = false;    // last phoneme of the word's last syllable
  bool syllable_end = false;
  int syllables = 0;        // of the word
};

class Rules {
 public:
  explicit Rules(EproState* st) : st_(st) { epro_children(st->phonemes->root, &ph_); }

  void Run() {
    for (i_ = 0; i_ < ph_.size(); ++i_) {
      epro_phone(Label(Cur()), true, __LINE__);  // reports a label missing from the table
      SilentH();
      WeakForm();
      if (st_->country == EPRO_COUNTRY_USA) {
        Flap();
      } else if (BritishR()) {
        continue;  // the phoneme was removed
      }
      Epenthesis();
      Syllabic();
    }
  }

 private:
  node* At(size_t k) const { return k < ph_.size() ? ph_[k] : nullptr; }
  node* Cur() const { return ph_[i_]; }
  node* Prev() const { return i_ ? ph_[i_ - 1] : nullptr; }
  node* Next() const { return At(i_ + 1); }

  Place PlaceOf(node* n) const {
    Place p;
    if (!n) return p;
    p.syllable = epro_linked(n, st_->syllables);
    p.word = epro_linked(p.syllable, st_->words);
    if (!p.syllable || !p.word) return p;
    std::vector<node*> syllables, phonemes;
    epro_linked_all(p.word, st_->syllables, &syllables);
    epro_linked_all(p.syllable, st_->phonemes, &phonemes);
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
  node* Insert(node* neighbour, int side, const char* label, int position, node* syllable) {
    node* root = st_->phonemes->root;
    node* n = epro_new_node(st_, st_->phonemes, root, xlink_find(root, neighbour), side);
    if (!n) return nullptr;
    cell_pset(ATOM_LABEL, label, n->data);
    cell_iset(ATOM_POSITION, position, n->data);
    if (syllable) {
      xlink* keep = syllable->current;
      xlink* there = xlink_find(syllable, neighbour);
      syllable->current = there ? there : syllable->ring;
      const int where = there ? side : XLINK_BEFORE;
      n->current = where == XLINK_AFTER ? n->ring->prev : n->ring;  // after its parent
      xlink_add(syllable, n, where);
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
    node* cur = Cur();
    if (!Vowel(cur) || Position(cur) != 2 || !Consonant(Prev()) || Is(Prev(), "r")) return;
    const Place p = PlaceOf(cur);
    const char* text = p.word ? cell_sget(ATOM_TEXT, p.word->data) : nullptr;
    if (!p.word_start || !text || text[0] != 'h') return;
    node* root = st_->phonemes->root;
    node* pause = epro_insert_pause(st_, xlink_find(root, cur), XLINK_BEFORE, "#", 10);
    if (!pause) return;
    ph_.insert(ph_.begin() + static_cast<std::ptrdiff_t>(i_), pause);
    ++i_;
  }

  // Reduced vowels of one-syllable function words.
  void WeakForm() {
    node* cur = Cur();
    if (Position(cur) != 2) return;
    const Place p = PlaceOf(cur);
    if (p.syllables != 1) return;
    const char* text = cell_sget(ATOM_TEXT, p.word->data);
    if (!text) return;
    static constexpr const char* kWeak[] = {"a", "an", "at", "has", "had", "have", "was", "for", "and"};
    for (const char* w : kWeak) {
      if (strcasecmp(text, w) != 0) continue;
      cell* token = static_cast<cell*>(cell_pget(EPRO_ATOM_TOKEN, p.word->data));
      const char* tag = cell_sget(ATOM_LNGST_TAG, token);
      if ((tag && std::strcmp(tag, "LS") == 0) || cell_iget(ATOM_ACCENT, p.syllable->data) != 0) return;
      cell_pset(ATOM_LABEL, "@", cur->data);
      return;
    }
    const bool the = strcasecmp(text, "the") == 0;
    const bool to = strcasecmp(text, "to") == 0 && cell_iget(ATOM_BOUNDARY, p.syllable->data) <= 2;
    if ((the || to) && !Vowel(Next())) cell_pset(ATOM_LABEL, "@", cur->data);
  }

  // American English: a "t" or "d" between a vowel, "r" or "n" of its word
  // and an unstressed vowel (or a word's first vowel) is flapped. The flap
  // keeps what it was, for voices without flap units (epro_output.cc).
  void Flap() {
    node* cur = Cur();
    node* prev = Prev();
    node* next = Next();
    if (!(Is(cur, "t") || Is(cur, "d")) || !prev || !next) return;
    if (!Vowel(prev) && !Is(prev, "r") && !Is(prev, "n")) return;
    const Place here = PlaceOf(cur), before = PlaceOf(prev), after = PlaceOf(next);
    if (!here.word || before.word != here.word) return;
    if (before.syllable_end && cell_iget(ATOM_MORPHEME, before.syllable->data) == 1) return;
    static constexpr const char* kUnstressed[] = {"@", "@@", "i", "ii", "ou", "l="};
    bool weak = Is(next, "l") && Position(next) == 2;
    for (const char* l : kUnstressed) weak |= Is(next, l);
    if (!weak) return;
    if (after.word_start || (after.syllable && cell_iget(ATOM_LEX_STRESS, after.syllable->data) == 0)) {
      if (Is(cur, "t")) cell_iset(EPRO_ATOM_FLAP, 1, cur->data);
      cell_pset(ATOM_LABEL, "d^", cur->data);
    }
  }

  // British English is not rhotic: a word-final "r" is said only as a link
  // to a vowel-initial word. True when the current phoneme was removed.
  bool BritishR() {
    node* cur = Cur();
    if (!Is(cur, "r")) return false;
    const Place p = PlaceOf(cur);
    if (!p.word_end) return false;
    node* prev = Prev();
    const bool centring = Is(prev, "@") || Is(prev, "e@") || Is(prev, "i@") || Is(prev, "u@");
    if (centring && PlaceOf(prev).word == p.word) {
      Remove();
      node* next = Next();  // now the phoneme after the removed "r"
      if (Vowel(next)) {
        // The walk stands on prev: the linking "r" goes after it and is
        // stepped over.
        if (Insert(prev, XLINK_AFTER, "r", 3, PlaceOf(prev).syllable)) ++i_;
      } else if (Is(prev, "@")) {
        cell_pset(ATOM_LABEL, "@@", prev->data);
      }
      return true;
    }
    node* next = Next();
    if (Consonant(next) && PlaceOf(next).word_start) {
      Remove();
      return true;
    }
    return false;
  }

  // Removes the current phoneme; the walk goes on with the one after it.
  void Remove() {
    node_free(Cur());
    ph_.erase(ph_.begin() + static_cast<std::ptrdiff_t>(i_));
    --i_;  // the loop's increment lands on the next phoneme
  }

  // "@" before an "ng" after a consonant and after an "h" before a
  // consonant other than "y" and "w".
  void Epenthesis() {
    node* cur = Cur();
    if (Is(cur, "ng") && Consonant(Prev())) {
      if (Insert(cur, XLINK_BEFORE, "@", Position(cur), PlaceOf(cur).syllable)) ++i_;
    } else if (Is(cur, "h") && Consonant(Next()) && !Is(Next(), "y") && !Is(Next(), "w")) {
      Insert(cur, XLINK_AFTER, "@", Position(cur), PlaceOf(cur).syllable);
    }
  }

  // Syllabic consonants: an "l", "m" or "n" nucleus, a coda "l" after a
  // consonant, a coda "m" or "n" after a consonant other than "r", "z", "l".
  void Syllabic() {
    node* cur = Cur();
    const char* l = Label(cur);
    const bool lmn = std::strcmp(l, "l") == 0 || std::strcmp(l, "m") == 0 || std::strcmp(l, "n") == 0;
    if (!lmn) return;
    bool syllabic = Position(cur) == 2;
    if (Position(cur) == 3 && Consonant(Prev()))
      syllabic |= l[0] == 'l' || !(Is(Prev(), "r") || Is(Prev(), "z") || Is(Prev(), "l"));
    if (!syllabic) return;
    const char with_mark[] = {l[0], '=', 0};
    cell_pset(ATOM_LABEL, with_mark, cur->data);
  }

  EproState* st_;
  std::vector<node*> ph_;
  size_t i_ = 0;
};

}  // namespace

void epro_connected_speech(EproState* st) { Rules(st).Run(); }

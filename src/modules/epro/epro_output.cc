// Stage 6 (allophone labels) and the emission of the sentence: phonemes as
// SYC_PHO items, long pauses as silences, other items at their places, and
// with /B the syllable, word and stress marks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/stream.h"
#include "kernel/syk.h"
#include "kernel/trace.h"
#include "ling/node.h"
#include "modules/epro/epro_classes.h"
#include "modules/epro/epro_labels.h"
#include "modules/epro/epro_pho.h"
#include "modules/epro/epro_state.h"

namespace {

constexpr int kBatch = 75;

// Where a phoneme stands in its word: syllables of the word and the index
// of its own, phonemes of its syllable and its index there.
struct Place {
  DlistNode* syllable = nullptr;
  int syllables = 0, syllable_index = 0;
  int phonemes = 0, phoneme_index = 0;
};

Place PlaceOf(EproState* st, DlistNode* ph) {
  Place p;
  p.syllable = EproLinked(ph, st->syllables);
  if (!p.syllable) return p;
  std::vector<DlistNode*> v;
  EproLinkedAll(p.syllable, st->phonemes, &v);
  p.phonemes = static_cast<int>(v.size());
  for (size_t k = 0; k < v.size(); ++k)
    if (v[k] == ph) p.phoneme_index = static_cast<int>(k);
  DlistNode* word = EproLinked(p.syllable, st->words);
  if (!word) return p;
  v.clear();
  EproLinkedAll(word, st->syllables, &v);
  p.syllables = static_cast<int>(v.size());
  for (size_t k = 0; k < v.size(); ++k)
    if (v[k] == p.syllable) p.syllable_index = static_cast<int>(k);
  return p;
}

void PutImmediate(EproState* st, uint16_t code, uint32_t value) {
  SycItem it = SycImmediate(code, value);
  SycPut(st->task, &it);
}

void Mark(EproState* st, int kind, int number) {
  PutImmediate(st, SYC_SGM, SycMakeValue(number, kind));
  st->word_mark_last = kind == SYC_SGM_MOT;
}

void PutPho(EproState* st, const SycPhoRecord& rec) {
  SycPutData(st->task, SYC_PHO, &rec, SycPhoLength(rec.n));
}

// A record holding one segment of d ms, unvoiced.
SycPhoRecord PauseRecord(const SycPhoRecord& from, int d) {
  SycPhoRecord r = from;
  r.n = 1;
  r.p0 = 0;
  r.point[0] = {static_cast<uint8_t>(std::clamp(d, 1, 255)), 0, 0};
  return r;
}

bool IsPhoneme(EproState* st, Xlink* x) { return x != x->from->ring && x->to->owner == st->phonemes; }

// Whether no phoneme comes before (dir XLINK_PREV) or after (XLINK_NEXT)
// the branch x in the phonemes root.
bool Outermost(EproState* st, Xlink* x, int dir) {
  for (Xlink* y = dir == XLINK_NEXT ? x->next : x->prev; y != x->from->ring; y = dir == XLINK_NEXT ? y->next : y->prev)
    if (IsPhoneme(st, y)) return false;
  return true;
}

// Writes one phoneme; returns the number of items written.
int WritePhoneme(EproState* st, Xlink* x) {
  Cell* c = x->to->data;
  const char* label = CellGetText(ATOM_LABEL, c);
  const char* phone = CellGetText(ATOM_PHONEME, c);
  const double duration = CellGetDouble(ATOM_DURATION, c);
  const double f0 = CellGetDouble(ATOM_F0, c);
  static const Atom kF[3] = {ATOM_F1, ATOM_F2, ATOM_F3};
  static const Atom kPdur[3] = {ATOM_PDUR1, ATOM_PDUR2, ATOM_PDUR3};
  EproPoint points[3];
  int n = 0;
  while (n < 3 && CellValueType(kF[n], c) && CellValueType(kPdur[n], c)) {
    points[n] = {CellGetDouble(kPdur[n], c), CellGetDouble(kF[n], c)};
    ++n;
  }
  SycPhoRecord rec;
  if (!label || !EproPhoRecord(label, duration, f0, EproPhoneVoiced(phone ? phone : label), points, n, &rec))
    return 0;
  // The flap goes out as "d^", or as "t^" when it was a t inside its word:
  // a voice without flap units speaks "t^" with its t units. A t flapped at
  // the end of its word (before a vowel-initial word, label "d^|") stays
  // "d^": with the t units there, the long vowel before it was heard as
  // another ("elm street in" as "elm straight in"); with the shorter vowels
  // of the present duration model both ways give the same word errors on
  // the listening sets (docs/listening.md), and the voiced one is kept.
  const bool flap_of_t = CellValueType(EPRO_ATOM_FLAP, c) != 0;
  const bool word_final = label[std::strlen(label) - 1] == '|';
  if (flap_of_t && !word_final && rec.phoneme[0] == 'd' && rec.phoneme[1] == '^')
    rec.phoneme[0] = 't';
  if (!(rec.phoneme[1] == ' ' && (rec.phoneme[0] == '#' || rec.phoneme[0] == '^'))) {
    PutPho(st, rec);
    return 1;
  }
  // A pause: one segment of its whole duration; long ones become silences
  // framed by short pause phones.
  const int total = static_cast<int>(std::floor(duration));
  if (Outermost(st, x, XLINK_NEXT)) {
    PutPho(st, PauseRecord(rec, 20));
    PutImmediate(st, SYC_SIL, static_cast<uint32_t>(std::max(total - 20, 10)));
    return 2;
  }
  if (Outermost(st, x, XLINK_PREV)) {
    rec.phoneme[0] = '#';
    PutImmediate(st, SYC_SIL, static_cast<uint32_t>(std::max(total - 20, 10)));
    PutPho(st, PauseRecord(rec, 20));
    return 2;
  }
  if (total < 255) {
    PutPho(st, PauseRecord(rec, total));
    return 1;
  }
  PutPho(st, PauseRecord(rec, 20));
  PutImmediate(st, SYC_SIL, static_cast<uint32_t>(std::max(total - 40, 10)));
  PutPho(st, PauseRecord(rec, 20));
  return 3;
}

}  // namespace

int EproAllophoneLabels(EproState* st) {
  std::vector<DlistNode*> children;
  EproChildren(st->phonemes->root, &children);
  std::vector<DlistNode*> phonemes;
  std::vector<EproAllophone> seq;
  for (DlistNode* ph : children) {
    if (ph->owner != st->phonemes) continue;
    const char* label = CellGetText(ATOM_LABEL, ph->data);
    if (!label) continue;
    CellSetText(ATOM_PHONEME, label, ph->data);
    EproAllophone a;
    a.label = label;
    const Place p = PlaceOf(st, ph);
    if (p.syllable) {
      a.position = CellGetInt(ATOM_POSITION, ph->data);
      a.word_first = p.syllable_index == 0 && p.phoneme_index == 0;
      a.word_last = p.syllable_index == p.syllables - 1 && p.phoneme_index == p.phonemes - 1;
      a.alone = p.syllables == 1 && p.phonemes == 1;
    }
    phonemes.push_back(ph);
    seq.push_back(std::move(a));
  }
  EproAllophones(st->country, &seq);
  for (size_t k = 0; k < seq.size(); ++k) CellSetText(ATOM_LABEL, seq[k].label.c_str(), phonemes[k]->data);
  return 1;
}

void EproEmit(EproState* st) {
  DlistNode* root = st->phonemes->root;
  int count = 0;
  while (XlinkMove(root, XLINK_NEXT)) {
    Xlink* x = root->current;
    DlistNode* n = x->to;
    if (n->owner == st->items) {
      EproWriteOther(st, n->data);
      st->word_mark_last = false;
      ++count;
    } else if (n->owner == st->phonemes) {
      const Place p = st->marks ? PlaceOf(st, n) : Place{};
      if (p.syllable && p.phoneme_index == 0) {
        if (p.syllable_index != 0) Mark(st, SYC_SGM_SLB, ++st->syllable_marks);
        else if (!st->word_mark_last) Mark(st, SYC_SGM_MOT, ++st->word_marks);
      }
      const int written = WritePhoneme(st, x);
      count += written;
      if (written) st->word_mark_last = false;
      if (p.syllable && p.phoneme_index == p.phonemes - 1) {
        const int stress = CellGetInt(ATOM_LEX_STRESS, p.syllable->data);
        if (stress) Mark(st, SYC_SGM_FOT, stress);
        if (p.syllable_index == p.syllables - 1) Mark(st, SYC_SGM_MOT, ++st->word_marks);
      }
    }
    if (count > kBatch && (!st->marks || st->word_mark_last)) {
      st->process_now = true;
      SykFlushed(st->task);
      return;
    }
  }
  EproClearSentence(st);
  SykFlushed(st->task);
}

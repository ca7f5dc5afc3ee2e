// Stage 3: strengths, boundaries, tones, pauses, accents, syllable strength
// and lengthening, then one accent per phrase and the /V trace.
#include "modules/epro/epro_accents.h"

#include <climits>
#include <cstring>
#include <unordered_map>

#include "ling/node.h"
#include "modules/epro/epro_classes.h"
#include "modules/epro/epro_tree.h"

namespace {

// Durations in milliseconds. kFirstPause is the opening pause, used when the sentence has none;
// kLastPause is both the closing pause and an amount added to the tree's pause after the last
// word.
constexpr double kFirstPause = 50;
constexpr double kLastPause = 500;

// A node labelled "#" or "^" counts as a pause; a null node or one with no label text does not.
bool IsPause(const DlistNode* n) {
  const char* l = n ? CellGetText(ATOM_LABEL, n->data) : nullptr;
  return l && (std::strcmp(l, "#") == 0 || std::strcmp(l, "^") == 0);
}

// The first (or last) phoneme of the root's ring, other items skipped.
DlistNode* EndPhoneme(const DlistNode* root, bool first) {
  // The ring is walked from the chosen end. Entries whose target has a different parent, such as
  // stocked items linked to the phoneme root, are skipped. The result is null when there are no
  // phonemes.
  for (Xlink* x = first ? root->ring->next : root->ring->prev; x != root->ring; x = first ? x->next : x->prev)
    if (x->to->parent == root) return x->to;
  return nullptr;
}

// The per-sentence working set: the words and their strengths, the flat syllable list and per-word
// lookups filled by Prepare, and the feature vector f that WordWindow and SyllableWindow fill
// before each tree question. Prepare must run before either window.
struct Sentence {
  const EproState* st = nullptr;
  std::vector<EproWord> w;
  std::vector<int> strength;
  std::vector<DlistNode*> syl;       // every syllable in order
  std::vector<int> first_syl;   // per word: index of its first syllable in syl
  std::vector<int> bi, si, head;
  // Per word: the class (low five bits) of the nearest punctuation at or after it and its distance
  // in words, and the class of the last punctuation before it and the words since then. When there
  // is none, these are EPRO_OUTSIDE, INT_MAX, EPRO_OUTSIDE and the count from the sentence start.
  std::vector<int> next_punct, words_to_punct, last_punct, since_punct;
  int32_t f[EPRO_FEATURES] = {};

  // With no tree loaded for the kind, the leaf is {0, 0}; since boundary and accent questions test
  // for 1, they then answer no.
  const double* Ask(int kind) {
    const EproTree* t = EproTreeOf(kind);
    static const double kNone[2] = {0, 0};
    return t ? EproTreeWalk(t, f) : kNone;
  }

  void Prepare() {
    const size_t n = w.size();
    bi.resize(n);
    si.resize(n);
    head.resize(n);
    first_syl.resize(n);
    for (size_t i = 0; i < n; ++i) {
      Cell* c = w[i].n->data;
      bi[i] = CellGetInt(ATOM_BREAK_INDEX, c);
      si[i] = CellGetInt(ATOM_SYNTAX_INDEX, c);
      head[i] = CellGetInt(ATOM_HEAD, c);
      first_syl[i] = static_cast<int>(syl.size());
      syl.insert(syl.end(), w[i].syllables.begin(), w[i].syllables.end());
    }
    next_punct.assign(n, EPRO_OUTSIDE);
    words_to_punct.assign(n, INT_MAX);
    // Walking backwards keeps k on the nearest punctuated word at or after i, and that word's
    // first punctuation is used. Example with n = 5 and punctuation only on word 3: words 0 to 3
    // get distances 3, 2, 1, 0, and word 4 keeps EPRO_OUTSIDE and INT_MAX.
    for (size_t i = n, k = n; i-- > 0;) {
      if (!w[i].punct.empty()) k = i;
      if (k < n) {
        next_punct[i] = CellGetInt(ATOM_TAG, w[k].punct[0]->data) & 31;
        words_to_punct[i] = static_cast<int>(k - i);
      }
    }
    last_punct.assign(n, EPRO_OUTSIDE);
    since_punct.assign(n, 0);
    int cls = EPRO_OUTSIDE, since = 0;
    // A word's own punctuation affects only the words after it. The word right after punctuation
    // counts 0 and takes the class of that word's last punctuation mark.
    for (size_t i = 0; i < n; ++i) {
      last_punct[i] = cls;
      since_punct[i] = since++;
      if (!w[i].punct.empty()) {
        cls = CellGetInt(ATOM_TAG, w[i].punct.back()->data) & 31;
        since = 0;
      }
    }
  }

  // The window covers 15 words with offsets -7 to 7, and offset k is stored at base+k+7. NBI and
  // NSI are thousandths of the last word's index, with a divisor of at least 1: bi 2 against a
  // last bi of 8 gives 250.
  void WordWindow(size_t i) {
    const long n = static_cast<long>(w.size());
    const int last_bi = std::max(1, bi.back());
    const int last_si = std::max(1, si.back());
    for (int k = -7; k <= 7; ++k) {
      const long j = static_cast<long>(i) + k;
      const int at = k + 7;
      if (j < 0 || j >= n) {
        for (int base : {FEAT_TAG, FEAT_BI, FEAT_NBI, FEAT_SI, FEAT_NSI, FEAT_HEAD}) f[base + at] = EPRO_OUTSIDE;
        continue;
      }
      const size_t u = static_cast<size_t>(j);
      int tag = w[u].cls;
      // Only the word just before i is affected: when the second five-bit class packed in its tag
      // is POS, that slot reads TAG_POS.
      if (k == -1 && ((w[u].tag >> 5) & 31) == TAG_POS) tag = TAG_POS;
      f[FEAT_TAG + at] = tag;
      f[FEAT_BI + at] = bi[u];
      f[FEAT_NBI + at] = bi[u] * 1000 / last_bi;
      f[FEAT_SI + at] = si[u];
      f[FEAT_NSI + at] = si[u] * 1000 / last_si;
      f[FEAT_HEAD + at] = head[u];
    }
    // A word with no constituent, or whose constituent has no parent, reads form 6.
    f[FEAT_FORM] = w[i].constituent && w[i].constituent->parent ? CellGetInt(ATOM_FORM, w[i].constituent->data) : 6;
    f[FEAT_BREAK_TYPE] = CellGetInt(ATOM_BREAK_TYPE, w[i].n->data);
    f[FEAT_SYLLABLES] = static_cast<int32_t>(w[i].syllables.size());
    f[FEAT_WORDS_SINCE_PUNCT] = since_punct[i];
    f[FEAT_LAST_PUNCT] = last_punct[i];
    f[FEAT_NEXT_PUNCT] = next_punct[i];
    f[FEAT_WORDS_TO_PUNCT] = words_to_punct[i];
    f[FEAT_STACK_POS] = CellGetInt(ATOM_STACK_POS, w[i].n->data);
    // Cleared per word. The boundary question therefore always sees 0, while the pause tree and
    // the syllable questions of a phrase-final word see the tone just chosen.
    f[FEAT_TONE] = 0;
  }

  // s: index in syl of the current syllable (may be one past the end).
  void SyllableWindow(long s, int index, int count) {
    // The stress window spans the 14 syllables from s-6 to s+7 across word edges. The index and
    // count describe the syllable's place in its word, and RELPOS is a percentage: index 1 of 3
    // gives 33.
    const long n = static_cast<long>(syl.size());
    for (int k = -6; k <= 7; ++k) {
      const long j = s + k;
      f[FEAT_STRESS + k + 6] =
          j < 0 || j >= n ? EPRO_OUTSIDE : CellGetInt(ATOM_LEX_STRESS, syl[static_cast<size_t>(j)]->data);
    }
    f[FEAT_SYL_INDEX] = index;
    f[FEAT_SYL_PARITY] = index % 2;
    f[FEAT_SYL_RELPOS] = count > 0 ? index * 100 / count : 0;
  }

  // The mark checked is the last punctuation of any word, or the last leading item when no word
  // carries punctuation. Any word of class WDT, WP or WRB makes the answer no, whatever the
  // punctuation.
  bool YesNoQuestion(const std::vector<DlistNode*>& leading) const {
    DlistNode* last = leading.empty() ? nullptr : leading.back();
    for (const EproWord& x : w) {
      if (!x.punct.empty()) last = x.punct.back();
      if (x.cls == TAG_WDT || x.cls == TAG_WP || x.cls == TAG_WRB) return false;
    }
    const char* text = last ? CellGetText(ATOM_TEXT, last->data) : nullptr;
    return text && text[0] == '?';
  }
};

// The links of the "phonemes" root to its phonemes.
std::unordered_map<const DlistNode*, Xlink*> RootLinks(const DlistNode* root) {
  // The map lets PauseAfter find a phoneme's link without walking the ring. It is taken once in
  // EproMarkAccents, so pauses inserted afterwards are not keys in it.
  std::unordered_map<const DlistNode*, Xlink*> links;
  for (Xlink* x = root->ring->next; x != root->ring; x = x->next) links[x->to] = x;
  return links;
}

// Puts a pause after the phoneme, or sets the duration of the pause that is
// already there.
void PauseAfter(EproState* st, const std::unordered_map<const DlistNode*, Xlink*>& links, DlistNode* ph, int tone,
                double ms) {
  // A phoneme that is not in the map is ignored. If the next ring entry is already a pause of this
  // root, only its duration is overwritten, so pauses never double. Otherwise a pause is inserted,
  // labelled "^" for tones 1, 5 and 6 and "#" for the rest.
  DlistNode* root = st->phonemes->root;
  const auto found = links.find(ph);
  if (found == links.end()) return;
  Xlink* at = found->second;
  if (at->next != root->ring && at->next->to->parent == root && IsPause(at->next->to)) {
    CellSetDouble(ATOM_DURATION, ms, at->next->to->data);
    return;
  }
  EproInsertPause(st, at, XLINK_AFTER, tone == 1 || tone == 5 || tone == 6 ? "^" : "#", ms);
}

}  // namespace

// Words are walked left to right. The counters since the last boundary and accent, and the
// previous tone and accent, carry across words. The function returns 1 in every case.
int EproMarkAccents(EproState* st) {
  Sentence s;
  s.st = st;
  std::vector<DlistNode*> leading;
  EproWords(st, &s.w, &leading);
  DlistNode* root = st->phonemes->root;
  // The opening pause is added before any tree runs; an empty sentence still gets both pauses and
  // the trace.
  if (!IsPause(EndPhoneme(root, true))) EproInsertPause(st, root->ring, XLINK_AFTER, "#", kFirstPause);
  if (s.w.empty()) {
    if (!IsPause(EndPhoneme(root, false))) EproInsertPause(st, root->ring, XLINK_BEFORE, "#", kLastPause);
    if (st->trace) EproTraceSentence(st);
    return 1;
  }
  EproWordStrengths(st, s.w, &s.strength);
  s.Prepare();
  const bool yes_no = s.YesNoQuestion(leading);
  const std::unordered_map<const DlistNode*, Xlink*> links = RootLinks(root);
  int32_t* f = s.f;
  f[FEAT_PREV_TONE] = EPRO_OUTSIDE;
  f[FEAT_PREV_ACCENT] = EPRO_OUTSIDE;
  int words_since_boundary = 0, syls_since_boundary = 0, syls_since_accent = 0;
  const size_t n = s.w.size();
  for (size_t i = 0; i < n; ++i) {
    const EproWord& word = s.w[i];
    const bool last = i + 1 == n;
    const int count = static_cast<int>(word.syllables.size());
    s.WordWindow(i);
    f[FEAT_WORDS_SINCE_BOUNDARY] = words_since_boundary;
    f[FEAT_SYLS_SINCE_BOUNDARY] = syls_since_boundary;
    f[FEAT_SYLS_SINCE_ACCENT] = syls_since_accent;
    f[FEAT_ACCENT] = 0;
    // For the boundary question, the window sits on the word's last syllable. A word with no
    // syllables uses its first_syl slot, which may be one past the end, with index 0 and count 0.
    s.SyllableWindow(s.first_syl[i] + std::max(0, count - 1), std::max(0, count - 1), count);
    const bool hyphen = !word.punct.empty() && EproIsHyphen(word.punct[0]);
    // The last word always ends a phrase. A word whose first punctuation is a hyphen, or that has
    // no syllables, never does; for any other word, the boundary tree decides.
    bool ends = last;
    if (!last && !hyphen && count > 0) ends = s.Ask(TREE_BOUNDARY)[0] == 1;
    int tone = 0;
    double pause = 0;
    if (ends) {
      // A yes/no question forces tone 5 on the final boundary only.
      tone = last && yes_no ? 5 : static_cast<int>(s.Ask(TREE_TONE)[0]);
      f[FEAT_TONE] = tone;
      pause = s.Ask(TREE_PAUSE)[0] + (last ? kLastPause : 0);
    }
    for (int k = 0; k < count; ++k) {
      DlistNode* syl = word.syllables[static_cast<size_t>(k)];
      Cell* c = syl->data;
      s.SyllableWindow(s.first_syl[i] + k, k, count);
      f[FEAT_SYLS_SINCE_ACCENT] = syls_since_accent;
      f[FEAT_SYLS_SINCE_BOUNDARY] = syls_since_boundary;
      f[FEAT_ACCENT] = 0;
      const int stress = CellGetInt(ATOM_LEX_STRESS, c);
      bool accented = false;
      // Only syllables with lexical stress 2 or 3 are asked about, and the accent-type tree runs
      // only when the accent tree answers 1.
      if ((stress == 3 || stress == 2) && s.Ask(TREE_ACCENT)[0] == 1) {
        const int accent = static_cast<int>(s.Ask(TREE_ACCENT_TYPE)[0]);
        CellSetInt(ATOM_ACCENT, accent, c);
        f[FEAT_ACCENT] = accent;
        f[FEAT_PREV_ACCENT] = accent;
        accented = true;
      }
      // Inner syllables get one strength value, while the word's last syllable takes its strength
      // and its lengthening from the two values of a single leaf.
      if (k + 1 < count) {
        CellSetDouble(ATOM_STRENGTH, s.Ask(TREE_STRENGTH)[0], c);
      } else {
        const double* fin = s.Ask(TREE_FINAL);
        CellSetDouble(ATOM_STRENGTH, fin[0], c);
        CellSetDouble(ATOM_LENGTHEN, fin[1], c);
      }
      // After an accented syllable, the next syllable, even one in the next word, sees 0.
      syls_since_accent = accented ? 0 : syls_since_accent + 1;
      ++syls_since_boundary;
    }
    // The tone is stored as ATOM_BOUNDARY on the last syllable, and EproOneAccentPerPhrase reads
    // it back to find phrases. A positive pause goes after the last phoneme linked to that
    // syllable.
    if (ends && count > 0) {
      CellSetInt(ATOM_BOUNDARY, tone, word.syllables.back()->data);
      std::vector<DlistNode*> phones;
      EproLinkedAll(word.syllables.back(), st->phonemes, &phones);
      if (pause > 0 && !phones.empty()) PauseAfter(st, links, phones.back(), tone, pause);
      f[FEAT_PREV_TONE] = tone;
      words_since_boundary = syls_since_boundary = 0;
    } else {
      ++words_since_boundary;
    }
  }
  if (!IsPause(EndPhoneme(root, false))) EproInsertPause(st, root->ring, XLINK_BEFORE, "#", kLastPause);
  EproOneAccentPerPhrase(s.w, s.strength);
  if (st->trace) EproTraceSentence(st);
  return 1;
}

// Phrases are taken from the end. Each phrase runs back from end to just after the nearest earlier
// word whose last syllable carries a nonzero boundary. The phrase's tone is the first nonzero
// boundary found scanning it backwards.
void EproOneAccentPerPhrase(const std::vector<EproWord>& w, const std::vector<int>& strength) {
  size_t end = w.size();
  while (end > 0) {
    // The phrase: words back to the previous boundary.
    size_t begin = end - 1;
    while (begin > 0) {
      const EproWord& prev = w[begin - 1];
      if (!prev.syllables.empty() && CellGetInt(ATOM_BOUNDARY, prev.syllables.back()->data) != 0) break;
      --begin;
    }
    int tone = 0;
    for (size_t i = end; i-- > begin && tone == 0;)
      if (!w[i].syllables.empty()) tone = CellGetInt(ATOM_BOUNDARY, w[i].syllables.back()->data);
    DlistNode* strongest = nullptr;
    size_t strongest_word = 0;
    int best_word = -1;
    // The strongest word is the one with the highest strength, a later word winning ties. Within
    // it, the last syllable with the highest strength*(stress+1)/4 wins: with strength 12, stress
    // 3 gives 12 and stress 0 gives 3.
    for (size_t i = begin; i < end; ++i)
      if (!w[i].syllables.empty() && strength[i] >= best_word) best_word = strength[i], strongest_word = i;
    if (best_word >= 0) {
      int best = -1;
      for (DlistNode* syl : w[strongest_word].syllables) {
        const int prominence = best_word * (CellGetInt(ATOM_LEX_STRESS, syl->data) + 1) / 4;
        if (prominence >= best) best = prominence, strongest = syl;
      }
    }
    bool any = false;
    bool kept = false;  // the last bitonal accent, walking backwards
    // Accents 1 and 2 only mark the phrase as accented. Of the accents 3 and above, the last one
    // in the phrase is kept when the tone is at most 2. Every other one becomes 1 (from 3) or 2
    // (from higher); when the tone is above 2, all of them do.
    for (size_t i = end; i-- > begin;) {
      for (size_t k = w[i].syllables.size(); k-- > 0;) {
        Cell* c = w[i].syllables[k]->data;
        const int a = CellGetInt(ATOM_ACCENT, c);
        if (a == 0) continue;
        any = true;
        if (a < 3) continue;
        if (!kept && tone <= 2) {
          kept = true;
          continue;
        }
        kept = true;
        CellSetInt(ATOM_ACCENT, a == 3 ? 1 : 2, c);
      }
    }
    // A phrase without accents gets one on its strongest syllable, 2 for tone 5 and 1 otherwise,
    // with strength (best_word-10)*0.04, so strength 15 gives 0.2. With tone 5, an accented phrase
    // still has its strongest syllable set to 2.
    if (strongest && !any) {
      CellSetInt(ATOM_ACCENT, tone == 5 ? 2 : 1, strongest->data);
      CellSetDouble(ATOM_STRENGTH, (best_word - 10) * 0.04, strongest->data);
    } else if (strongest && tone == 5) {
      CellSetInt(ATOM_ACCENT, 2, strongest->data);
    }
    end = begin;
  }
}

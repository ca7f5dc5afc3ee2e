// Allophone labels: the rules that mark the phone labels of a sentence for
// the voice's dialect, and the table that turns a marked label into the
// two-character phone code of the voice's concatenation rules.
#pragma once

#include <string>
#include <vector>

// One phoneme of the sentence as the allophone rules see it.
struct EproAllophone {
  std::string label;        // rewritten in place
  int position = 0;         // 1 onset, 2 nucleus, 3 coda; 0 for a pause
  bool word_first = false;  // first phoneme of its word
  bool word_last = false;   // last phoneme of its word
  bool alone = false;       // the only phoneme of a one-syllable word
};

// Rewrites the labels: the American rules for country 850 (word-initial
// "|x", dark "ll", post-vocalic "rr", word-final "x|"), the British rules
// for any other country (r before a pause or a consonant, word-final
// vowels, "$" after a stop before a word-initial vowel).
void EproAllophones(int country, std::vector<EproAllophone>* seq);

// The phone code of a label: two characters, the second a blank for a
// one-character code; none for a label not in the table.
const char* EproPhoneCode(const char* label);
// Entries of the table, for its tests.
int EproPhoneCodeCount();
const char* EproPhoneCodeLabel(int k);

// The sentence's words in order, as stages 2 and 3 walk them.
#pragma once

#include <cstdint>
#include <vector>

#include "modules/epro/epro_state.h"

struct EproWord {
  DlistNode* n = nullptr;
  int32_t tag = 0;              // packed tag classes
  int cls = 0;                  // the first class
  DlistNode* constituent = nullptr;  // in "syntax"
  std::vector<DlistNode*> punct;     // punctuation nodes between it and the next word
  std::vector<DlistNode*> syllables;
};

// The words of the "words" root in order, with what follows each. *leading
// gets the punctuation before the first word.
void EproWords(const EproState* st, std::vector<EproWord>* words, std::vector<DlistNode*>* leading = nullptr);

// Whether a punctuation node is the hyphen of a compound.
bool EproIsHyphen(DlistNode* punct);

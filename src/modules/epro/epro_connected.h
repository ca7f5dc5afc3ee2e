// The connected-speech rules: the transcribed phonemes rewritten as they are
// said in running speech (the first step of EproConnectedSpeechAndDurations).
#pragma once

#include "modules/epro/epro_state.h"

// Walks the phonemes in order and applies, to each: the silent h (a 10 ms
// "#" after a consonant before a vowel-initial word spelled with "h"), the
// weak forms of function words, the American flap (country 850) or the
// British r rules (other countries), "@" before an "ng" after a consonant
// and after an "h" before a consonant, and the syllabic l, m and n.
// Each rule can be left out with the module option /X and its letter.
void EproConnectedSpeech(EproState* st);

enum EproConnectedRule : unsigned {
  EPRO_RULE_SILENT_H = 1u << 0,    // h
  EPRO_RULE_WEAK_FORMS = 1u << 1,  // w
  EPRO_RULE_FLAP_OR_R = 1u << 2,   // f: the American flap, the British r
  EPRO_RULE_EPENTHESIS = 1u << 3,  // e
  EPRO_RULE_SYLLABIC = 1u << 4,    // s
};
// The rules named by the letters of an /X value; false when a letter names
// none (nothing is then left out).
bool EproConnectedRulesOff(const char* letters, unsigned* off);

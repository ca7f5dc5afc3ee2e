// The connected-speech rules: the transcribed phonemes rewritten as they are
// said in running speech (the first step of EproConnectedSpeechAndDurations).
#pragma once

#include "modules/epro/epro_state.h"

// Walks the phonemes in order and applies, to each: the silent h (a 10 ms
// "#" after a consonant before a vowel-initial word spelled with "h"), the
// weak forms of function words, the American flap (country 850) or the
// British r rules (other countries), "@" before an "ng" after a consonant
// and after an "h" before a consonant, and the syllabic l, m and n.
void EproConnectedSpeech(EproState* st);

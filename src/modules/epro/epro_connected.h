// Stage 4, in its two steps (epro_stage4 runs both): the phonemes
// rewritten for connected speech, then a duration for every phoneme of a
// syllable.
#pragma once

#include "modules/epro/epro_state.h"

// Walks the phonemes in order and applies, to each: the silent h (a 10 ms
// "#" after a consonant before a vowel-initial word spelled with "h"), the
// weak forms of function words, the American flap (country 850) or the
// British r rules (other countries), "@" before an "ng" after a consonant
// and after an "h" before a consonant, and the syllabic l, m and n.
void epro_connected_speech(EproState* st);

// Sets "duration" (ms) on every phoneme of a syllable from the current
// model: the mean and deviation of the phoneme in its syllable context and a
// z-score from the syllable's "strength" and "lengthen", clamped to the mean
// +- 2 deviations beyond 2.5 and to at least 30 ms. Without a model, or when
// a lookup fails, 100 ms. Pause phonemes keep their durations.
void epro_durations(EproState* st);

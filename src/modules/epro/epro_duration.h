// Segment durations from the current duration model (the second step of
// EproConnectedSpeechAndDurations, after the connected-speech rules).
#pragma once

#include "modules/epro/epro_state.h"

// Sets "duration" (ms) on every phoneme of a syllable from the current
// model: the mean and deviation of the phoneme in its syllable context and a
// z-score from the syllable's "strength" and "lengthen", clamped to the mean
// +- 2 deviations beyond 2.5 and to at least 30 ms. Without a model, or when
// a lookup fails, 100 ms. Pause phonemes keep their durations.
void EproDurations(EproState* st);

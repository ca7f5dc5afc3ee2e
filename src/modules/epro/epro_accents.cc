// Stage 3: word strengths, boundaries, tones, pauses and accents.
#include "modules/epro/epro_state.h"

int epro_stage3(EproState*) { return 1; }

// Stage 5: pitch targets and their samples in the phonemes.
#include "modules/epro/epro_state.h"

int epro_stage5(EproState*) { return 1; }

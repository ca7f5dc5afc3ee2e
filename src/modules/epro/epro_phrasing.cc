// Stage 2: prosodic constituents over the syntax tree, break indices.
#include "modules/epro/epro_state.h"

int epro_stage2(EproState*) { return 1; }

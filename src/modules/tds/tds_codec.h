// Expansion of 8-bit dictionary signals to 16-bit linear samples: the
// synthesizer's mu-law table (G.711 segments, reaching 32256) and the G.711
// A-law expansion.
#pragma once

#include <cstdint>

int16_t TdsMulaw(uint8_t code);
int16_t TdsAlaw(uint8_t code);

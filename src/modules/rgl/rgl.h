// The regulator: turns the unit matcher's phones and unit references into
// per-diphone synthesis orders (pitch marks with time and pitch factors).
#pragma once

#include "kernel/module.h"

SycModule RglModuleEntry();

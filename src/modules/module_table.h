// The compiled-in module table of the engine: the fifteen entries in their
// fixed order, the last one the "null" pseudo-module.
#pragma once

#include "kernel/module.h"

constexpr int SYC_MODULE_COUNT = 15;

// A fresh copy of the table (the kernel completes the entries it is given).
void SycSystemModules(SycModule out[SYC_MODULE_COUNT]);

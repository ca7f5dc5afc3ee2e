// appr: the unit matcher. It rewrites the phonemes of each stretch into the
// voice's dictionary phones with the voice's concatenation rules, smooths
// the pitch at the joins, chooses the acoustic units (diphones, or longer
// crypto-polyphones) that cover the phones at the lowest cost, and writes
// the phones with their unit references (SYC_UAC_ID).
#pragma once

#include "kernel/module.h"

// The module's table entry.
SycModule ApprModuleEntry();

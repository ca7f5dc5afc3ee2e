// etkz: the English tokenizer. It stocks the words of the pretreatment
// module up to a sentence end, scans them as one line and writes one
// SYC_LNGST token per word, punctuation mark, sentence end or bracket, with
// numbers, dates, times, money, units, roads, titles, addresses and symbols
// rewritten as English words, and a sentence mark after each sentence end.
#pragma once

#include "kernel/module.h"

// The module's table entry.
SycModule EtkzModuleEntry();

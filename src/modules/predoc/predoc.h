// predoc: the document preprocessing module. It reads raw text in SYC_TXT
// items, interprets the in-text commands written with a backslash and the
// client's notification markers, cuts over-long words and sentences, marks
// paragraphs and chapters, and writes the text back out one line per
// SYC_TXT item, sentence by sentence.
#pragma once

#include "kernel/module.h"

// The module's table entry.
SycModule PredocModuleEntry();

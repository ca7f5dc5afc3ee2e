// The plain method set: items as text lines, one item a line.
//
// Reading: a line that does not begin with "SYC_" is a text line (SYC_TXT);
// other lines name an item and give its value or payload. Refused lines are
// reported through the trace and never produce an item. Writing: each item is
// printed with SycItemText, name and payload, one line each.
#pragma once

#include <cstdio>

#include "kernel/methods.h"

extern const SycMethods kSycPlainMethods;

// The reader on an already open stream the caller keeps (tests, tools).
void* SycPlainOpenStream(FILE* in);

// The text form of one item, as the plain writer and the trace print it.
#pragma once

#include "kernel/item.h"

// The line for one item (without a newline), in a buffer that the next call
// on the same thread overwrites. with_name: the name, left-justified in 16
// columns; with_payload: payload items show their contents, else the generic
// "(length -> address)" form.
const char* SycItemText(const SycItem& item, bool with_name, bool with_payload);

// Capacity of the printed line, terminating NUL included. Lines that would be
// longer are cut; a SYC_PREPROC or SYC_UAC_FAC line of 2048 characters or more
// is reported and cut to 2047.
constexpr int SYC_ITEM_TEXT_MAX = 4096;

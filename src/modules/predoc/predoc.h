// predoc: the document preprocessing module. It reads raw text in SYC_TXT
// items, interprets the in-text commands written with a backslash and the
// client's notification markers, cuts over-long words and sentences, marks
// paragraphs and chapters, and writes the text back out one line per
// SYC_TXT item, sentence by sentence.
#pragma once

#include "kernel/module.h"

// The module's table entry.
SycModule PredocModuleEntry();

// Converts a word written in phonetic-input labels (a label and its double
// quote, or one of the signs ' * - . ^ ~) to the labels of the phonetic
// transcription alphabet, each followed by a blank, appended to phone (size
// bytes, NUL-terminated; what does not fit is cut). Blanks and characters
// that start no label are skipped; labels the table lacks go to unknown, when given.
void PredocPhoneticText(int language, const char* w, int n, char* phone, int size,
                        void (*unknown)(void* ctx, const char* label, int k), void* ctx);

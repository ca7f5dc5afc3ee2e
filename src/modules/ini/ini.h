// ini: the pretreatment module. It cuts the text lines of the document
// preprocessor into words and separators: one SYC_PTM_WORD per written word
// and one SYC_PTM_SEPR holding a blank for every run of white space. Words
// longer than the word limit are cut, a word hyphenated at a line end is
// joined with its end on the next line, and every other item passes at its
// place. Text under a voice whose language the module does not handle passes
// unchanged.
#pragma once

#include "kernel/module.h"

// The module's table entry.
SycModule IniModuleEntry();

// epro: the English prosody module. It holds the tokens of a sentence
// (words with tags and transcriptions, punctuation, the parser's brackets),
// builds their prosodic structure, predicts phrasing, accents, tones,
// durations and pitch in stages, one per turn, and writes one SYC_PHO item
// per phone with every other item of the input kept at its place.
// Options: /V traces each sentence's words, breaks, accents and tones;
// /B writes syllable, word and stress marks with the phones.
#pragma once

#include "kernel/module.h"

// The module's table entry.
SycModule EproModuleEntry();

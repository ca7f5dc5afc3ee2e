// Stage 3: word strengths, then the seven trees over sliding windows of
// words and syllables, pause phonemes, and one accent per phrase.
#pragma once

#include <vector>

#include "modules/epro/epro_words.h"

// Gives each word its integer "strength"; *out holds them in word order.
void EproWordStrengths(const EproState* st, const std::vector<EproWord>& words, std::vector<int>* out);
// Makes sure every phrase carries an accent, and only one bitonal accent.
void EproOneAccentPerPhrase(const std::vector<EproWord>& words, const std::vector<int>& strengths);
// The /V trace of the sentence.
void EproTraceSentence(const EproState* st);
// Names of accents and boundary tones, "PITCH_ACCENT_ERROR" and
// "BOUNDARY_TONE_ERROR" outside 1 to 6.
const char* EproAccentName(int accent);
const char* EproToneName(int tone);

// Pitch of the English prosody: syllable timing, target tree features,
// target segments and the sampling of the contour per phoneme.
#pragma once

#include <cstdint>
#include <vector>

#include "modules/epro/epro_f0tree.h"
#include "modules/epro/epro_pho.h"

inline constexpr const char* kEproF0Source = "KESTRANE3\\PROSODY\\F0";

// Timing of one syllable with voiced material (ms from the sentence start).
struct EproSyllableTiming {
  double start = 0, end = 0;
  double nucleus_start = 0, nucleus_end = 0;  // 0 without nucleus
  double voiced_end = 0;
  double pause_before = 0;  // pauses between the previous syllable and this one
  int accent = 0;           // 0 when none (or no nucleus)
  int boundary = 0;
  int lengthened = 0;
};

// A straight piece of the contour, ts < te.
struct EproF0Segment {
  double ts, fs, te, fe;
};

// The 103 features of record i.
void EproF0Features(const std::vector<EproSyllableTiming>& r, size_t i, int8_t out[EPRO_F0_FEATURES]);
// Walks the tree for every record and appends its target segments (halved
// for a male voice), averaging the values where a record's contour meets the
// previous one's.
void EproF0Targets(const EproF0Tree* tree, const std::vector<EproSyllableTiming>& r, bool male,
                   std::vector<EproF0Segment>* segments);
// The contour at time t: the segment holding t, the line bridging two
// segments, or the nearest end outside them.
double EproF0Value(const std::vector<EproF0Segment>& s, double t);
// Samples a phoneme [t0, t0 + duration]: its start pitch and its turning
// points (segment ends inside it, then its end, at most ten); returns the
// number of points.
int EproF0Sample(const std::vector<EproF0Segment>& s, double t0, double duration, double* f0,
                 EproPoint points[10]);

struct EproState;
// The timing records of the sentence's syllables (stage 5's first step); the
// last record gets boundary 3 ("H-L%") when it has none.
void EproF0Records(EproState* st, std::vector<EproSyllableTiming>* records);

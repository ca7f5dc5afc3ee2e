// One phoneme as a SYC_PHO record: its phone code, initial pitch and the
// segments (duration, pitch change) cut from its pitch turning points.
#pragma once

#include "kernel/item.h"

inline constexpr const char* kEproOutputSource = "KESTRANE3\\PROSODY\\PUT_STRM";

// A turning point: relative position in the phoneme (0, 1] and pitch in Hz.
struct EproPoint {
  double pos;
  double f;
};

// Builds the record of a phoneme of the given allophone label, duration
// (ms), start pitch f0 (Hz) and turning points (at most three, the last
// one its end). Unvoiced phonemes get initial pitch 0 and no pitch change.
// Segments shorter than 9 ms that carry no audible change join the one
// before; longer ones are cut into pieces of at most 255 ms (pauses stay
// whole). False, after a message, when the label has no code or the
// duration or the pitch is not positive.
bool EproPhoRecord(const char* label, double duration, double f0, bool voiced, const EproPoint* points,
                   int n_points, SycPhoRecord* rec);

// The phoneme's duration in the record (sum of its segments).
int EproPhoDuration(const SycPhoRecord& rec);

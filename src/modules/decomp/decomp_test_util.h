// A small complete set of decoder tables for the tests: L = 16 (8 samples
// a frame), K = 8, two bands of four coefficients, one MLT quantizer
// (category 0: two centroids, two vectors of two coefficients), energies
// of 0 dB and 20 dB (amplitudes 1 and 10), noise level 0.5 for category 7.
#pragma once

#include <string>

#include "modules/decomp/decoder.h"

inline std::string SmallDesc() {
  return "qmlt qnf qrms hmlt hrms qv1 qv2 noise seq\n8 1000 1000 16 0 0 0 0 2 4\n";
}

// seq: the sequence bytes (one per frame: band 0 in the high four bits).
inline bool SmallTables(const std::string& seq, DecompState* st, std::string* why) {
  DecompTables& t = st->tables;
  std::string s = std::to_string(seq.size()) + " 1 0 0 0";
  for (unsigned char c : seq) s += " " + std::to_string(c);
  return DecompParseDesc(SmallDesc(), &t.desc, why) && DecompParseSequence(s, &t, why) &&
         DecompParseQmlt("1\n2 0 1\n0.5\n", &t, why) && DecompParseQrms("2 0 20 10\n", &t, why) &&
         DecompParseNoise("8 0 0 0 0 0 0 0 0.5\n", &t, why) && DecompParseQvec1("1 0\n", &t, why) &&
         DecompParseQvec2("1 2 2\n", &t, why) && DecompParseQnf("2 0.5 0.25\n", &t, why) &&
         (t.huff_mlt = "1\n4  2 2 2 2  0 1 2 3\n", true) &&
         (t.huff_rms = "2\n2 1 1 0 1 0 1\n2 1 1 0 1 0 1\n", true) && DecompInit(st, why);
}

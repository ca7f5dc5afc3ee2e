// A small complete set of decoder tables for the tests: L = 16 (8 samples
// a frame), K = 8, two bands of four coefficients, one MLT quantizer
// (category 0: two centroids, two vectors of two coefficients), energies
// of 0 dB and 20 dB (amplitudes 1 and 10), noise level 0.5 for category 7.
#pragma once

#include <string>
#include <vector>

#include "modules/decomp/decoder.h"

inline std::string SmallDesc() {
  return "qmlt qnf qrms hmlt hrms qv1 qv2 noise seq\n8 1000 1000 16 0 0 0 0 2 4\n";
}

// seq: the sequence bytes (one per frame: band 0 in the high four bits).
// The texts of the nine tables, in the order of DecompFile.
inline std::vector<std::string> SmallTexts(const std::string& seq) {
  std::string s = std::to_string(seq.size()) + " 1 0 0 0";
  for (unsigned char c : seq) s += " " + std::to_string(c);
  return {s,          "1\n2 0 1\n0.5\n",          "2 0 20 10\n", "2\n2 1 1 0 1 0 1\n2 1 1 0 1 0 1\n",
          "1\n4  2 2 2 2  0 1 2 3\n", "8 0 0 0 0 0 0 0 0.5\n", "1 0\n", "1 2 2\n", "2 0.5 0.25\n"};
}

inline bool SmallTables(const std::string& seq, DecompState* st, std::string* why) {
  DecompBlocks& t = st->tables;
  if (!DecompParseDesc(SmallDesc(), &t.desc, why)) return false;
  const std::vector<std::string> texts = SmallTexts(seq);
  for (int k = 0; k < DECOMP_FILES; ++k)
    if (!DecompBlocksCompile(k, texts[size_t(k)], &t, why)) return false;
  return DecompInit(st, why);
}

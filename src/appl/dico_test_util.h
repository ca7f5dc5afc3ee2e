// Test fixtures of acoustic dictionaries: descriptor texts in each layout
// and phone lines.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "appl/dico_files.h"

// Whole .seg records (2112 bytes each) as a .seg loaded as records holds
// them: the offsets, then each record kept short.
inline std::vector<uint8_t> ShortRecords(const std::vector<uint8_t>& whole) {
  const size_t n = whole.size() / DICO_SEG_RECORD;
  std::vector<uint8_t> out(4 * (n + 1));
  for (size_t i = 0; i <= n; ++i) {
    const uint32_t at = static_cast<uint32_t>(out.size());
    std::memcpy(out.data() + 4 * i, &at, 4);
    if (i == n) break;
    const uint8_t* r = whole.data() + i * DICO_SEG_RECORD;
    out.insert(out.end(), r, r + DicoSegShortLength(r));
  }
  return out;
}

// n phone lines: a silence "_" then two-character symbols a0, b0 ... z0,
// a1 ..., alternately of five fields (consonants) and four (vowels).
inline std::string PhoneLines(int n) {
  std::string s = "_ SI LO 0 0.5\n";
  for (int i = 1; i < n; ++i) {
    s += std::string{static_cast<char>('a' + i % 26), static_cast<char>('0' + i / 26)};
    s += i % 2 ? " CO PS 1 1.25\n" : " VO HI 2\n";
  }
  return s;
}

inline std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// A copy with line i replaced, or cut to n lines.
inline std::vector<std::string> With(std::vector<std::string> l, size_t i, const char* v) {
  l[i] = v;
  return l;
}
inline std::vector<std::string> Cut(std::vector<std::string> l, size_t n) {
  l.resize(n);
  return l;
}

// Unversioned: language ... access table, two parts, then the phones.
inline std::vector<std::string> Unversioned() {
  return {"en", "homme", "DIPHONE", "NON_CODE", "NON_COMPRESSE", "kal", "16000", "70", "200",
          "110", "2", "kal.axm", "p1.seg", "p1.ana", "p2.seg", "p2.ana"};
}

// "version Mars 93", crypto, compressed, A-law, one pair.
inline std::vector<std::string> Mars93() {
  return {"version Mars 93", "engl", "fem", "60", "120", "250", "90", "2", "CRYPTO", "kal.cry",
          "superseded", "COMPRESSE", "8000", "LOI A", "INTEL", "old", "kal", "kal.axm", "a.seg",
          "a.ana", "PHONEMES"};
}

// "version Septembre 92", diphone, two pairs.
inline std::vector<std::string> Sept92() {
  return {"version Septembre 92", "fr", "masc", "50", "100", "200", "100", "1", "DIPHONE",
          "NON COMPRESSE", "16000", "lineaire", "petit bout", "fra", "fra.axm", "fra.cry", "1.seg",
          "1.ana", "2.seg", "2.ana", "PHONEMES"};
}

// "version Octobre 94", trame coding.
inline std::vector<std::string> Oct94() {
  return {"version Octobre 94", "pl", "HOMME", "60", "110", "220", "100", "3", "POLYPHONE",
          "compresse", "16000", "TRAME", "intel", "1", "2", "3", "4", "5", "6", "7", "8", "9",
          "10.5", "pol", "second", "t.seg", "t.ana", "t.dec", "PHONEMES"};
}

// The tables of the frame codec: the decompression descriptor and the nine
// text files it names (sequence, MLT quantizers, energy quantizer, the two
// Huffman files, noise levels, the two vector files and the QNF values),
// parsed into plain records. Parsing checks every count against what the
// text holds and never trusts a number it has not bounded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "modules/decomp/huffman.h"

constexpr int DECOMP_MAX_CENTROIDS = 32;
constexpr int DECOMP_NAME = 512;  // room for one file name in the descriptor
constexpr int DECOMP_FRAME_BYTES = 32;
constexpr int DECOMP_FRAME_BITS = 256;

// The decompression descriptor record (4640 bytes): nine file names and the
// ten numbers P1..P10 at their fixed places.
struct DecompDesc {
  char qmlt[DECOMP_NAME];       // 0
  char qnf[DECOMP_NAME];        // 512
  char qrms[DECOMP_NAME];       // 1024
  char huff_mlt[DECOMP_NAME];   // 1536
  char huff_rms[DECOMP_NAME];   // 2048
  char qvec1[DECOMP_NAME];      // 2560
  char qvec2[DECOMP_NAME];      // 3072
  char sequence[DECOMP_NAME];   // 3584
  char noise[DECOMP_NAME];      // 4096
  int16_t p2;                   // 4608
  int16_t p3;                   // 4610
  int16_t p1;                   // 4612
  int16_t p4;                   // 4614
  int16_t p9;                   // 4616 bands
  int16_t p10;                  // 4618 coefficients per band
  int16_t p1_copy;              // 4620
  int16_t p5;                   // 4622
  int16_t p6;                   // 4624
  int16_t p2_copy;              // 4626
  int16_t p7;                   // 4628
  int16_t reserved[3];          // 4630
  int16_t p8;                   // 4636
  int16_t reserved2;            // 4638
};
static_assert(sizeof(DecompDesc) == 4640);
static_assert(offsetof(DecompDesc, noise) == 4096);
static_assert(offsetof(DecompDesc, p8) == 4636);

// A quantizer record (544 bytes): decision thresholds, centroids, centroid
// count, vectors per band, coefficients per vector and one value of the
// first vector file.
struct DecompQuant {
  double thresholds[DECOMP_MAX_CENTROIDS - 1];  // 0
  double pad;                                   // 248
  double centroids[DECOMP_MAX_CENTROIDS];       // 256
  int16_t count;                                // 512
  int16_t vectors;                              // 514 vectors per band
  int16_t per_vector;                           // 516 coefficients per vector
  int16_t reserved[11];
  int16_t extra;                                // 540 from the first QVec file
  int16_t reserved2;
};
static_assert(sizeof(DecompQuant) == 544);
static_assert(offsetof(DecompQuant, extra) == 540);

// The tables as parsed from their texts (the Huffman files are parsed into
// trees by HuffParse). The decoder reads them compiled into blocks
// (decomp_compiled.h); the encoder of the build's tools reads them here.
struct DecompTables {
  DecompDesc desc{};
  int32_t seq_count = 0, seq_bytes = 0;  // N entries of E bytes
  int16_t seq_extra[3] = {0, 0, 0};
  std::vector<uint8_t> sequence;
  std::vector<DecompQuant> qmlt;
  DecompQuant qrms{};                    // centroids as amplitudes
  std::vector<double> noise;
  std::vector<float> qnf;
};

// Each parser reads one file's text into the tables; on failure it returns
// false and says why in *why (the loaders report it). The vector parsers
// need the MLT quantizers already read.
bool DecompParseDesc(std::string_view text, DecompDesc* d, std::string* why);
bool DecompParseSequence(std::string_view text, DecompTables* t, std::string* why);
bool DecompParseQmlt(std::string_view text, DecompTables* t, std::string* why);
bool DecompParseQrms(std::string_view text, DecompTables* t, std::string* why);
bool DecompParseNoise(std::string_view text, DecompTables* t, std::string* why);
bool DecompParseQvec1(std::string_view text, DecompTables* t, std::string* why);
bool DecompParseQvec2(std::string_view text, DecompTables* t, std::string* why);
bool DecompParseQnf(std::string_view text, DecompTables* t, std::string* why);

// Blank-separated tokens of a table text.
class DecompTokens {
 public:
  explicit DecompTokens(std::string_view text) : text_(text) {}
  bool Word(std::string* w);
  // The next token, in place; false at the end.
  bool Token(std::string_view* w);
  // A real; false at the end or on a token that is not a number.
  bool Real(double* v);
  // An integer within [lo, hi] (a real holding an integer is accepted).
  bool Int(long lo, long hi, long* v);

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// The frame decoder's tables as blocks of static data: each table file is
// compiled once, when it is loaded, into a block of plain records that refer
// to one another by index (no addresses), and the inverse transform's tables
// into one more block. The decoder reads the blocks where they lie, in its
// own memory or in a mapped engine image; a block from anywhere is checked
// whole before it is used.
//
// Block: DecompBlockHead, then by kind:
//   sequence   `size` x 2 16-bit category masks (bit g of mask p: some
//              entry puts category g at band position p),
//              then `count` entries of `size` bytes;
//   QMLT, QRms `count` DecompQuantRec (QRms: 1, centroids as amplitudes);
//   Huffman    `count` DecompTreeRec, then `size` HuffNode;
//   noise      `count` reals;
//   QVec       `count` 32-bit values (first file) or DecompVecRec (second);
//   QNF        `count` 32-bit reals;
//   transform  for L = `count`, Q = L / 4: reals t1, t2, rc, rs, wc, ws (Q
//              each) and the window (L / 2), then Q 32-bit bit reversals.
// Blocks are 4-aligned: the 64-bit reals are read with DecompReals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/static_data.h"
#include "modules/decomp/decomp_tables.h"
#include "modules/decomp/huffman.h"

// The nine table files, in their loading order, and the transform.
enum DecompFile {
  DECOMP_SEQUENCE,
  DECOMP_QMLT,
  DECOMP_QRMS,
  DECOMP_HUFF_RMS,
  DECOMP_HUFF_MLT,
  DECOMP_NOISE,
  DECOMP_QVEC1,
  DECOMP_QVEC2,
  DECOMP_QNF,
  DECOMP_FILES,
  DECOMP_TRANSFORM = DECOMP_FILES,
  DECOMP_BLOCKS
};

constexpr int DECOMP_MAX_QMLT = 16;

struct DecompBlockHead {
  char magic[8];     // "TRAMTAB"
  uint32_t total;    // bytes of the block, this head included
  uint32_t kind;     // a DecompFile
  uint32_t count;    // entries (the transform: its length L)
  uint32_t size;     // sequence: bytes per entry; Huffman: nodes of all trees
  int32_t extra[3];  // sequence: its three further numbers
  uint32_t reserved;
};
static_assert(sizeof(DecompBlockHead) == 40);

struct DecompQuantRec {
  int32_t count;  // centroids, 1..32
  int32_t reserved;
  double centroids[DECOMP_MAX_CENTROIDS];
  double thresholds[DECOMP_MAX_CENTROIDS - 1];
};
static_assert(sizeof(DecompQuantRec) == 512);

struct DecompTreeRec {
  uint32_t first, nodes;  // the tree's nodes among the block's
};

struct DecompVecRec {
  int32_t per_vector, vectors;
};

// 64-bit reals of a block, read where they lie.
class DecompReals {
 public:
  DecompReals() = default;
  DecompReals(const uint8_t* at, size_t n) : at_(at), n_(n) {}
  double operator[](size_t i) const {
    double v;
    std::memcpy(&v, at_ + 8 * i, sizeof v);
    return v;
  }
  size_t size() const { return n_; }

 private:
  const uint8_t* at_ = nullptr;
  size_t n_ = 0;
};

// A quantizer as the decoder reads it.
struct DecompQuantView {
  int32_t count = 0, vectors = 0, per_vector = 0;
  DecompReals centroids;
};

// The inverse transform's tables.
struct DecompTransform {
  int length = 0;  // L
  DecompReals t1, t2, rc, rs, wc, ws, window;
  std::span<const int32_t> rev;
};

// Views of one dictionary's checked blocks, and its descriptor. Made from
// blocks of static data it owns nothing; compiled from texts (tests, tools)
// it keeps its blocks in `own`.
struct DecompBlocks {
  DecompDesc desc{};
  bool have[DECOMP_BLOCKS] = {};
  int32_t seq_count = 0, seq_bytes = 0;
  int32_t seq_extra[3] = {0, 0, 0};
  std::span<const uint16_t> seq_used;  // category masks by band position
  const uint8_t* sequence = nullptr;
  const uint8_t* qmlt = nullptr;  // nb_qmlt DecompQuantRec, read in place
  uint32_t nb_qmlt = 0;
  DecompQuantView qrms;
  std::span<const DecompTreeRec> trees[2];  // energy, MLT
  std::span<const HuffNode> nodes[2];
  DecompReals noise;
  std::span<const int32_t> qvec1;
  std::span<const DecompVecRec> qvec2;
  std::span<const float> qnf;
  DecompTransform transform;
  std::vector<uint8_t> own[DECOMP_BLOCKS];

  DecompBlocks() = default;
  DecompBlocks(const DecompBlocks&) = delete;
  DecompBlocks& operator=(const DecompBlocks&) = delete;

  // The nodes of tree t of the energy (rms) or MLT trees; t checked by the caller.
  std::span<const HuffNode> Tree(bool rms, size_t t) const {
    const DecompTreeRec& r = trees[rms ? 0 : 1][t];
    return nodes[rms ? 0 : 1].subspan(r.first, r.nodes);
  }
  // Quantizer g of the MLT quantizers, with its vectors from the second
  // vector file (0 when that file has none for it).
  DecompQuantView Quant(size_t g) const;
};

// A table file's text compiled into its block; false with the reason in *why
// (the parsers' reasons; "NbQMlt" is never given: the vector files are
// compared with the quantizers when the blocks are put together).
bool DecompCompileText(int kind, std::string_view text, std::vector<uint8_t>* block, std::string* why);
// The transform's tables for the MLT length L (a power of two times 4, 8 to
// 16384) compiled into a block.
void DecompCompileTransform(int length, std::vector<uint8_t>* block);

// Sets the views of one kind from a block of `size` bytes, after checking
// its size, its counts and every index, count and real the decoder uses;
// false with the reason in *why (the views of that kind are then empty).
bool DecompBlocksSet(int kind, const uint8_t* block, size_t size, DecompBlocks* out, std::string* why);
// Compiles a text into out->own[kind] and sets the views from it.
bool DecompBlocksCompile(int kind, std::string_view text, DecompBlocks* out, std::string* why);

// Static-data loader (SycLoadStad) of a table file: reads rec->name,
// compiles it and keeps the block in the execution area; a file that
// cannot be read or compiled is reported with the reason. `arg` points to
// the int kind.
int DecompLoadBlock(void* arg, SycStadFile* rec, void* user);
// Static-data loader of the transform's tables: `arg` points to the int length.
int DecompLoadTransform(void* arg, SycStadFile* rec, void* user);
// The block of a loaded record, checked against its area; null when the
// record holds none. *size receives its bytes.
const uint8_t* DecompBlockOf(const SycStadFile* rec, uint32_t* size);
// The name of the transform's record for a length ("Tables MLT 512").
std::string DecompTransformKey(int length);

// An MLT length the transform takes: 8 to 16384 points, a quarter of it a
// power of two (the FFT's size).
inline bool DecompMltLengthValid(long long length) {
  const long long q = length / 4;
  return length >= 8 && length <= 16384 && length % 4 == 0 && (q & (q - 1)) == 0;
}

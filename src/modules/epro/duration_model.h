// Duration models: per dialect, a mean and a standard deviation of every
// phone by its syllable context, and the weights that turn a syllable's
// predicted strength and lengthening into a z-score.
//
// A model file is text. Outside sections, a token beginning with "#" starts
// a comment to the end of the line. Each section is
//
//   :start duration_weights            :start duration_phone
//   2                                  parameter{0}5
//   final                              coda 72.1 30.4
//   <13 location codes>                [
//   0 <13 weights: strength>           parameter{1}24
//   1 <13 weights: lengthening>        b 69 24
//   non-final                          ...
//   <13 location codes>                ]
//   0 <13 weights>                     long 110.2 38.1
//   1 <13 weights>                     ...
//   :end                               ]
//                                      :end
//
// The statistics are a tree of tables: "parameter{k}n" opens a table of n
// entries keyed by lookup string k; "NAME MEAN DEVIATION" adds an entry
// ("(null)": an entry without key); "[" opens the sub-table of the entry
// just added and "]" closes the current table, the outermost last.
//
// In static data a model is one block (offsets, no pointers): the head
// (EproModel), then the statistics. The statistics start with the root
// entry; an entry (EproStatEntry) holds the offset of its key (0: none; a
// NUL-terminated text), of its sub-table (0: none), a mean and a deviation;
// a table (EproStatTable) is its parameter number and entry count followed
// by its entries, sorted by key (byte order, keyless entries first). Every
// offset is relative to the start of the statistics, and a sub-table always
// lies after the entry that leads to it. Entries and tables are read by
// copy (EproStatAt): keys of any length leave them on 4 bytes only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/static_data.h"
#include "appl/data_file.h"

constexpr int EPRO_WEIGHTS = 52;
constexpr int EPRO_LOCATIONS = 13;
constexpr int EPRO_MAX_PARAMETERS = 32;
enum { EPRO_MODEL_WEIGHTS = 1, EPRO_MODEL_STATISTICS = 2 };
constexpr const char* EPRO_MODEL_MAGIC = "EPRODUR";

// The head of a model block.
struct EproModel {
  SycDataHead head;                 // magic EPRO_MODEL_MAGIC
  uint32_t sections;                // EPRO_MODEL_WEIGHTS | EPRO_MODEL_STATISTICS
  uint32_t stats;                   // offset of the statistics in the block (0: none)
  uint32_t stats_size;              // their bytes
  uint32_t pad;
  double weights[EPRO_WEIGHTS];     // index p*26 + l*2 + d
};
struct EproStatEntry {
  uint32_t key;    // offset of the key text, 0: keyless
  uint32_t table;  // offset of the sub-table, 0: none
  double mean;
  double deviation;
};
struct EproStatTable {
  uint32_t parameter;  // index of the lookup string the entries are keyed by
  uint32_t count;      // entries that follow
};
static_assert(sizeof(EproModel) == 448 && sizeof(EproStatEntry) == 24 && sizeof(EproStatTable) == 8);

// A record of the statistics at `at`, copied out (the caller has checked
// that it lies inside them).
template <class T>
T EproStatAt(const uint8_t* stats, uint32_t at) {
  T v;
  std::memcpy(&v, stats + at, sizeof v);
  return v;
}

// Location codes, in the order of their numbers (0 "Cso" ... 12 "N").
extern const char* const kEproLocations[EPRO_LOCATIONS];

inline constexpr const char* kEproDurationSource = "KESTRANE3\\PROSODY\\DURATION";
inline constexpr const char* kEproWeightsSource = "KESTRANE3\\PROSODY\\WEIGHTS";
inline constexpr const char* kEproStatsSource = "KESTRANE3\\PROSODY\\STATSMDL";

// Reads a model file's text into the block described above. False after
// the reader's messages (name and line of the file) when the file is
// refused. The form of a data-file compiler (SycDataCompiler).
bool EproModelCompileText(std::string_view text, const char* name, const void* arg,
                          std::vector<uint8_t>* block, std::string* why);
// The same on an open file.
bool EproModelCompile(FILE* f, const char* name, std::vector<uint8_t>* block);

// A model block checked whole before use: its head and size, the sections
// it announces against what it holds, every weight finite, every size and
// offset inside the block, every key ending inside it, every table after
// its entry and reached once, every parameter number within 0..31. Null
// when the block fails a check, with what is wrong in *why when given.
const EproModel* EproModelView(const uint8_t* block, size_t size, std::string* why = nullptr);
// The block of a loaded record, checked; null when absent or damaged.
const EproModel* EproModelOf(const SycStadFile* rec, std::string* why = nullptr);

// Sections read (EPRO_MODEL_WEIGHTS | EPRO_MODEL_STATISTICS); 0 when empty.
int EproModelSections(const EproModel* m);
// Weight for position p (0 final, 1 non-final), location l, domain d
// (0 strength, 1 lengthening); 0 out of range.
double EproModelWeight(const EproModel* m, int p, int l, int d);

// Looks params[0..count-1] up in the statistics: from the root, descends
// while the current entry has a sub-table holding its parameter's string.
// False when the statistics are unusable (none, a count outside 1..32,
// reported; a table keyed by a parameter not below count, reported).
bool EproModelLookup(const EproModel* m, const char* const* params, int count, double* mean,
                     double* deviation);

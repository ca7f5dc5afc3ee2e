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
// In static data a model is one block (offsets, no pointers):
//
//   offset  width  content
//   0       4      size of the block
//   4       4      sections read: 1 weights, 2 statistics
//   8       416    the 52 weights (doubles), index p*26 + l*2 + d
//   424     4      offset of the statistics in the block (0: none)
//   428     4      size of the statistics
//
// The statistics start with the root entry (offset 0 of the statistics);
// an entry (24 bytes) is: key offset (4, 0: none; a NUL-terminated text),
// sub-table offset (4, 0: none), mean (8), deviation (8); a table is its
// parameter number (4) and entry count (4) followed by its entries, sorted by
// key (byte order, keyless entries first). Every offset is relative to the
// start of the statistics, and a sub-table always lies after the entry that
// leads to it. Reals are read with memcpy: blocks are aligned on 4 bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "kernel/static_data.h"

constexpr int EPRO_WEIGHTS = 52;
constexpr int EPRO_LOCATIONS = 13;
constexpr int EPRO_MAX_PARAMETERS = 32;
constexpr uint32_t EPRO_MODEL_HEADER = 432;
constexpr uint32_t EPRO_STAT_ENTRY = 24;
constexpr uint32_t EPRO_STAT_TABLE = 8;
enum { EPRO_MODEL_WEIGHTS = 1, EPRO_MODEL_STATISTICS = 2 };

// Location codes, in the order of their numbers (0 "Cso" ... 12 "N").
extern const char* const kEproLocations[EPRO_LOCATIONS];

inline constexpr const char* kEproDurationSource = "KESTRANE3\\PROSODY\\DURATION";
inline constexpr const char* kEproWeightsSource = "KESTRANE3\\PROSODY\\WEIGHTS";
inline constexpr const char* kEproStatsSource = "KESTRANE3\\PROSODY\\STATSMDL";

// Reads a model file into the block described above. False after the
// reader's messages (name and line of the file) when the file is refused.
bool epro_model_compile(FILE* f, const char* name, std::vector<uint8_t>* block);

// The static-data loader of a model file (SycLoadStad): the block is copied
// into the execution area and rec->data receives its offset.
int epro_model_loader(void* arg, SycStadFile* rec, void* user);

// A model block checked before use: every size and offset lies inside the
// block, every key ends inside it, every table lies after its entry, every
// parameter number is within 0..31. Null when the block fails a check.
struct EproModel;
const EproModel* epro_model_view(const uint8_t* block, size_t size);
// The block of a loaded record, checked; null when absent or damaged.
const EproModel* epro_model_of(const SycStadFile* rec);

// Sections read (EPRO_MODEL_WEIGHTS | EPRO_MODEL_STATISTICS); 0 when empty.
int epro_model_sections(const EproModel* m);
// Weight for position p (0 final, 1 non-final), location l, domain d
// (0 strength, 1 lengthening); 0 out of range.
double epro_model_weight(const EproModel* m, int p, int l, int d);

// Looks params[0..count-1] up in the statistics: from the root, descends
// while the current entry has a sub-table holding its parameter's string.
// False when the statistics are unusable (none, a count outside 1..32,
// reported; a table keyed by a parameter not below count, reported).
bool epro_model_lookup(const EproModel* m, const char* const* params, int count, double* mean,
                       double* deviation);

// The parser's data as blocks of static data: the rule file and the label
// model are each compiled once into a block of plain records that refer to
// one another by index (no addresses), which the module uses where it lies,
// in its own memory or in a mapped engine image. A block from anywhere is
// checked whole before it is used.
//
// Rules block:  EnlpRulesHead, then `count` RebracketRule records.
// Labels block: EnlpLabelsHead, then `nodes` LabelNode records, the
//               `contexts` + 1 first rows (int32) and `rows` LabelRow records.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/static_data.h"
#include "modules/enlp/enlp_labels.h"
#include "modules/enlp/enlp_parse.h"

struct EnlpRulesHead {
  char magic[8];  // "ENLPRUL"
  uint32_t total;  // bytes of the block
  uint32_t count;
};
struct EnlpLabelsHead {
  char magic[8];  // "ENLPLAB"
  uint32_t total;
  uint32_t nodes, contexts, rows;
};
static_assert(sizeof(EnlpRulesHead) == 16 && sizeof(EnlpLabelsHead) == 24);

// A file's text compiled into its block; false with the line and the reason
// in *why (the readers' messages: EnlpReadRules, EnlpReadLabels).
bool EnlpCompileRules(std::string_view text, std::vector<uint8_t>* block, std::string* why);
bool EnlpCompileLabels(std::string_view text, std::vector<uint8_t>* block, std::string* why);

// The tables of a block of `size` bytes, after checking its size, its
// counts and every index it holds; false with the reason in *why.
bool EnlpRulesOf(const uint8_t* block, size_t size, std::span<const RebracketRule>* out, std::string* why);
bool EnlpLabelsOf(const uint8_t* block, size_t size, LabelTable* out, std::string* why);

// Static-data loaders (SycLoadStad) of the two files: read rec->name,
// compile it and keep the block in the execution area. `user` is a
// std::string that receives the reason of a failure.
int EnlpLoadRules(void* arg, SycStadFile* rec, void* user);
int EnlpLoadLabels(void* arg, SycStadFile* rec, void* user);
// The block of a loaded record, checked against its area; null when the
// record holds none. *size receives its bytes.
const uint8_t* EnlpBlockOf(const SycStadFile* rec, uint32_t* size);

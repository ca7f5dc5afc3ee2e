// The tagger's rule tables as blocks of static data: each rule file is
// compiled once into a block of plain records that refer to their texts and
// conditions by offset and index (no addresses), which the tagger walks where
// the block lies, in its own memory or in a mapped engine image. A block from
// anywhere is checked whole before it is used.
//
// Block: EtagBlockHead, then `count` records of the file's kind (suffix,
// lexical or contextual), then `conditions` EtagConditionRec records (the
// contextual block only), then `pool` bytes of text that the records'
// EtagText fields point into.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/static_data.h"
#include "modules/etag/etag_rules.h"

// The three kinds of block, one per rule file.
enum EtagBlockKind { ETAG_BLOCK_SUFFIXES = 0, ETAG_BLOCK_LEXICAL = 1, ETAG_BLOCK_CONTEXTUAL = 2 };

struct EtagBlockHead {
  char magic[8];  // "ETAGSUF", "ETAGLEX" or "ETAGCTX"
  uint32_t total;  // bytes of the block
  uint32_t count;
  uint32_t conditions;
  uint32_t pool;
};

// A text of the block's pool: `len` bytes from `off`.
struct EtagText {
  uint32_t off, len;
};

struct EtagSuffixRec {
  EtagText suffix, tags;
};

struct EtagLexicalRec {
  EtagText arg, required, tag;  // required: empty for any list
  uint32_t type;                // EtagLexicalType
};

struct EtagConditionRec {
  int32_t type;  // EtagConditionType
  int32_t pos;   // -3..+3
  EtagText arg;  // type 1: a "/"-separated tag list
};

struct EtagContextRec {
  uint8_t kind;                   // 'n' or 'y'
  uint8_t groups;                 // 1..ETAG_MAX_GROUPS, all must hold
  uint8_t size[ETAG_MAX_GROUPS];  // conditions of each group, 1..ETAG_MAX_ALTERNATIVES
  uint8_t pad[3];
  EtagText source, target;
  uint32_t first;  // index of the first condition; the groups' follow in order
};

static_assert(sizeof(EtagBlockHead) == 24 && sizeof(EtagSuffixRec) == 16 &&
              sizeof(EtagLexicalRec) == 28 && sizeof(EtagConditionRec) == 16 &&
              sizeof(EtagContextRec) == 28);

// The tables the tagger uses: views of the three checked blocks. Made from
// blocks (EtagTablesOf), it owns nothing; made from parsed rules (for tools
// and tests), it compiles them into blocks of its own.
struct EtagTables {
  std::span<const EtagSuffixRec> suffixes;
  std::span<const EtagLexicalRec> lexical;
  std::span<const EtagContextRec> contextual;
  std::span<const EtagConditionRec> conditions;
  std::string_view pool[3];  // of each block, by EtagBlockKind

  EtagTables() = default;
  EtagTables(const EtagRules& rules);  // NOLINT: parsed rules convert where tables are expected
  EtagTables(EtagTables&&) = default;
  EtagTables& operator=(EtagTables&&) = default;
  EtagTables(const EtagTables&) = delete;
  EtagTables& operator=(const EtagTables&) = delete;

  // A text of the block of that kind (checked to lie in its pool).
  std::string_view Text(EtagBlockKind kind, EtagText t) const { return pool[kind].substr(t.off, t.len); }
  // The conditions of one group of a contextual rule.
  std::span<const EtagConditionRec> Group(const EtagContextRec& r, int g) const;

 private:
  std::vector<uint8_t> own_[3];
};

// A file's rows (parsed and so checked) compiled into its block.
void EtagCompileSuffixes(const std::vector<EtagSuffix>& rows, std::vector<uint8_t>* block);
void EtagCompileLexical(const std::vector<EtagLexicalRule>& rows, std::vector<uint8_t>* block);
void EtagCompileContextual(const std::vector<EtagContextRule>& rows, std::vector<uint8_t>* block);
// A file's text compiled into its block; false with "FILE, line N: what is
// wrong" in *why (the parsers' messages).
bool EtagCompileText(EtagBlockKind kind, std::string_view text, const char* file,
                     std::vector<uint8_t>* block, std::string* why);

// Sets the tables of one kind from a block of `size` bytes, after checking
// its size, its counts, every text and index it holds and every field the
// tagger tests; false with the reason in *why (the tables of that kind are
// then empty).
bool EtagTablesOf(EtagBlockKind kind, const uint8_t* block, size_t size, EtagTables* out,
                  std::string* why);

// Static-data loader (SycLoadStad) of a rule file: reads rec->name, compiles
// it and keeps the block in the execution area. `arg` points to the
// EtagBlockKind, `user` to a std::string that receives the reason of a
// refusal (left empty when the file cannot be read).
int EtagLoadBlock(void* arg, SycStadFile* rec, void* user);
// The block of a loaded record, checked against its area; null when the
// record holds none. *size receives its bytes.
const uint8_t* EtagBlockOf(const SycStadFile* rec, uint32_t* size);

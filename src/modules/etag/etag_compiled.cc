/*
 * Turns parsed tagger rules into self-contained blocks, and blocks into checked views. Builder
 * lays out each block as a head, then records, then condition records, then a shared text pool,
 * with each text given as an offset and a length. EtagCompileText and EtagLoadBlock feed it from a
 * rule file's text. EtagTablesOf checks a whole block before pointing the spans and pool of
 * EtagTables at it. EtagTables made from rules compiles into buffers of its own and passes them
 * through the same check.
 */
#include "modules/etag/etag_compiled.h"

#include <cstring>
#include <unordered_map>

namespace {

// Indexed by EtagBlockKind; seven letters and a NUL fill the 8-byte magic field.
constexpr char kMagic[3][8] = {"ETAGSUF", "ETAGLEX", "ETAGCTX"};
constexpr size_t kRecordSize[3] = {sizeof(EtagSuffixRec), sizeof(EtagLexicalRec),
                                   sizeof(EtagContextRec)};

// Builds one block: records, conditions and a pool where equal texts are
// stored once.
class Builder {
 public:
  // A new text goes at the pool's end, and a repeated one reuses its first offset: "ing", "ly",
  // "ing" into an empty pool give {0,3}, {3,2}, {0,3} and five bytes of pool. No NUL is stored, so
  // the length is what ends each text.
  EtagText Text(std::string_view s) {
    auto [it, added] = seen_.try_emplace(std::string(s), uint32_t(pool_.size()));
    if (added) pool_ += s;
    return {it->second, uint32_t(s.size())};
  }
  template <class T>
  void Add(std::vector<uint8_t>* part, const T& rec) {
    const auto* b = reinterpret_cast<const uint8_t*>(&rec);
    part->insert(part->end(), b, b + sizeof rec);
  }
  void Finish(EtagBlockKind kind, uint32_t count, uint32_t conditions, std::vector<uint8_t>* block) {
    EtagBlockHead head{};
    std::memcpy(head.magic, kMagic[kind], sizeof head.magic);
    head.count = count;
    head.conditions = conditions;
    head.pool = uint32_t(pool_.size());
    // Counts every byte appended below, in the same order that EtagTablesOf reads them back: head,
    // records, conditions, pool.
    head.total = uint32_t(sizeof head + records.size() + conds.size() + pool_.size());
    block->clear();
    Add(block, head);
    block->insert(block->end(), records.begin(), records.end());
    block->insert(block->end(), conds.begin(), conds.end());
    block->insert(block->end(), pool_.begin(), pool_.end());
  }

  std::vector<uint8_t> records, conds;

 private:
  std::string pool_;
  std::unordered_map<std::string, uint32_t> seen_;
};

// What the parsers guarantee of a tag: a tag list of one.
bool Tag(std::string_view t) { return t.find('/') == t.npos && EtagValidTagList(t); }

// Never forms off + len, which could wrap in 32 bits: off 4000 in a pool of 20 fails the first
// test, while off 8 with len 12 passes since 12 <= 20 - 8.
bool InPool(EtagText t, uint32_t pool) { return t.off <= pool && t.len <= pool - t.off; }

}  // namespace

void EtagCompileSuffixes(const std::vector<EtagSuffix>& rows, std::vector<uint8_t>* block) {
  Builder b;
  for (const EtagSuffix& r : rows) b.Add(&b.records, EtagSuffixRec{b.Text(r.suffix), b.Text(r.tags)});
  b.Finish(ETAG_BLOCK_SUFFIXES, uint32_t(rows.size()), 0, block);
}

void EtagCompileLexical(const std::vector<EtagLexicalRule>& rows, std::vector<uint8_t>* block) {
  Builder b;
  for (const EtagLexicalRule& r : rows)
    b.Add(&b.records, EtagLexicalRec{b.Text(r.arg), b.Text(r.required), b.Text(r.tag), uint32_t(r.type)});
  b.Finish(ETAG_BLOCK_LEXICAL, uint32_t(rows.size()), 0, block);
}

void EtagCompileContextual(const std::vector<EtagContextRule>& rows, std::vector<uint8_t>* block) {
  Builder b;
  uint32_t conditions = 0;
  for (const EtagContextRule& r : rows) {
    // rec{} zeroes the pad and the sizes of unused groups, which the check requires to be 0.
    EtagContextRec rec{};
    rec.kind = uint8_t(r.kind);
    rec.groups = uint8_t(r.groups.size());
    rec.source = b.Text(r.source);
    rec.target = b.Text(r.target);
    // A running count, so each rule's conditions follow the previous rule's: groups of 2 and 1
    // conditions, then one group of 1, give firsts 0 and 3 and 4 conditions in all.
    rec.first = conditions;
    for (size_t g = 0; g < r.groups.size(); ++g) {
      rec.size[g] = uint8_t(r.groups[g].size());
      for (const EtagCondition& c : r.groups[g]) {
        b.Add(&b.conds, EtagConditionRec{c.type, c.pos, b.Text(c.arg)});
        ++conditions;
      }
    }
    b.Add(&b.records, rec);
  }
  b.Finish(ETAG_BLOCK_CONTEXTUAL, uint32_t(rows.size()), conditions, block);
}

bool EtagCompileText(EtagBlockKind kind, std::string_view text, const char* file,
                     std::vector<uint8_t>* block, std::string* why) {
  EtagRules r;
  switch (kind) {
    case ETAG_BLOCK_SUFFIXES:
      if (!EtagParseSuffixes(text, file, &r.suffixes, why)) return false;
      EtagCompileSuffixes(r.suffixes, block);
      return true;
    case ETAG_BLOCK_LEXICAL:
      if (!EtagParseLexical(text, file, &r.lexical, why)) return false;
      EtagCompileLexical(r.lexical, block);
      return true;
    case ETAG_BLOCK_CONTEXTUAL:
      if (!EtagParseContextual(text, file, &r.contextual, why)) return false;
      EtagCompileContextual(r.contextual, block);
      return true;
  }
  *why = "no such rule file";
  return false;
}

EtagTables::EtagTables(const EtagRules& rules) {
  // The views point into own_. Moving a vector keeps its buffer, so the defaulted moves keep the
  // spans valid, whereas a copy would leave them on the source's buffers.
  EtagCompileSuffixes(rules.suffixes, &own_[0]);
  EtagCompileLexical(rules.lexical, &own_[1]);
  EtagCompileContextual(rules.contextual, &own_[2]);
  std::string why;
  for (int k = 0; k < 3; ++k) EtagTablesOf(EtagBlockKind(k), own_[k].data(), own_[k].size(), this, &why);
}

std::span<const EtagConditionRec> EtagTables::Group(const EtagContextRec& r, int g) const {
  uint32_t first = r.first;
  // Groups lie back to back: with first 0 and sizes {2,1}, group 1 is the single condition at
  // index 2.
  for (int i = 0; i < g; ++i) first += r.size[i];
  return conditions.subspan(first, r.size[g]);
}

bool EtagTablesOf(EtagBlockKind kind, const uint8_t* block, size_t size, EtagTables* out,
                  std::string* why) {
  // Emptied first, so each refusal below leaves this kind empty while the other kinds keep their
  // views.
  out->pool[kind] = {};
  if (kind == ETAG_BLOCK_SUFFIXES) out->suffixes = {};
  if (kind == ETAG_BLOCK_LEXICAL) out->lexical = {};
  if (kind == ETAG_BLOCK_CONTEXTUAL) out->contextual = {}, out->conditions = {};
  EtagBlockHead h{};
  // Records are read in place as uint32_t fields, hence the alignment test.
  if (!block || size < sizeof h || reinterpret_cast<uintptr_t>(block) % alignof(uint32_t) != 0) {
    *why = "no block";
    return false;
  }
  std::memcpy(&h, block, sizeof h);
  // Summed in 64 bits so that no count can wrap round to the real size; the result must equal both
  // the head's total and the size given.
  const uint64_t fields = sizeof h + uint64_t{h.count} * kRecordSize[kind] +
                          uint64_t{h.conditions} * sizeof(EtagConditionRec) + h.pool;
  if (std::memcmp(h.magic, kMagic[kind], sizeof h.magic) != 0 || h.total != size || fields != size ||
      (kind != ETAG_BLOCK_CONTEXTUAL && h.conditions != 0)) {
    *why = "a damaged block";
    return false;
  }
  const uint8_t* records = block + sizeof h;
  const auto* conds = reinterpret_cast<const EtagConditionRec*>(records + h.count * kRecordSize[kind]);
  const std::string_view pool(reinterpret_cast<const char*>(conds + h.conditions), h.pool);
  auto text = [&](EtagText t) { return pool.substr(t.off, t.len); };
  *why = "a damaged rule";
  if (kind == ETAG_BLOCK_SUFFIXES) {
    std::span<const EtagSuffixRec> rows(reinterpret_cast<const EtagSuffixRec*>(records), h.count);
    for (const EtagSuffixRec& r : rows)
      if (!InPool(r.suffix, h.pool) || !InPool(r.tags, h.pool) || !EtagValidTagList(text(r.tags)))
        return false;
    out->suffixes = rows;
  } else if (kind == ETAG_BLOCK_LEXICAL) {
    std::span<const EtagLexicalRec> rows(reinterpret_cast<const EtagLexicalRec*>(records), h.count);
    // type is unsigned, so only its top bound is tested; tag must be a single tag, and required
    // must be empty (any list) or a valid list.
    for (const EtagLexicalRec& r : rows)
      if (!InPool(r.arg, h.pool) || !InPool(r.required, h.pool) || !InPool(r.tag, h.pool) ||
          r.type > ETAG_LEX_DEL_SUFFIX || !Tag(text(r.tag)) ||
          (r.required.len != 0 && !EtagValidTagList(text(r.required))))
        return false;
    out->lexical = rows;
  } else {
    std::span<const EtagContextRec> rows(reinterpret_cast<const EtagContextRec*>(records), h.count);
    std::span<const EtagConditionRec> all(conds, h.conditions);
    uint64_t next = 0;  // the conditions follow one another, rule by rule
    for (const EtagContextRec& r : rows) {
      // first must equal the conditions counted so far, so the rules own consecutive runs of
      // conditions that never overlap.
      if ((r.kind != 'n' && r.kind != 'y') || r.groups < 1 || r.groups > ETAG_MAX_GROUPS ||
          r.first != next || !InPool(r.source, h.pool) || !InPool(r.target, h.pool) ||
          !EtagValidTagList(text(r.source)) || !Tag(text(r.target)))
        return false;
      for (int g = 0; g < ETAG_MAX_GROUPS; ++g) {
        // Groups in use hold 1..ETAG_MAX_ALTERNATIVES conditions; unused groups hold exactly 0.
        if (g < r.groups ? r.size[g] < 1 || r.size[g] > ETAG_MAX_ALTERNATIVES : r.size[g] != 0) return false;
        next += r.size[g];
      }
      // Tested rule by rule, so Group never reaches past the condition records.
      if (next > h.conditions) return false;
    }
    if (next != h.conditions) return false;
    for (const EtagConditionRec& c : all)
      if (c.type < ETAG_COND_TAG || c.type > ETAG_COND_AFTER || c.pos < -ETAG_WINDOW ||
          c.pos > ETAG_WINDOW || !InPool(c.arg, h.pool) ||
          (c.type == ETAG_COND_TAG && !EtagValidTagList(text(c.arg))))
        return false;
    out->contextual = rows;
    out->conditions = all;
  }
  // Set only after every check has passed, so Text is never pointed at a refused block.
  out->pool[kind] = pool;
  why->clear();
  return true;
}

int EtagLoadBlock(void* arg, SycStadFile* rec, void* user) {
  std::string scratch;
  std::string* why = user ? static_cast<std::string*>(user) : &scratch;
  std::string text;
  // Returns before *why is written, so a caller's empty string tells an unreadable file from a
  // refused one.
  if (!SycReadFileText(rec->name, &text)) return 0;  // unreadable: *why left empty
  std::vector<uint8_t> block;
  if (!EtagCompileText(*static_cast<const EtagBlockKind*>(arg), text, rec->name, &block, why)) return 0;
  if (!SycStadStoreBlock(block, rec)) {
    *why = "no room in static data";
    return 0;
  }
  return 1;
}

const uint8_t* EtagBlockOf(const SycStadFile* rec, uint32_t* size) {
  return SycStadBlock(rec, sizeof(EtagBlockHead), offsetof(EtagBlockHead, total), size);
}

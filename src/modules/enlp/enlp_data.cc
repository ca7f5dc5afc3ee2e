/*
 * Compiles the rule text and the label-model text into blocks, each a header (magic, total bytes,
 * counts) followed by plain records, and turns any block back into views (a span or a LabelTable)
 * that point into it. The views are checked in a fixed order: Framed first checks that the block
 * is whole and that its size matches its header, then every record and index is checked. LoadWith
 * joins reading, compiling and storing a block in static data for the two loaders. EnlpBlockOf
 * fetches a stored block by the total field that both headers share. The views borrow the block,
 * so it must outlive them.
 */
#include "modules/enlp/enlp_data.h"

#include <cmath>
#include <cstring>

namespace {

// Seven letters and the NUL fill the 8 magic bytes; Framed compares all 8.
constexpr char kRulesMagic[8] = "ENLPRUL";
constexpr char kLabelsMagic[8] = "ENLPLAB";

// Copies the raw bytes of `count` records to the end of the block; a count of zero adds nothing.
template <class T>
void Append(std::vector<uint8_t>* block, const T* items, size_t count) {
  const auto* b = reinterpret_cast<const uint8_t*>(items);
  block->insert(block->end(), b, b + count * sizeof(T));
}

// The block is whole, aligned for its records and of the size its header
// gives; `fields` is the size the counts of the header make.
bool Framed(const uint8_t* block, size_t size, size_t head, const char* magic, uint64_t fields, std::string* why) {
  // Refusing a null, short or misaligned block first is what makes the 4-byte read of total at
  // offset 8 stay inside the block. Both headers (16 and 24 bytes) cover it.
  if (!block || size < head || reinterpret_cast<uintptr_t>(block) % alignof(int32_t) != 0) {
    *why = "no block";
    return false;
  }
  uint32_t total;
  std::memcpy(&total, block + 8, sizeof total);
  // All three must agree: the magic, the header's total, and the size that the counts make.
  // Callers add up `fields` in 64 bits, so huge counts cannot wrap round to match.
  if (std::memcmp(block, magic, 8) != 0 || total != size || fields != size) {
    *why = "a damaged block";
    return false;
  }
  return true;
}

// A tag counts only if a NUL ends it within its first kRuleTagMax + 1 bytes, so later string reads
// stay in the record.
bool Tag(const char* t) { return std::memchr(t, 0, kRuleTagMax + 1) != nullptr; }

// An index of the trie: -1 for none, else a later node.
bool Link(int32_t link, uint32_t node, uint32_t count) {
  // Only -1 or a strictly later node is allowed, so following child and sibling links always moves
  // forward and ends. For example, node 2 with child 1, or node 1 with sibling 1, is refused. The
  // cast to uint32 is reached only after link > node >= 0.
  return link == -1 || (link > static_cast<int64_t>(node) && static_cast<uint32_t>(link) < count);
}

using Compile = bool (*)(std::string_view, std::vector<uint8_t>*, std::string*);

int LoadWith(Compile compile, SycStadFile* rec, void* user) {
  std::string scratch;
  // With no caller string, the reason goes to a local one, so `compile` can always write it.
  std::string* why = user ? static_cast<std::string*>(user) : &scratch;
  std::string text;
  if (!SycReadFileText(rec->name, &text)) {
    *why = "cannot read the file";
    return 0;
  }
  std::vector<uint8_t> block;
  if (!compile(text, &block, why)) return 0;
  if (!SycStadStoreBlock(block, rec)) {
    *why = "no room in static data";
    return 0;
  }
  return 1;
}

}  // namespace

bool EnlpCompileRules(std::string_view text, std::vector<uint8_t>* block, std::string* why) {
  std::vector<RebracketRule> rules;
  // The block is cleared only after the text reads, so a failing read leaves *block as it was.
  if (!EnlpReadRules(text, &rules, why)) return false;
  EnlpRulesHead head{};
  std::memcpy(head.magic, kRulesMagic, sizeof head.magic);
  head.count = static_cast<uint32_t>(rules.size());
  // For example, two rules give 16 + 2 * sizeof(RebracketRule) bytes.
  head.total = static_cast<uint32_t>(sizeof head + rules.size() * sizeof(RebracketRule));
  block->clear();
  Append(block, &head, 1);
  Append(block, rules.data(), rules.size());
  return true;
}

bool EnlpCompileLabels(std::string_view text, std::vector<uint8_t>* block, std::string* why) {
  LabelModel m;
  if (!EnlpReadLabels(text, &m, why)) return false;
  EnlpLabelsHead head{};
  std::memcpy(head.magic, kLabelsMagic, sizeof head.magic);
  head.nodes = static_cast<uint32_t>(m.nodes.size());
  head.contexts = static_cast<uint32_t>(m.contexts());
  head.rows = static_cast<uint32_t>(m.rows.size());
  // EnlpLabelsOf expects contexts + 1 first-row entries, so the block checks out only when
  // first_row holds one more entry than contexts().
  head.total = static_cast<uint32_t>(sizeof head + m.nodes.size() * sizeof(LabelNode) +
                                     m.first_row.size() * sizeof(int32_t) + m.rows.size() * sizeof(LabelRow));
  block->clear();
  Append(block, &head, 1);
  Append(block, m.nodes.data(), m.nodes.size());
  Append(block, m.first_row.data(), m.first_row.size());
  Append(block, m.rows.data(), m.rows.size());
  return true;
}

bool EnlpRulesOf(const uint8_t* block, size_t size, std::span<const RebracketRule>* out, std::string* why) {
  *out = {};
  EnlpRulesHead head{};
  // Too short a block leaves the header zeroed, and Framed then refuses it.
  if (block && size >= sizeof head) std::memcpy(&head, block, sizeof head);
  if (!Framed(block, size, sizeof head, kRulesMagic, sizeof head + uint64_t{head.count} * sizeof(RebracketRule), why))
    return false;
  const auto* rules = reinterpret_cast<const RebracketRule*>(block + sizeof head);
  for (uint32_t r = 0; r < head.count; ++r) {
    const RebracketRule& rule = rules[r];
    if ((rule.op != '+' && rule.op != '-') || (rule.bracket != '(' && rule.bracket != ')') || !Tag(rule.left) ||
        !Tag(rule.right)) {
      *why = "a damaged rule";
      return false;
    }
  }
  // A block with no rules is refused only after its framing has passed.
  if (head.count == 0) {
    *why = "no rules";
    return false;
  }
  *out = {rules, head.count};
  return true;
}

bool EnlpLabelsOf(const uint8_t* block, size_t size, LabelTable* out, std::string* why) {
  *out = {};
  EnlpLabelsHead h{};
  if (block && size >= sizeof h) std::memcpy(&h, block, sizeof h);
  // The contexts + 1 first rows are counted here too, in 64 bits.
  const uint64_t fields = sizeof h + uint64_t{h.nodes} * sizeof(LabelNode) +
                          (uint64_t{h.contexts} + 1) * sizeof(int32_t) + uint64_t{h.rows} * sizeof(LabelRow);
  if (!Framed(block, size, sizeof h, kLabelsMagic, fields, why)) return false;
  LabelTable t;
  t.nodes = reinterpret_cast<const LabelNode*>(block + sizeof h);
  t.node_count = h.nodes;
  t.first_row = reinterpret_cast<const int32_t*>(t.nodes + h.nodes);
  t.context_count = h.contexts;
  t.rows = reinterpret_cast<const LabelRow*>(t.first_row + h.contexts + 1);
  t.row_count = h.rows;
  *why = "a damaged label model";
  // The first rows must start at 0, end at rows and never decrease, so each context's rows lie
  // inside the table. For example, row counts of 2, 1 and 2 give first rows 0, 2, 3, 5 and rows =
  // 5.
  if (h.nodes == 0 || h.contexts == 0 || t.first_row[0] != 0 || static_cast<uint32_t>(t.first_row[h.contexts]) != h.rows)
    return false;
  for (uint32_t c = 0; c < h.contexts; ++c)
    if (t.first_row[c + 1] < t.first_row[c]) return false;
  for (uint32_t n = 0; n < h.nodes; ++n) {
    const LabelNode& node = t.nodes[n];
    if (!Link(node.child, n, h.nodes) || !Link(node.sibling, n, h.nodes) ||
        (node.context != -1 && (node.context < 0 || static_cast<uint32_t>(node.context) >= h.contexts)))
      return false;
  }
  for (uint32_t r = 0; r < h.rows; ++r)
    if (t.rows[r].label < 0 || t.rows[r].label >= kLabelCount || !(t.rows[r].p > 0 && t.rows[r].p <= 1)) return false;
  why->clear();
  *out = t;
  return true;
}

int EnlpLoadRules(void*, SycStadFile* rec, void* user) { return LoadWith(EnlpCompileRules, rec, user); }
int EnlpLoadLabels(void*, SycStadFile* rec, void* user) { return LoadWith(EnlpCompileLabels, rec, user); }

// Both blocks start with their magic and total size.
const uint8_t* EnlpBlockOf(const SycStadFile* rec, uint32_t* size) {
  static_assert(offsetof(EnlpRulesHead, total) == offsetof(EnlpLabelsHead, total));
  // The total field sits at offset 8 in both headers, so the same call serves both blocks: 12
  // bytes reach the end of total.
  return SycStadBlock(rec, offsetof(EnlpRulesHead, total) + sizeof(uint32_t), offsetof(EnlpRulesHead, total), size);
}

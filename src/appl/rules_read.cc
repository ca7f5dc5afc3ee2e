// Reading a compiled rule set: lookups, factor arithmetic and node matching.
// A set may come from an image on disk: every offset is checked against the
// block, every list walk and every descent is bounded.
#include <algorithm>
#include <cstring>

#include "appl/rules.h"

namespace {

constexpr int kMaxDepth = 8192;  // deeper than any tree the compiler builds

const RuleGroup* GroupAt(const RuleSet* set, int position) {
  const RuleGroup* g = RuleRef<RuleGroup>(set, set->groups);
  for (int i = 0; i < position && g; ++i) g = RuleRef<RuleGroup>(set, g->next);
  return g;
}

int16_t Clamp16(long v) { return static_cast<int16_t>(std::clamp<long>(v, INT16_MIN, INT16_MAX)); }

int Match(const RuleSet* set, RuleOff off, const int16_t* phones, int count, int pos, bool backward,
          int depth) {
  const RuleNode* n = RuleRef<RuleNode>(set, off);
  if (!n || depth > kMaxDepth) return -1;
  switch (n->kind) {
    case RULE_PHONE:
      return pos >= 0 && pos < count && n->index >= 0 && phones[pos] == n->index ? 1 : -1;
    case RULE_GROUP: {
      if (pos < 0 || pos >= count || n->index < 0) return -1;
      const RuleGroup* g = GroupAt(set, n->index);
      const int16_t* m = RuleGroupMembers(set, g);
      return m && std::binary_search(m, m + g->count, phones[pos]) ? 1 : -1;
    }
    case RULE_ALT: {
      int l = Match(set, n->left, phones, count, pos, backward, depth + 1);
      return l >= 0 ? l : Match(set, n->right, phones, count, pos, backward, depth + 1);
    }
    case RULE_SEQ: {
      // Backwards, a sequence is read from its right end.
      RuleOff first = backward ? n->right : n->left, second = backward ? n->left : n->right;
      int a = Match(set, first, phones, count, pos, backward, depth + 1);
      if (a < 0) return -1;
      int b = Match(set, second, phones, count, backward ? pos - a : pos + a, backward, depth + 1);
      return b < 0 ? -1 : a + b;
    }
    default:
      return -1;
  }
}

}  // namespace

const char* RuleText(const RuleSet* set, RuleOff off) {
  if (!set || off == 0 || off >= set->size) return "";
  const char* s = reinterpret_cast<const char*>(set) + off;
  return std::memchr(s, 0, set->size - off) ? s : "";
}

const int16_t* RuleGroupMembers(const RuleSet* set, const RuleGroup* g) {
  if (!set || !g || g->count < 0 || g->count > MAX_NBPHON || g->members % 2 != 0 ||
      uint64_t{g->members} + 2u * g->count > set->size || (g->count > 0 && g->members == 0))
    return nullptr;
  return reinterpret_cast<const int16_t*>(reinterpret_cast<const uint8_t*>(set) + g->members);
}

int FindGroup(const char* name, const RuleSet* set) {
  if (!name || !set) return -1;
  const RuleGroup* g = RuleRef<RuleGroup>(set, set->groups);
  for (int i = 0; g && i <= set->group_count; ++i, g = RuleRef<RuleGroup>(set, g->next))
    if (std::strcmp(RuleText(set, g->name), name) == 0) return i;
  return -1;
}

int FindRulePhone(const char* name, const DicoPhones* phones) {
  if (!name || !phones || !name[0] || (name[1] && name[2])) return -1;
  char second = name[1] ? name[1] : ' ';
  for (int i = 0; i < MAX_NBPHON && (i < phones->count || phones->symbol[i][0] != 0); ++i)
    if (phones->symbol[i][0] == name[0] && phones->symbol[i][1] == second) return i;
  return -1;
}

const RuleSet* RuleSetOf(const SycStadFile* rec) {
  if (!rec || rec->state != SYC_STAD_LOADED || rec->data % 4 != 0 ||
      !SycStaticValid(SYC_AREA_EXEC, rec->data, sizeof(RuleSet)))
    return nullptr;
  const auto* set = SycStaticPtr<RuleSet>(SYC_AREA_EXEC, rec->data);
  if (set->size < sizeof(RuleSet) || !SycStaticValid(SYC_AREA_EXEC, rec->data, set->size))
    return nullptr;
  const DicoPhones* p = RuleRef<DicoPhones>(set, set->phones);
  if (!p || p->count < 0 || p->count > DICO_MAX_PHONES) return nullptr;
  // The matcher walks the group list as far as a node's group position: the
  // list must end after the set's group count (each group takes a record of
  // the block, which bounds the count and so this walk).
  if (set->group_count < 0 || uint64_t(set->group_count) > set->size / sizeof(RuleGroup)) return nullptr;
  const RuleGroup* g = RuleRef<RuleGroup>(set, set->groups);
  for (int32_t i = 0; i < set->group_count; ++i, g = RuleRef<RuleGroup>(set, g->next))
    if (!g) return nullptr;
  if (g) return nullptr;
  return set;
}

int16_t RuleApplyFactor(const ProsoFactor& f, int16_t v, int16_t bound) {
  long x = 0;  // the factor's value truncated toward zero (0 when not a number)
  if (f.var) x = bound;
  else if (f.value > -1e9f && f.value < 1e9f) x = static_cast<long>(f.value);
  long r = v;
  switch (f.op) {
    case '=':
      r = f.percent ? v * x / 100 : x;
      break;
    case '+':
      r = f.percent ? v + v * x / 100 : v + x;
      break;
    case '-':
      r = f.percent ? v - v * x / 100 : v - x;
      break;
    case '*':
      r = f.percent ? v * x / 100 : v * x;
      break;
    case '/':
      // Relative: divide by x percent. A divisor of 0 leaves the value.
      if (f.percent) r = x ? v * 100 / x : v;
      else r = x ? v / x : v;
      break;
    default:  // '_'
      break;
  }
  return Clamp16(r);
}

int RuleMatchNode(const RuleSet* set, RuleOff node, const int16_t* phones, int count, int pos,
                  bool backward) {
  if (!set || !phones || count < 0) return -1;
  return Match(set, node, phones, count, pos, backward, 0);
}

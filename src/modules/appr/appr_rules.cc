// The voice's concatenation rules at work on a stretch: PHONEMES rules
// rewrite the phones (with their prosody), UNITES rules replace a diphone.
// Variables are bound here, in the matcher's memory: the compiled rule set
// may be a read-only image.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/trace.h"
#include "modules/appr/appr_state.h"

namespace appr {

namespace {

constexpr int kMaxDepth = 8192;
constexpr int kMaxList = 4096;  // bound on any list walk of a rule set

struct Binding {
  const char* name;
  int pos;
};
using Bindings = std::vector<Binding>;

const RuleGroup* GroupAt(const RuleSet* set, int position) {
  const RuleGroup* g = RuleRef<RuleGroup>(set, set->groups);
  // Follows next links from the head of the group list, position times; the result is null when
  // the list ends first.
  for (int i = 0; i < position && g && i < kMaxList; ++i) g = RuleRef<RuleGroup>(set, g->next);
  return g;
}

int Match(const RuleSet* set, RuleOff off, const int16_t* ph, int count, int pos, bool backward,
          Bindings& b, int depth) {
  const RuleNode* n = RuleRef<RuleNode>(set, off);
  // Length of the phones that node off matches at pos, or -1; backward matches leftwards from pos,
  // for left contexts. On failure the bindings are cut back to their size on entry, so a failed
  // branch leaves none.
  if (!n || depth > kMaxDepth) return -1;
  const size_t mark = b.size();
  int len = -1;
  switch (n->kind) {
    case RULE_PHONE:
      len = pos >= 0 && pos < count && n->index >= 0 && ph[pos] == n->index ? 1 : -1;
      break;
    case RULE_GROUP: {
      if (pos < 0 || pos >= count || n->index < 0) break;
      const RuleGroup* g = GroupAt(set, n->index);
      const int16_t* m = RuleGroupMembers(set, g);
      // binary_search needs the group's members in ascending order.
      len = m && std::binary_search(m, m + g->count, ph[pos]) ? 1 : -1;
      break;
    }
    case RULE_ALT:
      // The left branch is kept whenever it matches; a later failure in an enclosing sequence does
      // not come back to try the right one.
      len = Match(set, n->left, ph, count, pos, backward, b, depth + 1);
      if (len < 0) {
        b.resize(mark);
        len = Match(set, n->right, ph, count, pos, backward, b, depth + 1);
      }
      break;
    case RULE_SEQ: {
      RuleOff first = backward ? n->right : n->left, second = backward ? n->left : n->right;
      int a = Match(set, first, ph, count, pos, backward, b, depth + 1);
      // Backward, the right part matches first and the left part ends just before it: for a left
      // context at pos 5 whose right part takes one phone, the left part is tested at 4.
      int c = a < 0 ? -1 : Match(set, second, ph, count, backward ? pos - a : pos + a, backward, b, depth + 1);
      len = c < 0 ? -1 : a + c;
      break;
    }
    default:
      std::fprintf(stderr, "Type de noeud non reconnu ! %s %d.\n", kSrcMotorPho, __LINE__);
      break;
  }
  if (len < 0) {
    b.resize(mark);
  } else if (n->var && (n->kind == RULE_PHONE || n->kind == RULE_GROUP)) {
    b.push_back({RuleText(set, n->var), pos});
  }
  return len;
}

int Bound(const Bindings& b, const char* name) {
  // When a name is bound twice, the latest binding wins.
  for (auto it = b.rbegin(); it != b.rend(); ++it)
    if (std::strcmp(it->name, name) == 0) return it->pos;
  return -1;
}

}  // namespace

// The rules of one list in order, each with the phones its object can start
// with (every match is at least one phone long, so a sequence starts with its
// first part, an alternative with either).
struct RuleIndex {
  // The set the index was built for; IndexOf rebuilds the index when another set is given.
  const RuleSet* set = nullptr;
  struct Entry {
    const Rule* rule;
    bool any;                     // a node this index does not know: always tried
    std::vector<int32_t> first;   // ascending
    bool CanStart(int16_t phone) const { return any || std::binary_search(first.begin(), first.end(), phone); }
  };
  std::vector<Entry> rules;
};

namespace {

void AddFirst(const RuleSet* set, RuleOff off, RuleIndex::Entry& e, int depth) {
  // Collects the phones node off can start with: a phone gives its index, a group all its members,
  // an alternative both sides, and a sequence its left part. An unknown kind sets any; a null or
  // too deep node adds nothing.
  const RuleNode* n = RuleRef<RuleNode>(set, off);
  if (!n || depth > kMaxDepth) return;  // matches nothing
  switch (n->kind) {
    case RULE_PHONE:
      if (n->index >= 0) e.first.push_back(n->index);
      return;
    case RULE_GROUP: {
      if (n->index < 0) return;
      const RuleGroup* g = GroupAt(set, n->index);
      const int16_t* m = RuleGroupMembers(set, g);
      if (m) e.first.insert(e.first.end(), m, m + g->count);
      return;
    }
    case RULE_ALT:
      AddFirst(set, n->left, e, depth + 1);
      AddFirst(set, n->right, e, depth + 1);
      return;
    case RULE_SEQ:
      AddFirst(set, n->left, e, depth + 1);
      return;
    default:
      e.any = true;
      return;
  }
}

const RuleIndex& IndexOf(const RuleSet* set, RuleOff list, std::shared_ptr<const RuleIndex>* cache) {
  // Cached per list on the voice, and reused while its set pointer stays the same.
  if (*cache && (*cache)->set == set) return **cache;
  auto index = std::make_shared<RuleIndex>();
  index->set = set;
  const Rule* r = RuleRef<Rule>(set, list);
  // At most kMaxList rules, kept in list order, which decides which rule wins.
  for (int k = 0; r && k < kMaxList; ++k, r = RuleRef<Rule>(set, r->next)) {
    RuleIndex::Entry e{r, false, {}};
    AddFirst(set, r->object, e, 0);
    // Sorted and without duplicates for CanStart's binary_search.
    std::sort(e.first.begin(), e.first.end());
    e.first.erase(std::unique(e.first.begin(), e.first.end()), e.first.end());
    index->rules.push_back(std::move(e));
  }
  *cache = index;
  return *index;
}

// Matched length of a rule at pos (object, then contexts), or -1.
int MatchRule(const RuleSet* set, const Rule& r, const int16_t* ph, int count, int pos, Bindings& b) {
  // The contexts are tried only after the object matches; the bindings of all three collect in b,
  // which starts empty.
  b.clear();
  int m = Match(set, r.object, ph, count, pos, false, b, 0);
  if (m < 0) return -1;
  if (r.left && Match(set, r.left, ph, count, pos - 1, true, b, 0) < 0) return -1;
  if (r.right && Match(set, r.right, ph, count, pos + 1, false, b, 0) < 0) return -1;
  return m;
}

// A phone's points as running values: position, pitch, second value.
struct Points {
  int n = 0;
  int p0 = 0, v0 = 0;
  int pos[SYC_PHO_MAX_POINTS] = {}, pitch[SYC_PHO_MAX_POINTS] = {}, second[SYC_PHO_MAX_POINTS] = {};
};

Points Decode(const SycPhoRecord& r) {
  // Running sums of the deltas: p0 100 with durations 10 and 20 and pitch changes +5 and -3 gives
  // positions 10, 30 and pitches 105, 102.
  Points p;
  p.n = std::clamp<int>(r.n, 0, SYC_PHO_MAX_POINTS);
  p.p0 = r.p0, p.v0 = r.v0;
  int t = 0, f = r.p0, s = r.v0;
  for (int k = 0; k < p.n; ++k) {
    t += r.point[k].duration, f += r.point[k].pitch, s += r.point[k].second;
    p.pos[k] = t, p.pitch[k] = f, p.second[k] = s;
  }
  return p;
}

void Encode(const Points& p, SycPhoRecord* r, bool pitch_free, int line) {
  // Turns absolute values back into deltas, point by point. Pitch, with p0 clamped to 0..8191, is
  // written only when pitch_free; otherwise the points' pitch changes stay as they were.
  r->n = static_cast<int16_t>(p.n);
  if (pitch_free) r->p0 = static_cast<int16_t>(std::clamp(p.p0, 0, 8191));
  r->v0 = static_cast<int16_t>(p.v0);
  int t = 0, f = r->p0, s = r->v0;
  for (int k = 0; k < SYC_PHO_MAX_POINTS; ++k) {
    if (k >= p.n) {
      r->point[k] = SycPhoPoint{};
      continue;
    }
    int d = p.pos[k] - t;
    // A duration outside 0..255 is reported and saturated; t follows the written value, so the
    // next duration is measured from where the point really lies.
    if (d < 0 || d > 255) {
      SYC_REPORT(SYC_TRACE_ATTENTION, nullptr,
                 "pb de debordement de duree d'un segment de [%c%c] dans fichier:%s ligne:%d.\n", r->phoneme[0],
                 r->phoneme[1], kSrcMotorPho, line);
      d = d < 0 ? 0 : 255;
    }
    r->point[k].duration = static_cast<uint8_t>(d);
    t += d;
    if (pitch_free) {
      int c = p.pitch[k] - f;
      // The same holds for a pitch change outside the int8 range.
      if (c < -128 || c > 127) {
        SYC_REPORT(SYC_TRACE_ATTENTION, nullptr,
                   "pb de debordement de difference de pitch sur un segment de [%c%c] dans fichier:%s "
                   "ligne:%d.\n",
                   r->phoneme[0], r->phoneme[1], kSrcMotorPho, line);
        c = std::clamp(c, -128, 127);
      }
      r->point[k].pitch = static_cast<int8_t>(c);
      f += c;
    }
    r->point[k].second = static_cast<int16_t>(p.second[k] - s);
    s += r->point[k].second;
  }
}

int16_t Factor(const ProsoFactor& f, int v, int bound) {
  // Both values are saturated to int16 before the factor is applied.
  return RuleApplyFactor(f, static_cast<int16_t>(std::clamp(v, -32768, 32767)),
                         static_cast<int16_t>(std::clamp(bound, -32768, 32767)));
}

// The element's prosody records on a rewritten phone.
void ApplyProso(const RuleSet* set, const GenElement& g, Phone& p, const std::vector<Phone>& in,
                const Bindings& b) {
  const ProsoRecord* r = RuleRef<ProsoRecord>(set, g.proso);
  if (!r) return;
  // With a variable, p takes the whole prosody of the bound phone but keeps its own two-character
  // code; an unbound variable is reported and p is left as it is.
  if (r->var) {  // the prosody of a bound phone
    const int at = Bound(b, RuleText(set, r->var));
    if (at >= 0 && at < static_cast<int>(in.size())) {
      char code[2] = {p.proso.phoneme[0], p.proso.phoneme[1]};
      p.proso = in[static_cast<size_t>(at)].proso;
      std::memcpy(p.proso.phoneme, code, 2);
    } else {
      std::fprintf(stderr, "Pb d'instanciation de variable.\n");
    }
    return;
  }
  // A p0 at or above SYC_PHO_FLAG_LAST carries flags; then neither p0 nor the point pitches are
  // touched.
  const bool pitch_free = p.proso.p0 < SYC_PHO_FLAG_LAST;  // flagged pitches are left alone
  Points pts = Decode(p.proso);
  auto bound_points = [&](const ProsoFactor& f) -> const Points* {
    static thread_local Points bp;
    if (!f.var) return nullptr;
    const int at = Bound(b, RuleText(set, f.var));
    if (at < 0 || at >= static_cast<int>(in.size())) {
      std::fprintf(stderr, "Pb d'instanciation de variable.\n");
      return nullptr;
    }
    bp = Decode(in[static_cast<size_t>(at)].proso);
    return &bp;
  };
  int records = 0;
  // The first record scales p0 by f[1] and v0 by f[2]; record k then scales point k-1: position by
  // f[0], pitch by f[1] and second by f[2]. A factor naming an unbound variable is reported and
  // gets the bound 0.
  for (int k = 0; r && k < kMaxList; ++k, r = RuleRef<ProsoRecord>(set, r->next)) {
    ++records;
    if (k == 0) {
      const Points* b1 = bound_points(r->f[1]);
      const Points* b2 = bound_points(r->f[2]);
      if (pitch_free) pts.p0 = Factor(r->f[1], pts.p0, b1 ? b1->p0 : 0);
      pts.v0 = Factor(r->f[2], pts.v0, b2 ? b2->v0 : 0);
      continue;
    }
    const int i = k - 1;
    if (i >= pts.n) continue;  // no point for it: the record is ignored
    const Points* b0 = bound_points(r->f[0]);
    const Points* b1 = bound_points(r->f[1]);
    const Points* b2 = bound_points(r->f[2]);
    pts.pos[i] = Factor(r->f[0], pts.pos[i], b0 && i < b0->n ? b0->pos[i] : 0);
    if (pitch_free) pts.pitch[i] = Factor(r->f[1], pts.pitch[i], b1 && i < b1->n ? b1->pitch[i] : 0);
    pts.second[i] = Factor(r->f[2], pts.second[i], b2 && i < b2->n ? b2->second[i] : 0);
  }
  // Points beyond the records are dropped: 3 points with 2 records keep only one.
  if (records - 1 < pts.n) pts.n = std::max(records - 1, 0);
  Encode(pts, &p.proso, pitch_free, __LINE__);
}

// Rewrites the m phones matched at pos by the rule's generated list.
bool Rewrite(const Voice& v, const Rule& r, const std::vector<Phone>& in, int pos, int m, const Bindings& b,
             std::vector<Phone>& out) {
  // Element k copies matched phone k, or the last matched phone when the list is longer; matched
  // phones past the end of the list are dropped. "_" keeps the copy, a variable takes the bound
  // phone and prosody but the copy's entry, and a name sets the phone found for it in ext, leaving
  // the copy when none is found. False when "_" falls past the matched phones.
  const RuleSet* set = v.rules;
  const GenElement* g = RuleRef<GenElement>(set, r.gen);
  int k = 0;
  for (; g && k < kMaxList; ++k, g = RuleRef<GenElement>(set, g->next)) {
    const std::string name = RuleText(set, g->name);
    const Phone& base = in[static_cast<size_t>(pos + std::min(k, m - 1))];
    if (k >= m && name == "_") return false;  // "_" cannot be inserted
    Phone p = base;
    if (g->var) {
      const int at = Bound(b, RuleText(set, g->var));
      if (at >= 0 && at < static_cast<int>(in.size())) {
        p.phone = in[static_cast<size_t>(at)].phone;
        p.proso = in[static_cast<size_t>(at)].proso;
      } else {
        std::fprintf(stderr, "Pb d'instanciation de variable.\n");
      }
      p.entry = base.entry;
    } else if (name != "_") {
      const int ph = FindRulePhone(name.c_str(), v.ext);
      if (ph >= 0) p.phone = static_cast<int16_t>(ph);
    }
    // The phoneme code in the prosody follows the new phone, taken from ext's symbol table.
    if (p.phone >= 0 && p.phone < MAX_NBPHON) {
      p.proso.phoneme[0] = v.ext->symbol[p.phone][0];
      p.proso.phoneme[1] = v.ext->symbol[p.phone][1];
    }
    ApplyProso(set, *g, p, in, b);
    out.push_back(p);
  }
  return true;
}

bool External(const Voice& v, int phone) { return phone < 0 || phone >= v.dico->count; }

}  // namespace

bool ApplyPhonemeRules(const Voice& v, std::vector<Phone>& phones, bool second_pass) {
  // Makes one pass left to right over the phones as they were on entry. At each position, the
  // first rule in list order that matches rewrites its m phones and the scan goes on after them; a
  // phone no rule matches is copied. The output is not matched again in this pass, and on false
  // the phones are left unchanged.
  const RuleSet* set = v.rules;
  std::vector<int16_t> ph(phones.size());
  for (size_t i = 0; i < phones.size(); ++i) ph[i] = phones[i].phone;
  const int count = static_cast<int>(ph.size());
  std::vector<Phone> out;
  out.reserve(phones.size() * 2);
  Bindings b, kept;
  const RuleIndex& rules = IndexOf(set, set->phoneme_rules, &v.phoneme_index);
  for (int pos = 0; pos < count;) {
    const Rule* chosen = nullptr;
    int m = -1;
    const bool every = second_pass && External(v, ph[static_cast<size_t>(pos)]);
    for (const RuleIndex::Entry& e : rules.rules) {
      if (!e.CanStart(ph[static_cast<size_t>(pos)])) continue;
      const int len = MatchRule(set, *e.rule, ph.data(), count, pos, b);
      if (len < 1) continue;
      // kept holds the chosen rule's bindings, since each try refills b.
      chosen = e.rule, m = len, kept = b;
      if (!every) break;  // the first matching rule; for an external phoneme the last
    }
    if (!chosen) {
      out.push_back(phones[static_cast<size_t>(pos)]);
      ++pos;
      continue;
    }
    if (!Rewrite(v, *chosen, phones, pos, m, kept, out)) return false;
    pos += m;
  }
  phones.swap(out);
  return true;
}

bool ApplyUnitRules(const Voice& v, uint8_t* pair) {
  // Every rule is tried in list order on the current pair, so a later rule sees what an earlier
  // one wrote. A rule applies when its object matches both phones and it generates at least two
  // elements. A variable element keeps its phone; a named one must be a dictionary phone, or the
  // rule is skipped. True when the final pair differs from the start, so a change undone later
  // gives false.
  const RuleSet* set = v.rules;
  const uint8_t original[2] = {pair[0], pair[1]};
  Bindings b;
  for (const RuleIndex::Entry& e : IndexOf(set, set->unit_rules, &v.unit_index).rules) {
    const Rule* r = e.rule;
    const int16_t ph[2] = {pair[0], pair[1]};
    if (!e.CanStart(ph[0])) continue;
    b.clear();
    if (Match(set, r->object, ph, 2, 0, false, b, 0) != 2) continue;
    const GenElement* g1 = RuleRef<GenElement>(set, r->gen);
    const GenElement* g2 = g1 ? RuleRef<GenElement>(set, g1->next) : nullptr;
    if (!g2) continue;  // cannot rewrite a diphone
    int np[2];
    const GenElement* gs[2] = {g1, g2};
    bool ok = true;
    for (int i = 0; i < 2 && ok; ++i) {
      if (gs[i]->var) {
        np[i] = pair[i];
        continue;
      }
      np[i] = FindRulePhone(RuleText(set, gs[i]->name), v.ext);
      ok = np[i] >= 0 && np[i] < v.dico->count;
    }
    if (!ok) continue;
    pair[0] = static_cast<uint8_t>(np[0]), pair[1] = static_cast<uint8_t>(np[1]);
  }
  return pair[0] != original[0] || pair[1] != original[1];
}

}  // namespace appr

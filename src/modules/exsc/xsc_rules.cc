// The rule file reader. The file is a stream of tokens (blanks and commas
// separate them, "{" and "}" stand alone, double quotes group characters):
//
//   a header of keywords, each followed by two tokens, its value(s) and two
//   more tokens;
//   Correspondences: two tokens, then per correspondence i (from 1):
//     open, i, grapheme, phoneme string, close;
//   punct_graphemes, A_graphemes ... Z_graphemes, each once: a token, then
//     per entry two tokens and three integers (correspondence, first rule,
//     end rule);
//   Rules: two tokens, then per rule two tokens, the left context (indices
//     up to "}"), a token, the right context likewise, the weight, a token.
//
// Everything is compiled into one block addressed by offsets (xsc.h).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/trace.h"
#include "modules/exsc/xsc.h"

namespace xsc {

namespace {

#define RULES_ERROR(text) SycTrace(SYC_TRACE_ERREUR, "%s (%d): " text "\n", kSrcRules, __LINE__)

// Tokens are views of the text (the file is about 2 MB: nothing is copied
// on the way).
class Tokens {
 public:
  explicit Tokens(std::string_view t) : t_(t) {}
  // The next token; false at the end of the text.
  bool Next(std::string_view* tok) {
    const char* at = t_.data() + p_;
    const char* const end = t_.data() + t_.size();
    while (at < end && Class(*at) == kSeparator) ++at;
    if (at == end) {
      p_ = t_.size();
      return false;
    }
    const char* const b = at;
    switch (Class(*at)) {
      case kBrace:
        ++at;
        *tok = std::string_view(b, 1);
        break;
      case kQuote: {
        const char* e = std::find(b + 1, end, '"');
        *tok = std::string_view(b + 1, static_cast<size_t>(e - b - 1));
        at = e < end ? e + 1 : e;
        break;
      }
      default:
        while (at < end && Class(*at) == kPlain) ++at;
        *tok = std::string_view(b, static_cast<size_t>(at - b));
    }
    p_ = static_cast<size_t>(at - t_.data());
    return true;
  }
  bool Skip(int n) {
    std::string_view s;
    for (int i = 0; i < n; ++i)
      if (!Next(&s)) return false;
    return true;
  }
  // An integer token; false when missing or not a number.
  bool Int(long* v) {
    std::string_view s;
    return Next(&s) && Number(s, v);
  }
  // A token read as a number as strtol reads it up to its end or a NUL;
  // false when something else is left. Plain digits, the file's usual
  // numbers, are read directly.
  static bool Number(std::string_view s, long* v) {
    if (s.empty()) return false;
    const size_t neg = s[0] == '-';
    if (s.size() > neg && s.size() - neg <= 18) {
      long x = 0;
      size_t i = neg;
      for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) x = x * 10 + (s[i] - '0');
      if (i == s.size()) {
        *v = neg ? -x : x;
        return true;
      }
    }
    const std::string copy(s);
    char* end = nullptr;
    *v = std::strtol(copy.c_str(), &end, 10);
    return *end == '\0';
  }

 private:
  // Characters by their part in the text: inside a token, between tokens
  // (blanks and commas), a token by themselves, a quote.
  enum : uint8_t { kPlain, kSeparator, kBrace, kQuote };
  static uint8_t Class(char c) {
    static constexpr auto kClasses = [] {
      std::array<uint8_t, 256> t{};
      for (unsigned char x : {' ', '\t', '\n', '\r', '\f', '\v', ','}) t[x] = kSeparator;
      t['{'] = t['}'] = kBrace;
      t['"'] = kQuote;
      return t;
    }();
    return kClasses[static_cast<unsigned char>(c)];
  }
  std::string_view t_;
  size_t p_ = 0;
};

struct Parsed {
  std::string version;
  long n_corr = -1, n_rules = -1, mem_corr = -1, mem_rules = -1;
  long groups[kGroups];
  bool have_groups = false;
  std::vector<std::string> graph, phon;  // index 0 is the empty pair
  std::vector<Entry> entries[kGroups];
  bool group_seen[kGroups] = {};
  std::vector<Rule> rules;
  std::vector<uint16_t> ctx;
  long used_str = 0;
};

bool HeaderComplete(const Parsed& p) {
  return !p.version.empty() && p.n_corr >= 0 && p.n_rules >= 0 && p.mem_corr >= 0 && p.mem_rules >= 0 &&
         p.have_groups;
}

// 0 for "punct_graphemes", 1 to 26 for "A_graphemes" to "Z_graphemes", -1
// for a name ending in "_graphemes" that is no group, -2 otherwise.
int GroupOf(std::string_view k) {
  static constexpr std::string_view kSuffix = "_graphemes";
  if (k.size() <= kSuffix.size() || k.compare(k.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
    return -2;
  const std::string_view head = k.substr(0, k.size() - kSuffix.size());
  if (head == "punct") return 0;
  if (head.size() == 1 && head[0] >= 'A' && head[0] <= 'Z') return head[0] - 'A' + 1;
  return -1;
}

bool ReadCorrespondences(Tokens& tk, Parsed& p) {
  if (!tk.Skip(2)) return RULES_ERROR("format error (underspecified)"), false;
  p.graph.assign(1, "");
  p.phon.assign(1, "");
  for (long i = 1; i <= p.n_corr; ++i) {
    std::string_view g, ph;
    long idx;
    if (!tk.Skip(1) || !tk.Int(&idx)) return RULES_ERROR("format error (underspecified)"), false;
    if (idx != i) return RULES_ERROR("format error (Correspondences)"), false;
    if (!tk.Next(&g) || !tk.Next(&ph) || !tk.Skip(1)) return RULES_ERROR("format error (underspecified)"), false;
    if (g.empty() || g.size() > 255 || ph.size() > 1000 || g.find('\0') != std::string::npos ||
        ph.find('\0') != std::string::npos)
      return RULES_ERROR("format error (Correspondences)"), false;
    p.used_str += static_cast<long>(g.size() + ph.size() + 2);
    if (p.used_str > p.mem_corr) return RULES_ERROR("memory block full"), false;
    p.graph.emplace_back(g);
    p.phon.emplace_back(ph);
  }
  return true;
}

bool ReadGroup(Tokens& tk, Parsed& p, int g) {
  if (!tk.Skip(1)) return RULES_ERROR("format error (underspecified)"), false;
  for (long i = 0; i < p.groups[g]; ++i) {
    long c, first, end;
    if (!tk.Skip(2) || !tk.Int(&c) || !tk.Int(&first) || !tk.Int(&end))
      return RULES_ERROR("format error (underspecified)"), false;
    // The entry must name a correspondence and a range of the rules.
    if (c < 1 || c > p.n_corr || first < 0 || end < first || end > p.n_rules)
      return RULES_ERROR("format error (Graphemes)"), false;
    p.entries[g].push_back(Entry{static_cast<uint32_t>(c), static_cast<uint32_t>(first),
                                 static_cast<uint32_t>(end), 0, 0});
  }
  p.group_seen[g] = true;
  return true;
}

// A context: indices up to "}"; false after a message.
bool ReadContext(Tokens& tk, Parsed& p, uint16_t* n, bool right) {
  std::string_view s;
  *n = 0;
  for (;;) {
    if (!tk.Next(&s)) return RULES_ERROR("format error (underspecified)"), false;
    if (s == "}") return true;
    long v;
    if (!Tokens::Number(s, &v)) return RULES_ERROR("format error (underspecified)"), false;
    if (*n >= kMaxContext) {
      if (right)  // the right context's message has no conversion: "&d" is text
        SycTrace(SYC_TRACE_ERREUR, "%s (%d): CONTEXT_SIZE too small(< &d)\n", kSrcRules, __LINE__);
      else
        SycTrace(SYC_TRACE_ERREUR, "%s (%d): CONTEXT_SIZE too small (< %d)\n", kSrcRules, __LINE__,
                 kMaxContext + 1);
      return false;
    }
    if (v < 0 || v > p.n_corr) return RULES_ERROR("format error (Correspondences)"), false;
    if (static_cast<long>(p.ctx.size()) >= p.mem_rules) return RULES_ERROR("memory block full"), false;
    p.ctx.push_back(static_cast<uint16_t>(v));
    ++*n;
  }
}

bool ReadRules(Tokens& tk, Parsed& p) {
  if (!tk.Skip(2)) return RULES_ERROR("format error (underspecified)"), false;
  for (long i = 0; i < p.n_rules; ++i) {
    Rule r{};
    if (!tk.Skip(2)) return RULES_ERROR("format error (underspecified)"), false;
    r.left = static_cast<uint32_t>(p.ctx.size());
    if (!ReadContext(tk, p, &r.nleft, false)) return false;
    if (!tk.Skip(1)) return RULES_ERROR("format error (underspecified)"), false;
    r.right = static_cast<uint32_t>(p.ctx.size());
    if (!ReadContext(tk, p, &r.nright, true)) return false;
    long w;
    if (!tk.Int(&w) || w < INT32_MIN || w > INT32_MAX || !tk.Skip(1))
      return RULES_ERROR("format error (underspecified)"), false;
    r.weight = static_cast<int32_t>(w);
    p.rules.push_back(r);
  }
  return true;
}

bool Parse(std::string_view text, Parsed& p) {
  Tokens tk(text);
  std::string_view k;
  enum { kHeader, kCorr, kGraphemes, kRules } stage = kHeader;
  while (tk.Next(&k)) {
    if (k == "}" || k == ";") continue;  // closings between sections
    long v;
    if (stage == kHeader && (k == "Num_Correspondences" || k == "Num_Trans_Rules" ||
                             k == "Memory_size_Correspondences" || k == "Memory_size_Rules")) {
      if (!tk.Skip(2) || !tk.Int(&v) || v < 0 || v > 60000000 || !tk.Skip(2))
        return RULES_ERROR("format error (underspecified)"), false;
      (k == "Num_Correspondences" ? p.n_corr
       : k == "Num_Trans_Rules"   ? p.n_rules
       : k == "Memory_size_Correspondences" ? p.mem_corr
                                            : p.mem_rules) = v;
      if (p.n_corr > 65535) return RULES_ERROR("format error (Correspondences)"), false;
    } else if (stage == kHeader && k == "Trans_Rules_Version") {
      std::string_view version;
      if (!tk.Skip(2) || !tk.Next(&version) || version.empty() || !tk.Skip(2))
        return RULES_ERROR("format error (underspecified)"), false;
      p.version = version;
    } else if (stage == kHeader && k == "Num_Graphemes") {
      if (!tk.Skip(2)) return RULES_ERROR("format error (underspecified)"), false;
      for (long& g : p.groups)
        if (!tk.Int(&g) || g < 0 || g > 1000000) return RULES_ERROR("format error (underspecified)"), false;
      if (!tk.Skip(2)) return RULES_ERROR("format error (underspecified)"), false;
      p.have_groups = true;
    } else if (stage == kHeader && k == "Correspondences") {
      if (!HeaderComplete(p)) return RULES_ERROR("format error (underspecified)"), false;
      if (!ReadCorrespondences(tk, p)) return false;
      stage = kCorr;
    } else if ((stage == kCorr || stage == kGraphemes) && GroupOf(k) != -2) {
      int g = GroupOf(k);
      if (g < 0 || p.group_seen[g]) return RULES_ERROR("format error (Graphemes)"), false;
      if (!ReadGroup(tk, p, g)) return false;
      stage = kGraphemes;
    } else if (stage == kGraphemes && k == "Rules") {
      for (bool seen : p.group_seen)
        if (!seen) return RULES_ERROR("format error (Graphemes)"), false;
      if (!ReadRules(tk, p)) return false;
      stage = kRules;
    } else {
      return RULES_ERROR("format error (keyword)"), false;
    }
  }
  if (stage != kRules || p.used_str != p.mem_corr || static_cast<long>(p.ctx.size()) != p.mem_rules)
    return RULES_ERROR("format error (underspecified)"), false;
  return true;
}

template <class T>
void Put(std::vector<uint8_t>* b, uint32_t off, const T& v) {
  std::memcpy(b->data() + off, &v, sizeof v);
}

uint32_t Align4(size_t v) { return static_cast<uint32_t>((v + 3) & ~size_t{3}); }

}  // namespace

bool CompileRules(std::string_view text, std::vector<uint8_t>* block) {
  Parsed p;
  if (!Parse(text, p)) return false;
  RulesHead h{};
  std::memcpy(h.magic, "XSCRUL2", 8);
  h.n_corr = static_cast<uint32_t>(p.graph.size());
  h.n_rules = static_cast<uint32_t>(p.rules.size());
  for (const Rule& ru : p.rules) h.max_left = std::max<uint32_t>(h.max_left, ru.nleft);
  uint32_t n = 0;
  for (int g = 0; g < kGroups; ++g) {
    h.group[g] = n;
    n += static_cast<uint32_t>(p.entries[g].size());
  }
  h.group[kGroups] = h.n_entries = n;
  std::snprintf(h.version, sizeof h.version, "%s", p.version.c_str());
  h.corr_off = Align4(sizeof h);
  h.entry_off = h.corr_off + h.n_corr * sizeof(Corr);
  h.rule_off = h.entry_off + h.n_entries * sizeof(Entry);
  // Each entry's rules by nearest left correspondence.
  std::vector<Bucket> buckets;
  std::vector<uint32_t> index, keys, count(h.n_corr + 1u), place(h.n_corr + 1u);
  for (auto& group : p.entries)
    for (Entry& x : group) {
      // Counted by key (kNoLeft counted last, at n_corr), then each rule put
      // in its key's place, in file order.
      auto key_of = [&](uint32_t i) {
        const Rule& ru = p.rules[i];
        return ru.nleft ? p.ctx[ru.left + ru.nleft - 1u] : h.n_corr;
      };
      keys.clear();
      for (uint32_t i = x.first; i < x.end; ++i)
        if (count[key_of(i)]++ == 0) keys.push_back(key_of(i));
      std::sort(keys.begin(), keys.end());
      x.bucket_first = static_cast<uint32_t>(buckets.size());
      for (uint32_t k : keys) {
        buckets.push_back({k == h.n_corr ? kNoLeft : k, static_cast<uint32_t>(index.size()), count[k]});
        place[k] = static_cast<uint32_t>(index.size());
        index.resize(index.size() + count[k]);
        count[k] = 0;
      }
      for (uint32_t i = x.first; i < x.end; ++i) index[place[key_of(i)]++] = i;
      x.bucket_end = static_cast<uint32_t>(buckets.size());
    }
  h.n_buckets = static_cast<uint32_t>(buckets.size());
  h.n_index = static_cast<uint32_t>(index.size());
  h.bucket_off = h.rule_off + h.n_rules * static_cast<uint32_t>(sizeof(Rule));
  h.index_off = h.bucket_off + h.n_buckets * static_cast<uint32_t>(sizeof(Bucket));
  h.ctx_off = h.index_off + h.n_index * 4;
  h.ctx_size = static_cast<uint32_t>(p.ctx.size());
  h.str_off = h.ctx_off + Align4(h.ctx_size * 2);
  h.str_size = static_cast<uint32_t>(p.used_str + 2);
  h.total = Align4(h.str_off + h.str_size);
  block->assign(h.total, 0);
  Put(block, 0, h);
  uint32_t s = 2;  // the empty pair's two empty strings
  for (uint32_t c = 0; c < h.n_corr; ++c) {
    Corr k{};
    k.glen = static_cast<uint16_t>(p.graph[c].size());
    k.plen = static_cast<uint16_t>(p.phon[c].size());
    if (c == 0) {
      k.graph = 0, k.phon = 1;
    } else {
      k.graph = s;
      std::memcpy(block->data() + h.str_off + s, p.graph[c].data(), k.glen);
      s += k.glen + 1u;
      k.phon = s;
      std::memcpy(block->data() + h.str_off + s, p.phon[c].data(), k.plen);
      s += k.plen + 1u;
    }
    Put(block, h.corr_off + c * static_cast<uint32_t>(sizeof(Corr)), k);
  }
  uint32_t e = 0;
  for (const auto& group : p.entries)
    for (const Entry& x : group) Put(block, h.entry_off + e++ * static_cast<uint32_t>(sizeof(Entry)), x);
  for (uint32_t r = 0; r < h.n_rules; ++r) Put(block, h.rule_off + r * static_cast<uint32_t>(sizeof(Rule)), p.rules[r]);
  if (!buckets.empty()) std::memcpy(block->data() + h.bucket_off, buckets.data(), buckets.size() * sizeof(Bucket));
  if (!index.empty()) std::memcpy(block->data() + h.index_off, index.data(), index.size() * 4);
  if (!p.ctx.empty()) std::memcpy(block->data() + h.ctx_off, p.ctx.data(), p.ctx.size() * 2);
  return true;
}

bool RulesOf(const uint8_t* block, size_t size, Rules* out) {
  *out = Rules{};
  if (!block || size < sizeof(RulesHead) || reinterpret_cast<uintptr_t>(block) % 4) return false;
  const auto* h = reinterpret_cast<const RulesHead*>(block);
  if (std::memcmp(h->magic, "XSCRUL2", 8) != 0 || h->total > size || h->n_corr == 0 || h->n_corr > 65536 ||
      h->max_left > kMaxContext)
    return false;
  auto fits = [&](uint64_t off, uint64_t bytes) { return off % 4 == 0 && off + bytes <= h->total; };
  if (!fits(h->corr_off, uint64_t{h->n_corr} * sizeof(Corr)) ||
      !fits(h->entry_off, uint64_t{h->n_entries} * sizeof(Entry)) ||
      !fits(h->rule_off, uint64_t{h->n_rules} * sizeof(Rule)) || !fits(h->ctx_off, uint64_t{h->ctx_size} * 2) ||
      !fits(h->bucket_off, uint64_t{h->n_buckets} * sizeof(Bucket)) || !fits(h->index_off, uint64_t{h->n_index} * 4) ||
      h->str_off > h->total || h->str_size > h->total - h->str_off || h->str_size < 2)
    return false;
  if (h->group[0] != 0 || h->group[kGroups] != h->n_entries) return false;
  for (int g = 0; g < kGroups; ++g)
    if (h->group[g] > h->group[g + 1]) return false;
  Rules r;
  r.head = h;
  r.corr = reinterpret_cast<const Corr*>(block + h->corr_off);
  r.entries = reinterpret_cast<const Entry*>(block + h->entry_off);
  r.rules = reinterpret_cast<const Rule*>(block + h->rule_off);
  r.buckets = reinterpret_cast<const Bucket*>(block + h->bucket_off);
  r.index = reinterpret_cast<const uint32_t*>(block + h->index_off);
  r.ctx = reinterpret_cast<const uint16_t*>(block + h->ctx_off);
  r.str = reinterpret_cast<const char*>(block + h->str_off);
  r.max_left = static_cast<int>(h->max_left);
  for (uint32_t c = 0; c < h->n_corr; ++c) {
    const Corr& k = r.corr[c];
    if (k.graph >= h->str_size || k.phon >= h->str_size || k.glen > h->str_size - k.graph - 1 ||
        k.plen > h->str_size - k.phon - 1 || r.str[k.graph + k.glen] != '\0' || r.str[k.phon + k.plen] != '\0' ||
        std::strlen(r.str + k.graph) != k.glen || std::strlen(r.str + k.phon) != k.plen)
      return false;
    if (c > 0 && k.glen == 0) return false;
    if (k.glen == 1 && r.str[k.graph] == ' ' && r.boundary < 0) r.boundary = static_cast<int>(c);
  }
  for (uint32_t e = 0; e < h->n_entries; ++e) {
    const Entry& x = r.entries[e];
    if (x.corr == 0 || x.corr >= h->n_corr || x.first > x.end || x.end > h->n_rules ||
        x.bucket_first > x.bucket_end || x.bucket_end > h->n_buckets)
      return false;
  }
  *out = r;
  return true;
}

namespace {

// A context of n correspondences at ctx[off...] lies in the pool and names
// correspondences only.
bool ContextSound(const Rules& r, uint32_t off, uint32_t n, uint32_t most) {
  const RulesHead* h = r.head;
  if (n > most || off > h->ctx_size || n > h->ctx_size - off) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (r.ctx[off + i] >= h->n_corr) return false;
  return true;
}

// The rules of one entry (the frame is sound): their contexts, and their
// buckets, which list every rule of the entry once, under its own key, in
// order.
bool EntrySound(const Rules& r, const Entry& x) {
  const RulesHead* h = r.head;
  for (uint32_t i = x.first; i < x.end; ++i) {
    const Rule& ru = r.rules[i];
    if (!ContextSound(r, ru.left, ru.nleft, h->max_left) || !ContextSound(r, ru.right, ru.nright, kMaxContext))
      return false;
  }
  uint64_t listed = 0;
  for (uint32_t b = x.bucket_first; b < x.bucket_end; ++b) {
    const Bucket& k = r.buckets[b];
    // The engine tests a bucket's key against the correspondences before it
    // reads its rules: an empty bucket, whose key no rule vouches for, must
    // still name a correspondence (the compiler makes none).
    if (k.count == 0 || (k.key != kNoLeft && k.key >= h->n_corr) || k.first > h->n_index ||
        k.count > h->n_index - k.first ||
        (b > x.bucket_first && k.key <= r.buckets[b - 1].key))
      return false;
    for (uint32_t j = 0; j < k.count; ++j) {
      const uint32_t i = r.index[k.first + j];
      if (i < x.first || i >= x.end || (j > 0 && i <= r.index[k.first + j - 1])) return false;
      const Rule& ru = r.rules[i];
      if ((ru.nleft ? r.ctx[ru.left + ru.nleft - 1u] : kNoLeft) != k.key) return false;
    }
    listed += k.count;
  }
  return listed == x.end - x.first;
}

}  // namespace

bool GroupReady(const Rules& r, int g) {
  if (!r.head || g < 0 || g >= kGroups) return false;
  const uint8_t state = r.checks.Get(g);
  if (state) return state == 1;
  bool sound = true;
  for (uint32_t e = r.head->group[g]; sound && e < r.head->group[g + 1]; ++e) sound = EntrySound(r, r.entries[e]);
  r.checks.Set(g, sound ? 1 : 2);
  if (!sound) {
    const char letter[2] = {static_cast<char>('A' + g - 1), '\0'};
    SycTrace(SYC_TRACE_ATTENTION, "%s (%d): rules of %s_graphemes damaged, not used\n", kSrcRules, __LINE__,
             g ? letter : "punct");
  }
  return sound;
}

int LoadRules(void*, SycStadFile* rec, void*) {
  std::string text;
  std::vector<uint8_t> block;
  return SycReadFileText(rec->name, &text) && CompileRules(text, &block) ? SycStadStoreBlock(block, rec) : 0;
}

bool RulesOfStad(const SycStadFile* rec, Rules* out) {
  *out = Rules{};
  uint32_t total = 0;
  const uint8_t* b = SycStadBlock(rec, sizeof(RulesHead), offsetof(RulesHead, total), &total);
  return b && RulesOf(b, total, out);
}

}  // namespace xsc

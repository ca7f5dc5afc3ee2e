// Syllabification of letter-to-sound output, with the phone tables (vowels
// with their weight, consonants with their class) and the legal onsets and
// codas of English, each compiled into a constant trie over the phone text.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "modules/exsc/xsc.h"

namespace xsc {

namespace {

// A trie over the characters of a space-separated phone sequence, built by
// the compiler: its nodes are a constant table in the program's read-only
// data, so nothing is built, allocated or checked when the engine starts.
// Node 0 is the root; a node's children are a sibling chain.
struct TrieNode {
  char c = 0;
  int8_t value = 0;         // 0: no key ends here
  uint16_t child = 0;       // first child, 0 for none (the root is nobody's child)
  uint16_t sibling = 0;     // next child of the same parent, 0 for none
};

struct TrieKey {
  std::string_view text;
  int value;
};

constexpr int ChildOf(const TrieNode* nodes, int n, char c) {
  for (int k = nodes[n].child; k; k = nodes[k].sibling)
    if (nodes[k].c == c) return k;
  return -1;
}

// Builds the nodes of `keys` into `nodes` (capacity `cap`); returns how many
// were used, or -1 when they do not fit.
constexpr int BuildTrie(const TrieKey* keys, size_t count, TrieNode* nodes, int cap) {
  int used = 1;
  nodes[0] = TrieNode{};
  for (size_t i = 0; i < count; ++i) {
    int n = 0;
    for (char c : keys[i].text) {
      int next = ChildOf(nodes, n, c);
      if (next < 0) {
        if (used >= cap) return -1;
        next = used++;
        nodes[next] = TrieNode{c, 0, 0, 0};
        // Appended at the end of the chain: children keep the keys' order.
        if (!nodes[n].child) {
          nodes[n].child = static_cast<uint16_t>(next);
        } else {
          int last = nodes[n].child;
          while (nodes[last].sibling) last = nodes[last].sibling;
          nodes[last].sibling = static_cast<uint16_t>(next);
        }
      }
      n = next;
    }
    nodes[n].value = static_cast<int8_t>(keys[i].value);
  }
  return used;
}

template <size_t K>
constexpr int TrieSize(const std::array<TrieKey, K>& keys) {
  std::array<TrieNode, 4096> scratch{};
  return BuildTrie(keys.data(), K, scratch.data(), static_cast<int>(scratch.size()));
}

template <size_t N>
class Trie {
 public:
  template <size_t K>
  constexpr explicit Trie(const std::array<TrieKey, K>& keys) {
    if (BuildTrie(keys.data(), K, nodes_.data(), static_cast<int>(N)) != static_cast<int>(N))
      throw "trie size";  // not a constant expression: the build fails
  }
  // The value of one phone, or 0.
  int Find(std::string_view phone) const {
    int n = 0;
    for (size_t j = 0; j < phone.size() && n >= 0; ++j) n = ChildOf(nodes_.data(), n, phone[j]);
    return n < 0 ? 0 : nodes_[static_cast<size_t>(n)].value;
  }
  // The value of tokens[0..count) joined by blanks, or 0.
  int Find(const std::string* tokens, size_t count) const {
    int n = 0;
    for (size_t i = 0; i < count && n >= 0; ++i) {
      if (i) n = ChildOf(nodes_.data(), n, ' ');
      for (size_t j = 0; j < tokens[i].size() && n >= 0; ++j) n = ChildOf(nodes_.data(), n, tokens[i][j]);
    }
    return n < 0 ? 0 : nodes_[static_cast<size_t>(n)].value;
  }

 private:
  std::array<TrieNode, N> nodes_{};
};

constexpr int kSyllabic = -1;

// The trie's 0 means "absent": vowel weights are stored plus 10.
constexpr std::array<TrieKey, 25> kVowels{{
    {"@", 11},  {"a", 12},  {"e", 12},  {"i", 12},  {"o", 12},  {"u", 12},  {"uh", 12}, {"@@", 13},
    {"aa", 13}, {"ii", 13}, {"oo", 13}, {"uu", 13}, {"ah", 13}, {"ai", 14}, {"au", 14}, {"e@", 14},
    {"ei", 14}, {"i@", 14}, {"oi", 14}, {"ou", 14}, {"u@", 14}, {"l=", 10 + kSyllabic},
    {"m=", 10 + kSyllabic}, {"n=", 10 + kSyllabic}, {"r=", 10 + kSyllabic}}};
constexpr std::array<TrieKey, 24> kConsonants{{
    {"ch", 1}, {"f", 1}, {"h", 1},  {"k", 1},  {"p", 1},  {"s", 1}, {"sh", 1}, {"t", 1}, {"th", 1},
    {"b", 2},  {"d", 2}, {"dh", 2}, {"g", 2},  {"jh", 2}, {"v", 2}, {"z", 2},  {"zh", 2}, {"m", 3},
    {"n", 3},  {"ng", 3}, {"w", 4}, {"y", 4},  {"l", 5},  {"r", 5}}};

template <size_t K>
constexpr std::array<TrieKey, K> Legal(const std::string_view (&texts)[K]) {
  std::array<TrieKey, K> keys{};
  for (size_t i = 0; i < K; ++i) keys[i] = {texts[i], 1};
  return keys;
}
constexpr std::string_view kOnsetTexts[] = {
    "s k l", "s k r", "s k w", "s k y", "s p l", "s p r", "s p y", "s t r", "s t y", "b l",  "b r",
    "b y",   "d r",   "d w",   "d y",   "f l",   "f r",   "f y",   "g l",   "g r",   "g w",  "g y",
    "h y",   "k l",   "k r",   "k w",   "k y",   "l y",   "m y",   "n y",   "p l",   "p r",  "p y",
    "s f",   "s k",   "s l",   "s m",   "s n",   "s p",   "s t",   "s w",   "s y",   "sh r", "t r",
    "t w",   "t y",   "th r",  "th w",  "th y",  "v r",   "v y",   "z y"};
constexpr std::string_view kCodaTexts[] = {
    "k s t s", "k s th s", "l f th s", "l k t s", "l p t s", "m p s t", "m p t s", "ng k t s", "r m th s",
    "d s t", "d th s", "f t s", "f th s", "k s t", "k s th", "k t s", "l b d", "l b z", "l ch t", "l d z",
    "l f s", "l f t", "l f th", "l jh d", "l k s", "l k t", "l m d", "l m z", "l n z", "l p s", "l p t",
    "l s t", "l sh t", "l t s", "l th s", "l v d", "l v z", "m f s", "m f t", "m p s", "m p t", "m th s",
    "n ch t", "n d z", "n jh d", "n s t", "n t s", "n th s", "n z d", "ng k s", "ng k t", "ng s t",
    "ng th s", "p s t", "p t s", "p th s", "r b d", "r b z", "r ch t", "r d th", "r d z", "r f s", "r f t",
    "r f th", "r g d", "r g z", "r jh d", "r k s", "r k t", "r m d", "r m f", "r m p", "r m th", "r m z",
    "r n ch", "r n d", "r n jh", "r n s", "r n t", "r n th", "r n z", "r p s", "r p t", "r p th", "r s k",
    "r s p", "r s t", "r sh t", "r t s", "r t th", "r th s", "r th t", "r v d", "r v z", "r z d", "r zh d",
    "s k s", "s k t", "s p s", "s p t", "s t s", "t s t", "t th s", "b d", "b z", "ch t", "d th", "d z",
    "dh d", "dh z", "f s", "f t", "f th", "g d", "g z", "jh d", "k s", "k t", "l b", "l ch", "l d", "l f",
    "l jh", "l k", "l m", "l n", "l p", "l s", "l sh", "l t", "l th", "l v", "l z", "m d", "m f", "m p",
    "m th", "m z", "n ch", "n d", "n jh", "n s", "n t", "n th", "n z", "ng d", "ng k", "ng th", "ng z",
    "p s", "p t", "p th", "r b", "r ch", "r d", "r f", "r g", "r jh", "r k", "r m", "r n", "r p", "r s",
    "r sh", "r t", "r th", "r v", "r z", "r zh", "s k", "s p", "s t", "sh t", "t s", "t th", "th s",
    "th t", "v d", "v z", "z d", "zh d"};
constexpr auto kOnsets = Legal(kOnsetTexts);
constexpr auto kCodas = Legal(kCodaTexts);

constexpr Trie<TrieSize(kVowels)> kVowelTrie(kVowels);
constexpr Trie<TrieSize(kConsonants)> kConsonantTrie(kConsonants);
constexpr Trie<TrieSize(kOnsets)> kOnsetTrie(kOnsets);
constexpr Trie<TrieSize(kCodas)> kCodaTrie(kCodas);

enum Kind { kVowel, kMark, kConsonant };

Kind KindOf(const std::string& t) {
  if (VowelWeight(t) != 0) return kVowel;
  if (!t.empty() && (t[0] == '*' || t[0] == '~' || t[0] == '-')) return kMark;
  return kConsonant;
}

bool IsLmn(const std::string& t) { return t == "l" || t == "m" || t == "n"; }

// An inner l, m or n (neither first nor last of the cluster), unless it is
// the second consonant after one beginning with "r" and skip_after_r is set.
bool InnerLmn(const std::vector<std::string>& c, size_t i, bool skip_after_r) {
  if (i == 0 || i + 1 >= c.size() || !IsLmn(c[i])) return false;
  return !(skip_after_r && i >= 2 && !c[i - 2].empty() && c[i - 2][0] == 'r');
}

void Emit(std::vector<std::string>* out, const std::string& t) { out->push_back(t); }

// Writes a cluster with "." before index `cut` (cut == size: after it; -1: none).
void EmitCut(std::vector<std::string>* out, const std::vector<std::string>& c, long cut) {
  for (size_t i = 0; i < c.size(); ++i) {
    if (static_cast<long>(i) == cut) Emit(out, ".");
    Emit(out, c[i]);
  }
  if (cut == static_cast<long>(c.size())) Emit(out, ".");
}

void EmitLmn(std::vector<std::string>* out, const std::vector<std::string>& c, bool before, bool skip_after_r) {
  if (before) Emit(out, ".");
  for (size_t i = 0; i < c.size(); ++i) {
    Emit(out, c[i]);
    if (InnerLmn(c, i, skip_after_r)) Emit(out, ".");
  }
}

bool HasBoundary(const std::vector<std::string>& c, bool bar) {
  for (const auto& t : c)
    if (t == "." || t == "+" || (bar && t == "|")) return true;
  return false;
}

// A cluster between two nuclei.
void Medial(std::vector<std::string>* out, const std::vector<std::string>& c) {
  const size_t n = c.size();
  if (HasBoundary(c, true)) return EmitCut(out, c, -1);
  if (n == 1 || LegalOnset(c.data(), n)) return EmitCut(out, c, 0);
  if (n == 2 && c[1] != "ng") return EmitCut(out, c, 1);
  size_t tail = 0;  // start of the longest proper tail that is a legal onset
  for (size_t s = 1; s < n && !tail; ++s)
    if (LegalOnset(c.data() + s, n - s)) tail = s;
  if (!tail && c[n - 1] != "ng") tail = n - 1;
  if (tail && (n - tail > 1 || LegalCoda(c.data(), tail))) return EmitCut(out, c, static_cast<long>(tail));
  if (LegalCoda(c.data(), n)) return EmitCut(out, c, static_cast<long>(n));
  for (size_t h = n - 1; h >= 2; --h)
    if (LegalCoda(c.data(), h)) return EmitCut(out, c, static_cast<long>(h));
  long low = -1;
  int low_class = 0;
  for (size_t i = 0; i < n; ++i) {
    const int k = ConsonantClass(c[i]);
    if (k && (low < 0 || k < low_class)) low = static_cast<long>(i), low_class = k;
  }
  if (low >= 0) return EmitCut(out, c, low);
  EmitLmn(out, c, true, true);
}

// Consonants before the first nucleus: kept, unless three or more that are
// no legal onset, which break after their inner l, m and n.
void Initial(std::vector<std::string>* out, const std::vector<std::string>& c) {
  const size_t n = c.size();
  if (n >= 3 && !HasBoundary(c, true) && !LegalOnset(c.data(), n))
    EmitLmn(out, c, false, false);
  else
    EmitCut(out, c, -1);
}

}  // namespace

int VowelWeight(std::string_view phone) {
  const int v = kVowelTrie.Find(phone);
  return v ? v - 10 : 0;
}

int ConsonantClass(std::string_view phone) { return kConsonantTrie.Find(phone); }

bool LegalOnset(const std::string* tokens, size_t n) { return n && kOnsetTrie.Find(tokens, n) != 0; }
bool LegalCoda(const std::string* tokens, size_t n) { return n && kCodaTrie.Find(tokens, n) != 0; }

std::string Syllabify(std::string_view phones) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < phones.size()) {
    while (i < phones.size() && (phones[i] == ' ' || phones[i] == '\t' || phones[i] == '\n' || phones[i] == '\r'))
      ++i;
    size_t j = i;
    while (j < phones.size() && phones[j] != ' ' && phones[j] != '\t' && phones[j] != '\n' && phones[j] != '\r')
      ++j;
    if (j > i) tokens.emplace_back(phones.substr(i, j - i));
    i = j;
  }
  std::vector<std::string> out, cluster;
  bool seen_nucleus = false;
  const std::string* prev = nullptr;  // the nucleus just before, when directly before
  for (const std::string& t : tokens) {
    const Kind k = KindOf(t);
    if (k == kConsonant) {
      cluster.push_back(t);
      prev = nullptr;
      continue;
    }
    if (!seen_nucleus) {
      Initial(&out, cluster);
    } else if (!cluster.empty()) {
      Medial(&out, cluster);
    } else if (prev && KindOf(*prev) == kVowel) {
      // A nucleus right after a vowel: "@" joins a vowel that is not an "@"
      // one; a syllabic consonant always ends its syllable.
      const bool joins = t == "@" && (*prev)[0] != '@' && VowelWeight(*prev) != -1;
      if (!joins) Emit(&out, ".");
    }
    cluster.clear();
    Emit(&out, t);
    seen_nucleus = true;
    prev = &t;
  }
  if (!seen_nucleus) {
    Initial(&out, cluster);
  } else {
    const size_t n = cluster.size();
    if (n <= 2 || HasBoundary(cluster, false) || LegalCoda(cluster.data(), n))
      EmitCut(&out, cluster, -1);
    else
      for (size_t k = 0; k < n; ++k) {
        if (InnerLmn(cluster, k, true)) Emit(&out, ".");
        Emit(&out, cluster[k]);
      }
  }
  std::string s;
  for (const auto& t : out) {
    if (!s.empty()) s.push_back(' ');
    s += t;
  }
  const char last = phones.empty() ? '\0' : phones.back();
  if (!s.empty() && (last == ' ' || last == '\t' || last == '\n' || last == '\r')) s.push_back(' ');
  return s;
}

}  // namespace xsc

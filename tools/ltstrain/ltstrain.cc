/*
 * Learns letter-to-sound rules from the CMU dictionary. ReadWords lower-cases the spellings and
 * keeps the first entry of each. Train aligns each word's letters to its phones with expectation
 * maximisation over four cut shapes, takes each word's best cut as a sequence of correspondences,
 * counts those in left contexts, and keeps weighted rules that outweigh their shorter contexts.
 * Evaluate transcribes words with the rules and scores phone edit distance and the place of the
 * primary stress. The dense Keys layout indexes the probability and count vectors that Expect and
 * Cut share.
 */
#include "ltstrain/ltstrain.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "cmudict/cmudict.h"

namespace ltstrain {

namespace {

constexpr int kLetters = 27;  // a to z and "'"

// Valid only for a to z and the apostrophe; ReadWords drops spellings with any other character.
int LetterId(char c) { return c == '\'' ? 26 : c - 'a'; }
char LetterOf(int id) { return id == 26 ? '\'' : static_cast<char>('a' + id); }

// The cuts a pair may make: letters, phones.
constexpr int kShapes[][2] = {{1, 0}, {1, 1}, {1, 2}, {2, 1}};

// Ids are given in first-seen order, and phones[id] maps an id back to its phone.
struct Inventory {
  std::vector<std::string> phones;
  std::unordered_map<std::string, int> ids;
  int Id(const std::string& p) {
    auto [it, fresh] = ids.emplace(p, static_cast<int>(phones.size()));
    if (fresh) phones.push_back(p);
    return it->second;
  }
};

// Dense pair keys: grapheme (one or two letters) x phone string (none, one, two).
struct Keys {
  int np;
  // Phone key 0 is no phone, 1 to np a single phone, then pairs. With np = 40 the pair (3, 5) is 1
  // + 40 + 3 * 40 + 5 = 166.
  int PhoneKey(const int* p, int n) const { return n == 0 ? 0 : n == 1 ? 1 + p[0] : 1 + np + p[0] * np + p[1]; }
  // Keys 0 to 26 are single letters, pairs follow from 27: "ab" is 27 + 0 * 27 + 1 = 28.
  int GraphKey(const int* l, int n) const { return n == 1 ? l[0] : kLetters + l[0] * kLetters + l[1]; }
  // Every grapheme key times every phone key: (27 + 729) * (1 + np + np * np).
  int Size() const { return (kLetters + kLetters * kLetters) * (1 + np + np * np); }
  int Key(int g, int p) const { return g * (1 + np + np * np) + p; }
};

struct Encoded {
  std::vector<int> letters, phones;
};

// Forward-backward over the cuts of one word: adds expected pair counts.
void Expect(const Encoded& w, const Keys& k, const std::vector<double>& prob, std::vector<double>* counts,
            std::vector<double>& fwd, std::vector<double>& bwd) {
  // Cell (i, j) of the (L+1) by (P+1) grid means i letters and j phones consumed. fwd and bwd are
  // passed in so their storage is reused across words.
  const int L = static_cast<int>(w.letters.size()), P = static_cast<int>(w.phones.size());
  const int W = P + 1;
  fwd.assign(static_cast<size_t>((L + 1) * W), 0.0);
  bwd.assign(static_cast<size_t>((L + 1) * W), 0.0);
  // A shape taking no phone passes a null pointer, so arcs from j == P need no phone index.
  auto key = [&](int i, int j, const int* s) {
    return k.Key(k.GraphKey(&w.letters[static_cast<size_t>(i)], s[0]),
                 k.PhoneKey(s[1] ? &w.phones[static_cast<size_t>(j)] : nullptr, s[1]));
  };
  // fwd sums the probabilities of all cut prefixes reaching each cell.
  fwd[0] = 1.0;
  for (int i = 0; i < L; ++i)
    for (int j = 0; j <= P; ++j) {
      const double f = fwd[static_cast<size_t>(i * W + j)];
      if (f == 0) continue;
      for (const auto& s : kShapes)
        if (i + s[0] <= L && j + s[1] <= P)
          fwd[static_cast<size_t>((i + s[0]) * W + j + s[1])] += f * prob[static_cast<size_t>(key(i, j, s))];
    }
  // z is the total probability of the word. It is zero when no cut fits, for instance with more
  // than twice as many phones as letters, and the word then adds no counts.
  const double z = fwd[static_cast<size_t>(L * W + P)];
  if (z <= 0) return;
  bwd[static_cast<size_t>(L * W + P)] = 1.0;
  for (int i = L - 1; i >= 0; --i)
    for (int j = P; j >= 0; --j) {
      double b = 0;
      for (const auto& s : kShapes)
        if (i + s[0] <= L && j + s[1] <= P)
          b += prob[static_cast<size_t>(key(i, j, s))] * bwd[static_cast<size_t>((i + s[0]) * W + j + s[1])];
      bwd[static_cast<size_t>(i * W + j)] = b;
    }
  // Each arc's expected count is fwd times its probability times bwd, divided by z, summed into
  // counts by key.
  for (int i = 0; i < L; ++i)
    for (int j = 0; j <= P; ++j) {
      const double f = fwd[static_cast<size_t>(i * W + j)];
      if (f == 0) continue;
      for (const auto& s : kShapes)
        if (i + s[0] <= L && j + s[1] <= P) {
          const int kk = key(i, j, s);
          (*counts)[static_cast<size_t>(kk)] +=
              f * prob[static_cast<size_t>(kk)] * bwd[static_cast<size_t>((i + s[0]) * W + j + s[1])] / z;
        }
    }
}

// The most likely cut: pairs as (letters, phones) shapes; empty when none.
std::vector<const int*> Cut(const Encoded& w, const Keys& k, const std::vector<double>& prob) {
  const int L = static_cast<int>(w.letters.size()), P = static_cast<int>(w.phones.size());
  const int W = P + 1;
  // -1 marks unreached cells. Adding 1000 per pair keeps reached scores positive, so the sentinel
  // cannot collide with a real score.
  std::vector<double> best(static_cast<size_t>((L + 1) * W), -1.0);
  std::vector<int> from(static_cast<size_t>((L + 1) * W), -1);
  best[0] = 0;
  for (int i = 0; i < L; ++i)
    for (int j = 0; j <= P; ++j) {
      const double b = best[static_cast<size_t>(i * W + j)];
      if (b < 0) continue;
      for (int s = 0; s < 4; ++s) {
        const int* sh = kShapes[s];
        if (i + sh[0] > L || j + sh[1] > P) continue;
        const double p = prob[static_cast<size_t>(
            k.Key(k.GraphKey(&w.letters[static_cast<size_t>(i)], sh[0]),
                  k.PhoneKey(sh[1] ? &w.phones[static_cast<size_t>(j)] : nullptr, sh[1])))];
        if (p <= 0) continue;
        const double v = b + 1000.0 + std::log(p);  // positive while lengths stay below 1000 pairs
        const size_t t = static_cast<size_t>((i + sh[0]) * W + j + sh[1]);
        if (v > best[t]) best[t] = v, from[t] = s;
      }
    }
  std::vector<const int*> cut;
  int i = L, j = P;
  // An unreached end cell means no cut with nonzero probability, and the empty result tells Train
  // to skip the word.
  if (from[static_cast<size_t>(i * W + j)] < 0) return cut;
  // Backtracks from the end cell through the chosen shapes, then reverses them into spelling
  // order.
  while (i > 0 || j > 0) {
    const int s = from[static_cast<size_t>(i * W + j)];
    cut.push_back(kShapes[s]);
    i -= kShapes[s][0];
    j -= kShapes[s][1];
  }
  std::reverse(cut.begin(), cut.end());
  return cut;
}

}  // namespace

bool ReadWords(const std::string& map_file, const std::string& dict_file, std::vector<Word>* words,
               std::string* error) {
  CmuPhoneMap map;
  std::vector<CmuEntry> dict;
  if (!CmuReadPhoneMap(map_file, &map, error) || !CmuReadDict(dict_file, map, &dict, error)) return false;
  // Only the first entry of each lower-cased spelling is kept. Later variants and words with other
  // characters are skipped.
  std::map<std::string, bool> seen;
  words->clear();
  for (const CmuEntry& e : dict) {
    std::string s;
    bool ok = !e.word.empty();
    for (char c : e.word) {
      const char l = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      ok = ok && ((l >= 'a' && l <= 'z') || l == '\'');
      s.push_back(l);
    }
    if (!ok || !seen.emplace(s, true).second) continue;
    Word w;
    w.spelling = s;
    w.pos = e.pos;
    for (const CmuSyllable& syl : e.syllables) {
      // One stress mark per syllable: '*' primary, '~' secondary, '.' none.
      w.stress.push_back(syl.stress == 1 ? '*' : syl.stress == 2 ? '~' : '.');
      for (const auto& p : syl.phones) w.phones.push_back(p);
    }
    words->push_back(std::move(w));
  }
  return true;
}

xsc::RuleSet Train(const std::vector<Word>& words, const Params& params, Stats* stats) {
  Inventory inv;
  std::vector<Encoded> enc(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    for (char c : words[i].spelling) enc[i].letters.push_back(LetterId(c));
    for (const auto& p : words[i].phones) enc[i].phones.push_back(inv.Id(p));
  }
  Keys k{static_cast<int>(inv.phones.size())};
  // The first pass prefers one letter to one phone; the other cuts are
  // kept for what one-to-one cannot explain.
  std::vector<double> prob(static_cast<size_t>(k.Size()), 0.0), counts, fwd, bwd;
  // Starting weights: one letter to one phone 1.0, to none 0.1, to two phones 0.01; two letters to
  // one phone 0.1, to none or two phones 0. They are not normalised until the first pass.
  for (int g = 0; g < kLetters + kLetters * kLetters; ++g) {
    const bool two = g >= kLetters;
    prob[static_cast<size_t>(k.Key(g, 0))] = two ? 0.0 : 0.1;
    for (int p = 1; p < 1 + k.np + k.np * k.np; ++p)
      prob[static_cast<size_t>(k.Key(g, p))] = p <= k.np ? (two ? 0.1 : 1.0) : (two ? 0.0 : 0.01);
  }
  for (int it = 0; it < params.iterations; ++it) {
    counts.assign(prob.size(), 0.0);
    for (const Encoded& w : enc) Expect(w, k, prob, &counts, fwd, bwd);
    double total = 0;
    for (double c : counts) total += c;
    // Counts are normalised over all keys together, giving one joint distribution of pairs.
    for (size_t i = 0; i < prob.size(); ++i) prob[i] = total > 0 ? counts[i] / total : 0;
  }

  // Units of each word: correspondence indices (1 is the boundary).
  std::map<std::pair<std::string, std::string>, uint32_t> corr_ids;
  xsc::RuleSet set;
  set.version = "ltstrain 1: learnt from the CMU pronouncing dictionary 0.4 of festlex-cmu, see COPYING.cmudict";
  // Correspondence ids are the index plus one, so the boundary " " is id 1 and corr_of's ids start
  // at 2.
  set.corr.push_back({" ", ""});
  auto corr_of = [&](const std::string& g, const std::string& p) {
    auto [it, fresh] = corr_ids.emplace(std::make_pair(g, p), static_cast<uint32_t>(set.corr.size() + 1));
    if (fresh) set.corr.push_back({g, p});
    return it->second;
  };
  std::vector<std::vector<uint32_t>> units;
  for (const Encoded& w : enc) {
    // Words with no cut are left out of the units; stats->aligned counts those kept.
    const auto cut = Cut(w, k, prob);
    if (cut.empty()) continue;
    std::vector<uint32_t> u;
    size_t i = 0, j = 0;
    for (const int* s : cut) {
      std::string g, p;
      for (int a = 0; a < s[0]; ++a) g.push_back(LetterOf(w.letters[i + static_cast<size_t>(a)]));
      for (int b = 0; b < s[1]; ++b) {
        if (b) p.push_back(' ');
        p += inv.phones[static_cast<size_t>(w.phones[j + static_cast<size_t>(b)])];
      }
      i += static_cast<size_t>(s[0]);
      j += static_cast<size_t>(s[1]);
      u.push_back(corr_of(g, p));
    }
    u.push_back(1);  // the final blank
    units.push_back(std::move(u));
  }

  // Hyphens reach the rules inside compounds the lexicon does not know: they
  // say nothing, whatever surrounds them.
  const uint32_t hyphen = corr_of("-", "");

  // Counts of (context, correspondence); contexts nearest last, the start
  // written as the boundary.
  using Ctx = std::vector<uint16_t>;
  std::map<std::pair<Ctx, uint32_t>, int> seen;
  std::map<Ctx, int> ctx_count;
  // For each position i, every context of n preceding units is counted, up to max_context and i +
  // 1. Position -1 stands for the start.
  for (const auto& u : units)
    for (size_t i = 0; i < u.size(); ++i)
      for (int n = 0; n <= params.max_context && static_cast<size_t>(n) <= i + 1; ++n) {
        Ctx c;
        for (int b = n; b > 0; --b) {
          const long at = static_cast<long>(i) - b;
          // A position before the word is written as the boundary 1. At i = 0 with n = 1 the
          // context is {1}.
          c.push_back(at < 0 ? 1 : static_cast<uint16_t>(u[static_cast<size_t>(at)]));
        }
        if (n > 0 && c[0] == 1 && static_cast<long>(i) - n != -1) continue;  // the start stands only first
        ++seen[{c, u[i]}];
        ++ctx_count[c];
      }

  // Rules by correspondence, shortest contexts first. A rule is kept only
  // when it outweighs every kept rule of a shorter context that ends its own
  // (those fit wherever it fits, and the best path takes the heavier arc).
  std::vector<std::vector<xsc::RuleSet::Item>> by_corr(set.corr.size() + 1);
  // For each (context, correspondence), the weight of the heaviest kept rule of that context or of
  // any of its tails.
  std::map<std::pair<Ctx, uint32_t>, long> best;  // heaviest kept rule of a context or its tails
  for (int len = 0; len <= params.max_context; ++len)
    for (const auto& [key, n] : seen) {
      const auto& [c, corr] = key;
      if (static_cast<int>(c.size()) != len) continue;
      long tail = -1;
      if (len > 0) {
        // The tail drops c[0], the farthest unit, since contexts are stored nearest last.
        auto it = best.find({Ctx(c.begin() + 1, c.end()), corr});
        if (it != best.end()) tail = it->second;
      }
      const double p = static_cast<double>(n) / ctx_count[c];
      const auto& g = set.corr[corr - 1].first;
      // For example, with letter_weight 10, the grapheme "ph" of two letters, log_scale 5, p = 0.5
      // and context_bonus 2 at length 1, the weight is 20 + round(5 * -0.693) + 2 = 19. The weight
      // is never below 1.
      const long w = std::max(1L, params.letter_weight * static_cast<long>(g.size()) +
                                      std::lround(params.log_scale * std::log(p)) +
                                      params.context_bonus * static_cast<long>(len));
      // A refused rule still records its tail's weight, so longer contexts that end in it compare
      // against the weight already kept.
      if (n < params.min_count[len] || w <= tail + params.min_gain) {
        if (tail >= 0) best[key] = tail;
        continue;
      }
      best[key] = w;
      by_corr[corr].push_back({corr, c, {}, static_cast<int32_t>(w)});
    }
  if (by_corr[hyphen].empty()) by_corr[hyphen].push_back({hyphen, {}, {}, params.letter_weight});
  for (uint32_t corr = 1; corr < by_corr.size(); ++corr) {
    auto& v = by_corr[corr];
    // Longest contexts come first, heaviest first among equal lengths. The item appended next,
    // with an empty context and weight 0, closes each list.
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
      if (a.left.size() != b.left.size()) return a.left.size() > b.left.size();
      return a.weight > b.weight;
    });
    v.push_back({corr, {}, {}, 0});
  }
  // Entries of a group by how often their correspondence is used.
  std::vector<int> uses(set.corr.size() + 1, 0);
  for (const auto& u : units)
    for (uint32_t c : u) ++uses[c];
  std::vector<uint32_t> order;
  for (uint32_t c = 1; c < by_corr.size(); ++c) order.push_back(c);
  // Correspondences are ordered by use, most used first. The stable sort keeps id order among
  // ties, such as the unused hyphen.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return uses[a] > uses[b]; });
  size_t n_rules = 0;
  for (uint32_t c : order) {
    const char first = set.corr[c - 1].first[0];
    // Groups are keyed by the grapheme's first letter, 1 to 26. The apostrophe, the hyphen and the
    // boundary go to group 0.
    const int g = first >= 'a' && first <= 'z' ? first - 'a' + 1 : 0;
    for (auto& item : by_corr[c]) set.groups[g].push_back(std::move(item));
    n_rules += by_corr[c].size();
  }
  if (stats) {
    stats->words = words.size();
    stats->aligned = units.size();
    stats->correspondences = set.corr.size();
    stats->rules = n_rules;
  }
  return set;
}

// Splits on spaces and drops the stress and boundary marks, leaving only phones.
std::vector<std::string> PhonesOf(const std::string& t) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < t.size()) {
    while (i < t.size() && t[i] == ' ') ++i;
    size_t j = t.find(' ', i);
    if (j == std::string::npos) j = t.size();
    if (j > i) {
      const std::string tok = t.substr(i, j - i);
      if (tok != "." && tok != "*" && tok != "~" && tok != "-" && tok != "+" && tok != "|") out.push_back(tok);
    }
    i = j;
  }
  return out;
}

namespace {

// Edit distance with two rows. ["k","ae","t"] against ["k","a","t"] gives 1.
size_t Distance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<size_t> row(b.size() + 1), next(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    next[0] = i;
    for (size_t j = 1; j <= b.size(); ++j)
      next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    row.swap(next);
  }
  return row[b.size()];
}

// The index among the vowels of the vowel that carries the primary stress:
// ours after its vowel, the reference's per syllable.
long PrimaryOfTranscription(const std::string& t) {
  // The vowel count starts at -1, so the first vowel has index 0. A '*' after a vowel takes that
  // vowel's index, and only the first '*' counts.
  long vowels = -1, primary = -1;
  size_t i = 0;
  while (i < t.size()) {
    while (i < t.size() && t[i] == ' ') ++i;
    size_t j = t.find(' ', i);
    if (j == std::string::npos) j = t.size();
    const std::string tok = t.substr(i, j - i);
    if (xsc::VowelWeight(tok) != 0) ++vowels;
    if (tok == "*" && primary < 0) primary = vowels;
    i = j;
  }
  return primary;
}

}  // namespace

Score Evaluate(const xsc::Rules& rules, const std::vector<Word>& words, const xsc::StressTable* stress,
               const std::string& tag) {
  Score s;
  for (const Word& w : words) {
    const std::string t = xsc::RulesTranscription(rules, stress, w.spelling, "", tag, 0);
    const auto got = PhonesOf(t);
    const size_t d = Distance(got, w.phones);
    ++s.words;
    s.ref_phones += w.phones.size();
    s.phone_errors += d;
    // Stress is scored only for words whose phones are all right, so stress_right never exceeds
    // phones_right.
    if (d != 0) continue;
    ++s.phones_right;
    // The reference has one vowel a syllable: its primary is the index of
    // the first '*' syllable.
    const long ref = static_cast<long>(w.stress.find('*'));
    if (ref == PrimaryOfTranscription(t)) ++s.stress_right;
  }
  return s;
}

}  // namespace ltstrain

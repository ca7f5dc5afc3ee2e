#include "lexbuild.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "ling/lexicon.h"
#include "ling/lexicon_symbols.h"

namespace {

// Penn tags of each CMU part of speech, the most specific first: a tag two
// parts of speech share goes to the first.
struct Category {
  const char* pos[3];
  std::vector<std::string> tags;
};
const Category kCategories[] = {
    {{"v_p"}, {"VBD", "VBN"}},
    {{"dt"}, {"DT"}},
    {{"j"}, {"JJ", "JJR", "JJS"}},
    {{"n"}, {"NN", "NNS", "NNP", "NNPS"}},
    {{"v", "vl", "y"}, {"VB", "VBD", "VBG", "VBN", "VBP", "VBZ"}},
};

// The category of a CMU part of speech, or null ("nil" and the others).
const Category* CategoryOf(const std::string& pos) {
  for (const Category& c : kCategories)
    for (const char* p : c.pos)
      if (p && pos == p) return &c;
  return nullptr;
}

bool Has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

void AddNew(std::vector<std::string>* v, const std::string& s) {
  if (!Has(*v, s)) v->push_back(s);
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The word list's tags that the lexicon can write, most likely first: the
// likelihood of a tag for the word is P(word | tag) times the tag's count,
// and a tag's count is 1 / P(w | tag) of its rarest word (a word seen once).
// The tagger looks words up in lower case, where a proper-noun reading
// (Park, House, May) shows only by the capital: NNP and NNPS are kept only
// for words the list knows as proper nouns alone.

bool IsProperNoun(const std::pair<double, std::string>& t) {
  return t.second == "NNP" || t.second == "NNPS";
}

class TagRanker {
 public:
  explicit TagRanker(const std::vector<PoslexEntry>& poslex) {
    for (const PoslexEntry& e : poslex)
      for (const PoslexTag& t : e.tags) {
        auto [it, added] = rarest_.emplace(t.tag, t.log_prob);
        if (!added) it->second = std::min(it->second, t.log_prob);
      }
  }
  std::vector<std::string> Rank(const PoslexEntry& e) const {
    std::vector<std::pair<double, std::string>> scored;
    for (const PoslexTag& t : e.tags) {
      std::string tag = t.tag;
      for (char& c : tag) c = char(std::toupper(static_cast<unsigned char>(c)));
      const int code = LexiconSymbolCode(tag);
      if (code == 0 || !LexiconSymbolIsUpper(code) || tag == "R") continue;
      scored.emplace_back(t.log_prob - rarest_.at(t.tag), tag);
    }
    if (!std::all_of(scored.begin(), scored.end(), IsProperNoun)) std::erase_if(scored, IsProperNoun);
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> tags;
    for (const auto& s : scored) AddNew(&tags, s.second);
    return tags;
  }

 private:
  std::map<std::string, double> rarest_;
};

// One pronunciation of a word and the CMU parts of speech that have it.
struct Group {
  std::string pron;
  std::vector<std::string> poses;
  std::vector<std::string> tags;
  int best = INT_MAX;  // rank of its likeliest word-list tag
};

// The tags of a word with one pronunciation that the word list lacks.
std::vector<std::string> TagsOfForm(const SuffixTable& suffixes, const std::string& word,
                                    const std::vector<std::string>& poses) {
  std::vector<std::string> form = GuessTags(suffixes, word);
  for (const std::string& pos : poses) {
    const Category* c = CategoryOf(pos);
    if (!c) continue;
    std::vector<std::string> tags;
    for (const std::string& t : form)
      if (Has(c->tags, t)) tags.push_back(t);
    if (tags.empty()) tags.push_back(c->tags[0]);
    return tags;
  }
  return form;
}

// The group that takes a tag of the word list: the group of the most
// specific part of speech the tag belongs to; a tag of no part of speech the
// word has (JJ or RB of a noun-verb pair, LS of "a") goes to the noun's
// pronunciation, else the adjective's, else the first.
Group* GroupFor(std::vector<Group>& groups, const std::string& tag) {
  for (const Category& c : kCategories) {
    if (!Has(c.tags, tag)) continue;
    for (Group& g : groups)
      for (const std::string& pos : g.poses)
        if (CategoryOf(pos) == &c) return &g;
  }
  for (const char* fallback : {"n", "j"})
    for (Group& g : groups)
      if (Has(g.poses, fallback)) return &g;
  return &groups[0];
}

// The readings of a homograph: readings come in the order of their likeliest
// tag, and a first reading of tags alone gives all the word's tags in order
// when the readings do not. A pronunciation without tags is kept when
// keep_untagged.
std::vector<LexiconReading> Ordered(std::vector<Group> groups, std::vector<std::string> wanted,
                                    bool keep_untagged) {
  std::stable_sort(groups.begin(), groups.end(),
                   [](const Group& a, const Group& b) { return a.best < b.best; });
  std::vector<std::string> given;
  for (const Group& g : groups)
    for (const std::string& t : g.tags) AddNew(&given, t);
  std::vector<LexiconReading> readings;
  if (given != wanted) readings.push_back({wanted, {}});
  for (const Group& g : groups)
    if (keep_untagged || !g.tags.empty()) readings.push_back({g.tags, {g.pron}});
  return readings;
}

// The readings of a homograph the word list knows: each of its tags goes to
// the pronunciation of its part of speech. A pronunciation that none of the
// tags fits (the newspaper's list has "object" as a verb only) would be out
// of the tagger's reach: it takes the first tag of its part of speech (NN,
// VB, JJ, VBD or DT), last in the list; one of no part of speech is left out.
std::vector<LexiconReading> ListedReadings(std::vector<Group> groups, std::vector<std::string> ranked,
                                           size_t* added, size_t* untagged) {
  // A record holds the pronunciations of at most LEXICON_TRIPLES tags.
  if (ranked.size() + groups.size() > size_t(LEXICON_TRIPLES))
    ranked.resize(LEXICON_TRIPLES - groups.size());
  for (size_t r = 0; r < ranked.size(); ++r) {
    Group* g = GroupFor(groups, ranked[r]);
    g->tags.push_back(ranked[r]);
    g->best = std::min(g->best, int(r));
  }
  for (Group& g : groups) {
    if (!g.tags.empty()) continue;
    const Category* c = nullptr;
    for (const std::string& pos : g.poses) c = c ? c : CategoryOf(pos);
    if (!c || Has(ranked, c->tags[0])) {
      ++*untagged;
      continue;
    }
    ++*added;
    g.best = int(ranked.size());
    g.tags.push_back(c->tags[0]);
    ranked.push_back(c->tags[0]);
  }
  return Ordered(std::move(groups), std::move(ranked), false);
}

// The readings of a homograph the word list lacks: each pronunciation takes
// every tag of its parts of speech.
std::vector<LexiconReading> GuessedReadings(std::vector<Group> groups) {
  for (const Category& c : kCategories)
    for (Group& g : groups)
      for (const std::string& pos : g.poses)
        if (CategoryOf(pos) == &c)
          for (const std::string& t : c.tags) {
            bool taken = false;
            for (const Group& o : groups) taken = taken || Has(o.tags, t);
            if (!taken) g.tags.push_back(t);
          }
  std::vector<std::string> wanted;
  for (size_t i = 0; i < groups.size(); ++i) {
    groups[i].best = int(i);
    for (const std::string& t : groups[i].tags) AddNew(&wanted, t);
  }
  if (wanted.size() > size_t(LEXICON_TRIPLES)) {
    wanted.resize(LEXICON_TRIPLES);
    for (Group& g : groups)
      std::erase_if(g.tags, [&](const std::string& t) { return !Has(wanted, t); });
  }
  return Ordered(std::move(groups), std::move(wanted), true);
}

}  // namespace

bool ParseSuffixes(std::string_view text, const std::string& name, SuffixTable* table,
                   std::string* error) {
  table->rules.clear();
  std::istringstream in{std::string(text)};
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    line = line.substr(0, line.find("//"));
    std::istringstream words(line);
    SuffixRule r;
    if (!(words >> r.ending)) continue;
    for (std::string t; words >> t;) {
      const int code = LexiconSymbolCode(t);
      if (code == 0 || !LexiconSymbolIsUpper(code)) {
        *error = name + ":" + std::to_string(number) + ": \"" + t + "\" is not a lexicon tag";
        return false;
      }
      r.tags.push_back(t);
    }
    if (r.tags.empty()) {
      *error = name + ":" + std::to_string(number) + ": an ending without tags";
      return false;
    }
    table->rules.push_back(std::move(r));
  }
  return true;
}

namespace {

bool ReadText(const std::string& path, std::string* text, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot be opened";
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

}  // namespace

bool ReadSuffixes(const std::string& path, SuffixTable* table, std::string* error) {
  std::string text;
  return ReadText(path, &text, error) && ParseSuffixes(text, path, table, error);
}

bool ParseWordTags(std::string_view text, const std::string& name, WordTags* table,
                   std::string* error) {
  SuffixTable rows;
  if (!ParseSuffixes(text, name, &rows, error)) return false;
  table->words.clear();
  for (SuffixRule& r : rows.rules)
    if (!table->words.emplace(r.ending, std::move(r.tags)).second) {
      *error = name + ": \"" + r.ending + "\" is given twice";
      return false;
    }
  return true;
}

bool ReadWordTags(const std::string& path, WordTags* table, std::string* error) {
  std::string text;
  return ReadText(path, &text, error) && ParseWordTags(text, path, table, error);
}

std::vector<std::string> GuessTags(const SuffixTable& table, std::string_view word) {
  const SuffixRule* best = nullptr;
  for (const SuffixRule& r : table.rules) {
    const bool fits = r.ending == "-" ? !best : word.size() > r.ending.size() && word.ends_with(r.ending);
    if (fits && (!best || best->ending == "-" || r.ending.size() > best->ending.size())) best = &r;
  }
  return best ? best->tags : std::vector<std::string>{};
}

std::vector<LexiconSource> Compose(const std::vector<CmuEntry>& cmu,
                                   const std::vector<PoslexEntry>& poslex,
                                   const SuffixTable& suffixes, const WordTags& fixed,
                                   BuildStats* stats) {
  *stats = BuildStats{};
  std::map<std::string, std::vector<const CmuEntry*>> pronounced;
  for (const CmuEntry& e : cmu) pronounced[Lower(e.word)].push_back(&e);
  std::map<std::string, const PoslexEntry*> tagged;
  for (const PoslexEntry& e : poslex) tagged.emplace(e.word, &e);
  std::map<std::string, int> words;
  for (const auto& w : pronounced) words[w.first] |= 1;
  for (const auto& w : tagged) words[w.first] |= 2;
  for (const auto& w : fixed.words) words[w.first] |= 4;
  const TagRanker ranker(poslex);

  std::vector<LexiconSource> out;
  for (const auto& [word, from] : words) {
    const std::vector<std::string> ranked = from & 4   ? fixed.words.at(word)
                                            : from & 2 ? ranker.Rank(*tagged.at(word))
                                                       : std::vector<std::string>{};
    std::vector<Group> groups;
    std::vector<std::string> seen;
    if (from & 1)
      for (const CmuEntry* e : pronounced.at(word)) {
        if (Has(seen, e->pos)) {
          ++stats->variants_dropped;
          continue;
        }
        seen.push_back(e->pos);
        const std::string pron = CmuPronunciation(*e);
        auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.pron == pron; });
        if (g == groups.end()) groups.push_back({pron, {e->pos}, {}});
        else g->poses.push_back(e->pos);
      }
    LexiconSource s{word, {}};
    if (groups.size() > 1) {
      ++stats->homographs;
      s.readings = ranked.empty() ? GuessedReadings(groups)
                                  : ListedReadings(groups, ranked, &stats->tags_added, &stats->prons_untagged);
    } else {
      LexiconReading r;
      if (!groups.empty()) r.prons.push_back(groups[0].pron);
      r.tags = !ranked.empty() || groups.empty() ? ranked : TagsOfForm(suffixes, word, groups[0].poses);
      if (r.tags.empty() && r.prons.empty()) {
        ++stats->no_data;
        continue;
      }
      s.readings.push_back(std::move(r));
    }
    (groups.empty() ? stats->tags_only : stats->from_cmu)++;
    stats->fixed += (from & 4) != 0;
    out.push_back(std::move(s));
  }
  stats->words = out.size();
  return out;
}

std::string ExpectedTags(const LexiconSource& s) {
  std::vector<std::string> tags;
  for (const LexiconReading& r : s.readings)
    for (const std::string& t : r.tags) AddNew(&tags, t);
  std::string joined;
  for (const std::string& t : tags) joined += (joined.empty() ? "" : "/") + t;
  return joined;
}

std::string ExpectedPron(const LexiconSource& s, const std::string& tag, int accent) {
  auto of = [&](const LexiconReading& r) {
    return r.prons.size() > 1 && accent == LEXICON_ACCENT_US ? r.prons[1] : r.prons[0];
  };
  if (!tag.empty())
    for (const LexiconReading& r : s.readings)
      if (!r.prons.empty() && Has(r.tags, tag)) return of(r);
  for (const LexiconReading& r : s.readings)
    if (!r.prons.empty()) return r.prons[0];
  return "";
}

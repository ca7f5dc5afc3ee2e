// Test support for the tagger: a small word list behind the lexicon's
// lookup signature, the shipped rule tables, and sentences built from words.
#pragma once

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ling/lexicon.h"
#include "ling/lexicon_load.h"
#include "modules/etag/etag_rules.h"
#include "modules/etag/etag_tagger.h"

struct EtagWordList {
  std::map<std::string, std::string> words;

  static bool Lookup(void* ctx, const char* word, std::string* tags) {
    auto* self = static_cast<EtagWordList*>(ctx);
    auto it = self->words.find(word);
    if (it == self->words.end()) return false;
    *tags = it->second;
    return true;
  }
  EtagLexicon Lexicon() { return EtagLexicon{&EtagWordList::Lookup, this}; }
};

inline EtagRules EtagShippedRules() {
  const std::string dir = std::string(TALIVO_SOURCE_DIR) + "/data/";
  EtagRules r;
  std::string error;
  if (!EtagReadRules((dir + "etag_suffixes.txt").c_str(), (dir + "etag_lexical.txt").c_str(),
                     (dir + "etag_contextual.txt").c_str(), &r, &error))
    throw std::runtime_error(error);
  return r;
}

// Splits a sentence at blanks; a token made only of punctuation marks is a
// punctuation token, anything else a word.
inline EtagSentence EtagSentenceOf(const std::string& text, const EtagLexicon& lexicon) {
  EtagSentence s;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string t = text.substr(at, end - at);
    at = end + 1;
    if (t.empty()) continue;
    bool punct = t.find_first_not_of(".,;:!?()[]{}\"'`-~") == std::string::npos;
    EtagToken token;
    (punct ? token.punct : token.word) = t.c_str();
    EtagCollect(token, lexicon, EtagOptions{}, &s);
  }
  return s;
}

// The tokens' lists (or tags) joined with blanks.
inline std::string EtagLists(const EtagSentence& s) {
  std::string out;
  for (const std::string& t : s.tags) out += (out.empty() ? "" : " ") + t;
  return out;
}

// Festival's tagged word list (festlex-poslex) as a word list: each word's
// Penn tags, most frequent first. The file gives log P(word | tag); the
// smallest of them for a tag is that of a word seen once, so subtracting it
// gives log count(word, tag), by which the tags are ordered.
inline EtagWordList PoslexWords() {
  struct Entry {
    std::string word;
    std::vector<std::pair<double, std::string>> tags;  // (log P(word | tag), TAG)
  };
  std::vector<Entry> entries;
  std::map<std::string, double> least;
  std::ifstream in("/usr/share/festival/dicts/wsj.wp39.poslexR");
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 4 || line[0] != '(' || line[1] != '"') continue;
    size_t end = line.find('"', 2);
    size_t at = end == std::string::npos ? end : line.find("((", end);
    if (at == std::string::npos) continue;
    Entry e{line.substr(2, end - 2), {}};
    for (++at; at < line.size() && line[at] == '('; at = line.find(')', at) + 2) {
      std::istringstream pair(line.substr(at + 1, line.find(')', at) - at - 1));
      std::string tag;
      double logp = 0;
      pair >> tag >> logp;
      std::transform(tag.begin(), tag.end(), tag.begin(), ::toupper);
      if (tag == "OF") tag = "IN";
      if (tag.empty() || tag == "PUNC" || tag.find_first_of("0123456789") != std::string::npos)
        continue;
      e.tags.emplace_back(logp, tag);
      auto [it, fresh] = least.emplace(tag, logp);
      if (!fresh) it->second = std::min(it->second, logp);
    }
    entries.push_back(std::move(e));
  }
  EtagWordList words;
  for (Entry& e : entries) {
    for (auto& [logp, tag] : e.tags) logp = least[tag] - logp;  // minus log count
    std::stable_sort(e.tags.begin(), e.tags.end());
    std::string list;
    for (auto& [p, tag] : e.tags) list += (list.empty() ? "" : "/") + tag;
    if (!list.empty()) words.words[e.word] = list;
  }
  return words;
}

struct EtagTagged {
  std::string text;               // the tokens joined with blanks
  std::vector<std::string> tags;  // the hand tags
};

// The hand-tagged sentences of tests/etag/tagged.txt.
inline std::vector<EtagTagged> EtagTaggedSet() {
  std::ifstream in(std::string(TALIVO_SOURCE_DIR) + "/tests/etag/tagged.txt");
  std::vector<EtagTagged> set;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.starts_with("//")) continue;
    EtagTagged t;
    std::istringstream tokens(line);
    std::string token;
    while (tokens >> token) {
      size_t slash = token.rfind('/');
      t.text += (t.text.empty() ? "" : " ") + token.substr(0, slash);
      t.tags.push_back(token.substr(slash + 1));
    }
    set.push_back(std::move(t));
  }
  return set;
}


// The English lexicon that the build makes (build data directory), held in
// memory, behind the tagger's lookup.
struct EtagBuiltLexicon {
  LexiconMemory memory;
  LexiconRecord* record = LexiconNewRecord();
  bool ok = false;

  explicit EtagBuiltLexicon(const std::string& dir) {
    auto read = [&](const char* name) {
      std::ifstream in(dir + "/" + name, std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      return s.str();
    };
    std::string why;
    ok = LexiconMemoryBuild(read("lexicon.all"), read("totals.all"), read("adr_fin_groupe.all"),
                            read("offset_fin_grp.all"), &memory, &why);
  }
  ~EtagBuiltLexicon() { LexiconFreeRecord(record); }
  EtagBuiltLexicon(const EtagBuiltLexicon&) = delete;
  EtagBuiltLexicon& operator=(const EtagBuiltLexicon&) = delete;

  static bool Lookup(void* ctx, const char* word, std::string* tags) {
    auto* self = static_cast<EtagBuiltLexicon*>(ctx);
    if (!LexiconMemoryLookup(self->memory, word, self->record)) return false;
    const char* t = LexiconTags(self->record);
    *tags = t ? t : "";
    return true;
  }
  EtagLexicon Lexicon() { return EtagLexicon{&EtagBuiltLexicon::Lookup, this}; }
};

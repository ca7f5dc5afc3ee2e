// Test support for the tagger: a small word list behind the lexicon's
// lookup signature, the shipped rule tables, and sentences built from words.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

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

// Part-of-speech tagging of one stretch of tokens (a sentence, or what the
// stock holds). Every token starts with a list of candidate tags, most likely
// first ("NN/VB"): punctuation and symbols get fixed lists, known words take
// theirs from the lexicon, unknown words are guessed from their form and
// adjusted by the lexical rules; the contextual rules then reorder the lists
// by the neighbouring words and tags, and each token keeps its first tag.
#pragma once

#include <string>
#include <vector>

#include "modules/etag/etag_compiled.h"

// The tagger's view of the lexicon: looks a lower-cased word up and, when it
// is known, gives its "/"-separated tag list.
struct EtagLexicon {
  bool (*lookup)(void* ctx, const char* word, std::string* tags) = nullptr;
  void* ctx = nullptr;
};

// Token kinds while tagging.
constexpr char ETAG_UNKNOWN = 'y';  // a word still to be tagged
constexpr char ETAG_PUNCT = 'p';    // a punctuation token still to be tagged
constexpr char ETAG_SETTLED = 'n';  // a list settled by an earlier step

// The three parallel arrays of one tagging: each token's text (the word or
// the punctuation), its tag list and its kind.
struct EtagSentence {
  std::vector<std::string> text;
  std::vector<std::string> tags;
  std::string kind;

  size_t size() const { return text.size(); }
};

// What one stocked token brings (null where the token has no such value).
struct EtagToken {
  const char* word = nullptr;
  const char* punct = nullptr;
  const char* tag = nullptr;      // fixed by an exception item
  const char* comment = nullptr;  // the token's class, e.g. "_GARBAGE_"
};

struct EtagOptions {
  bool check = false;    // compare exception tags with the lexicon's
  bool verbose = false;  // trace the lexical rules that fire and every choice
};

// Adds a token that has a word or a punctuation value (else nothing; false).
bool EtagCollect(const EtagToken& token, const EtagLexicon& lexicon, const EtagOptions& options,
                 EtagSentence* s);

// Tags the collected tokens: afterwards s->tags holds one tag per token.
void EtagTag(const EtagTables& rules, const EtagLexicon& lexicon, const EtagOptions& options,
             EtagSentence* s);

// The steps of EtagTag, in their order (exposed for the tests).
void EtagFixPunctuation(EtagSentence* s);
void EtagLookUp(const EtagLexicon& lexicon, EtagSentence* s);
void EtagGuess(const EtagTables& rules, EtagSentence* s);
void EtagApplyLexical(const EtagTables& rules, const EtagLexicon& lexicon,
                      const EtagOptions& options, EtagSentence* s);
void EtagApplyContextual(const EtagTables& rules, EtagSentence* s);
void EtagChoose(const EtagOptions& options, EtagSentence* s);

// The guess for one unknown word by its form alone. inside: the word is
// neither the first token nor after a sentence end, so that an initial
// capital makes it a proper noun.
std::string EtagGuessList(const EtagTables& rules, const std::string& word, bool inside);

// The lexicon builder: the English lexicon composed from the CMU
// pronouncing dictionary (pronunciations, and the coarse part of speech
// that tells homographs apart) and the Wall Street Journal tagged word list
// (tags and their likelihoods).
//
// A word gets its tags from the word list, most likely first, unless a list
// of words with their tags set by hand (data/lexicon_tags.txt: closed-class
// words the word list tags coarsely, such as the possessive determiners it
// tags "prp", and words it lacks) gives them; a word neither lists gets them
// from its CMU part of speech and its ending (data/lexicon_suffixes.txt). A
// word with one pronunciation has one reading. A homograph has one reading
// per pronunciation: each tag goes to the pronunciation of its CMU part of
// speech (n: NN NNS NNP NNPS; v: VB VBD VBG VBN VBP VBZ; j: JJ JJR JJS; v_p,
// the past form: VBD VBN; dt: DT), the most specific one first, and a tag of
// none of the word's parts of speech to the noun's pronunciation (else the
// adjective's, else the first); a pronunciation no tag goes to takes the
// first tag of its part of speech, last (or is left out without one).
// A homograph that neither list knows gives each pronunciation every tag of
// its parts of speech. Readings come in the order of their likeliest tag,
// and a first reading of tags alone gives all the word's tags in order when
// the readings do not. Of variants with the same part of speech the first
// is kept (the dictionary is American; the lexicon's second accent is left
// for a British source).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cmudict/cmudict.h"
#include "ling/lexicon_write.h"
#include "poslex.h"

// Tag guesses by ending.
struct SuffixRule {
  std::string ending;  // "-" for the default
  std::vector<std::string> tags;
};
struct SuffixTable {
  std::vector<SuffixRule> rules;
};
bool ReadSuffixes(const std::string& path, SuffixTable* table, std::string* error);
bool ParseSuffixes(std::string_view text, const std::string& name, SuffixTable* table,
                   std::string* error);
// The tags of the longest listed ending of the word, else the default's.
std::vector<std::string> GuessTags(const SuffixTable& table, std::string_view word);

// Words whose tags are set by hand: each word with its tags, most likely
// first ("WORD TAG..." lines, "//" comments).
struct WordTags {
  std::map<std::string, std::vector<std::string>> words;
};
bool ReadWordTags(const std::string& path, WordTags* table, std::string* error);
bool ParseWordTags(std::string_view text, const std::string& name, WordTags* table,
                   std::string* error);

struct BuildStats {
  size_t words = 0;             // entries composed
  size_t from_cmu = 0;          // words with a pronunciation
  size_t tags_only = 0;         // words of the word list alone
  size_t homographs = 0;        // words with several readings
  size_t variants_dropped = 0;  // CMU variants of an already seen part of speech
  size_t no_data = 0;           // word-list words with no usable tag and no pronunciation
  size_t fixed = 0;             // words with tags set by hand
  size_t tags_added = 0;        // tags given to homograph pronunciations the word list misses
  size_t prons_untagged = 0;    // homograph pronunciations left without a tag
};

// The entries, sorted by word.
std::vector<LexiconSource> Compose(const std::vector<CmuEntry>& cmu,
                                   const std::vector<PoslexEntry>& poslex,
                                   const SuffixTable& suffixes, const WordTags& fixed,
                                   BuildStats* stats);

// What a lookup of the entry must give: its tags ("/"-separated, in order),
// and the pronunciation for a tag ("" for none given) and an accent.
std::string ExpectedTags(const LexiconSource& s);
std::string ExpectedPron(const LexiconSource& s, const std::string& tag, int accent);

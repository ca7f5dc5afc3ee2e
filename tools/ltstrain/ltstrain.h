// Training letter-to-sound rules (trans_rules) from spelled words and their
// phones, and measuring them through the transcriber's own engine.
//
// 1. Alignment: expectation-maximisation over the pairs a word's letters and
//    phones can be cut into (one letter with no, one or two phones; two
//    letters with one phone), then each word's most likely cut.
// 2. Correspondences: every pair the cuts use (grapheme, phoneme string), and
//    the word boundary (a blank that says nothing).
// 3. Rules: a correspondence after the correspondences before it in the
//    word (up to three, the word's start included) is scored by how likely
//    it is after them; contexts seen often enough become rules with that
//    score as weight (longest first), and each correspondence ends with a
//    weight-0 rule without context, the fallback that the best path takes
//    only when no scored rule fits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modules/exsc/xsc.h"

namespace ltstrain {

struct Word {
  std::string spelling;             // lower case letters and "'"
  std::vector<std::string> phones;  // the transcriber's phones, no marks
  std::string stress;               // per syllable: '*' primary, '~' secondary, '.' none
  std::string pos;                  // the dictionary's part of speech
};

struct Params {
  int iterations = 6;       // alignment passes
  int max_context = 3;      // correspondences before
  int min_count[4] = {1, 2, 2, 3};  // observations a context of each length needs
  int letter_weight = 1000;  // per letter of the grapheme (every path covers all letters)
  int log_scale = 100;       // per unit of natural log probability
  int context_bonus = 150;   // per correspondence of context
  int min_gain = 0;          // weight a rule must add to the rules of its context's tails
};

struct Stats {
  size_t words = 0, aligned = 0, correspondences = 0, rules = 0;
};

// Reads the CMU dictionary through the phone mapping: one entry per word
// (the first), words of letters and "'" only.
bool ReadWords(const std::string& map_file, const std::string& dict_file, std::vector<Word>* words,
               std::string* error);

xsc::RuleSet Train(const std::vector<Word>& words, const Params& params, Stats* stats);

struct Score {
  size_t words = 0, phones_right = 0, stress_right = 0;
  size_t ref_phones = 0, phone_errors = 0;
};
// Transcribes each word with the rules alone and compares phones (marks
// ignored) and primary stress with the reference.
// With a stress table, every word is stressed as if tagged `tag`.
Score Evaluate(const xsc::Rules& rules, const std::vector<Word>& words, const xsc::StressTable* stress = nullptr,
               const std::string& tag = "");

// The phones of a transcription without its marks.
std::vector<std::string> PhonesOf(const std::string& transcription);

}  // namespace ltstrain

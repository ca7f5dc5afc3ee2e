// The transcriber's stress table, counted from the lexicon's entries: for
// each tag and each (syllable count, weight pattern) of its pronunciations,
// the stress pattern they carry most often.
#pragma once

#include <string>
#include <vector>

#include "ling/lexicon_write.h"

namespace ltstrain {

// The table's text: a comment, then "TAG SYLLABLES WEIGHTS STRESSES" rows
// sorted by tag, syllable count and weights. Rows seen fewer than min_count
// times are left to the default rule.
std::string StressTableText(const std::vector<LexiconSource>& entries, int min_count);

}  // namespace ltstrain

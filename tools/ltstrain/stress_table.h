// The transcriber's stress table, counted from the lexicon's entries: for
// each tag and each (syllable count, weight pattern) of its pronunciations,
// the stress pattern they carry most often.
#pragma once

#include <string>
#include <vector>

#include "ling/lexicon_write.h"

namespace ltstrain {

// The table's text: a comment, then "TAG SYLLABLES WEIGHTS STRESSES" rows
// sorted by tag, syllable count and weights, for every tag of the lexicon's
// alphabet. Rows seen fewer than min_count times are left to the default
// rule; a tag left without rows takes those of a related tag (named in the
// comment).
std::string StressTableText(const std::vector<LexiconSource>& entries, int min_count);

}  // namespace ltstrain

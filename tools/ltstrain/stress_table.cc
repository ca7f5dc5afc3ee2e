#include "ltstrain/stress_table.h"

#include <map>
#include <sstream>
#include <tuple>

#include "modules/exsc/xsc.h"

namespace ltstrain {

namespace {

// One character per syllable: "*", "~" or ".".
std::string StressPattern(const std::string& pron) {
  std::string out = ".";
  std::istringstream s(pron);
  for (std::string t; s >> t;) {
    if (t == "." || t == "+" || t == "|") out.push_back('.');
    else if ((t == "*" || t == "~") && out.back() != '*') out.back() = t[0];
  }
  return out;
}

}  // namespace

std::string StressTableText(const std::vector<LexiconSource>& entries, int min_count) {
  // (tag, syllables, weights) -> stress pattern -> count
  std::map<std::tuple<std::string, size_t, std::string>, std::map<std::string, int>> rows;
  for (const LexiconSource& e : entries)
    for (const LexiconReading& r : e.readings) {
      if (r.prons.empty()) continue;
      const std::string weights = xsc::Weights(r.prons[0]);
      const std::string stress = StressPattern(r.prons[0]);
      if (weights.size() != stress.size() || weights.size() >= sizeof(xsc::StressRow::weights)) continue;
      for (const std::string& tag : r.tags) ++rows[{tag, weights.size(), weights}][stress];
    }
  std::string out =
      "// Stress table of the transcriber's letter-to-sound rules: for a tag and a\n"
      "// word's syllables weighed H (long vowel, diphthong, or a vowel and a\n"
      "// consonant), L (short vowel) or @ (reduced), the stress pattern (\"*\"\n"
      "// primary, \"~\" secondary, \".\" none) that the English lexicon's entries of\n"
      "// that tag and weight pattern carry most often. Counted by tools/ltstrain\n"
      "// (-S) from the lexicon that tools/lexbuild composes from the CMU\n"
      "// pronouncing dictionary 0.4 (festlex-cmu, see COPYING.cmudict) and the\n"
      "// tagged WSJ word list (festlex-poslex, see COPYING.poslex); rows seen\n"
      "// fewer than " + std::to_string(min_count) + " times are left to the default rule.\n"
      "//\n"
      "// TAG  SYLLABLES  WEIGHTS  STRESSES\n";
  for (const auto& [key, patterns] : rows) {
    int total = 0, best = 0;
    std::string pick;
    for (const auto& [p, n] : patterns) {
      total += n;
      if (n > best) best = n, pick = p;
    }
    if (total < min_count) continue;
    out += std::get<0>(key) + " " + std::to_string(std::get<1>(key)) + " " + std::get<2>(key) + " " + pick + "\n";
  }
  return out;
}

}  // namespace ltstrain

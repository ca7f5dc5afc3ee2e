#include "ltstrain/stress_table.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <tuple>

#include "ling/lexicon_symbols.h"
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

// The tag whose rows a tag without rows of its own takes: a contracted tag
// that of its word ("NN|POS" from "NN", "VBP|RB|VB" from "VBP|RB"); a
// comparative or superlative its adjective or adverb, a verb form the base
// form, a possessive its pronoun; the other tags NN's.
std::string RelatedTag(const std::string& tag) {
  if (size_t bar = tag.rfind('|'); bar != std::string::npos) return tag.substr(0, bar);
  static const std::map<std::string, std::string> related = {
      {"JJR", "JJ"},  {"JJS", "JJ"},  {"RBR", "RB"}, {"RBS", "RB"},  {"NNPS", "NNP"},
      {"VBD", "VB"},  {"VBG", "VB"},  {"VBN", "VB"}, {"VBP", "VB"},  {"VBZ", "VB"},
      {"MD", "VB"},   {"PRP$", "PRP"}, {"WP$", "WP"}, {"WDT", "DT"},  {"PDT", "DT"},
      {"WRB", "RB"},  {"RP", "RB"},   {"EX", "RB"},  {"TO", "IN"},
  };
  auto it = related.find(tag);
  return it != related.end() ? it->second : tag == "NN" ? "" : "NN";
}

// The upper-case symbols of the lexicon's alphabet, sorted: its 85 tags and
// the mark "R", which a lexicon tag list never holds and which takes NN's
// rows.
std::vector<std::string> AllTags() {
  std::vector<std::string> tags;
  for (int code = 1; code < LEXICON_SYMBOL_COUNT; ++code)
    if (LexiconSymbolIsUpper(code)) tags.emplace_back(LexiconSymbolText(code));
  std::sort(tags.begin(), tags.end());
  return tags;
}

}  // namespace

std::string StressTableText(const std::vector<LexiconSource>& entries, int min_count) {
  // (tag, syllables, weights) -> stress pattern -> count
  std::map<std::tuple<std::string, size_t, std::string>, std::map<std::string, int>> counts;
  for (const LexiconSource& e : entries)
    for (const LexiconReading& r : e.readings) {
      if (r.prons.empty()) continue;
      const std::string weights = xsc::Weights(r.prons[0]);
      const std::string stress = StressPattern(r.prons[0]);
      if (weights.size() != stress.size() || weights.size() >= sizeof(xsc::StressRow::weights)) continue;
      for (const std::string& tag : r.tags) ++counts[{tag, weights.size(), weights}][stress];
    }
  // Each tag's rows, "SYLLABLES WEIGHTS STRESSES" in order.
  std::map<std::string, std::vector<std::string>> rows;
  for (const auto& [key, patterns] : counts) {
    int total = 0, best = 0;
    std::string pick;
    for (const auto& [p, n] : patterns) {
      total += n;
      if (n > best) best = n, pick = p;
    }
    if (total < min_count) continue;
    rows[std::get<0>(key)].push_back(std::to_string(std::get<1>(key)) + " " + std::get<2>(key) + " " + pick);
  }
  std::vector<std::string> derived;
  std::string body;
  int own = 0;
  for (const std::string& tag : AllTags()) {
    std::string from = tag;
    while (!from.empty() && !rows.count(from)) from = RelatedTag(from);
    if (from.empty()) continue;
    if (from == tag) ++own;
    else derived.push_back(tag + " from " + from);
    for (const std::string& r : rows[from]) body += tag + " " + r + "\n";
  }
  // The derivations, wrapped into comment lines.
  std::string wrapped, line = "//";
  for (size_t i = 0; i < derived.size(); ++i) {
    const std::string d = derived[i] + (i + 1 < derived.size() ? "," : ".");
    if (line.size() + 1 + d.size() > 78) wrapped += line + "\n", line = "//";
    line += " " + d;
  }
  if (line != "//") wrapped += line + "\n";
  return "// Stress table of the transcriber's letter-to-sound rules: for a tag and a\n"
         "// word's syllables weighed H (long vowel, diphthong, or a vowel and a\n"
         "// consonant), L (short vowel) or @ (reduced), the stress pattern (\"*\"\n"
         "// primary, \"~\" secondary, \".\" none) that the English lexicon's entries of\n"
         "// that tag and weight pattern carry most often. Counted by tools/ltstrain\n"
         "// (-S) from the lexicon that tools/lexbuild composes from the CMU\n"
         "// pronouncing dictionary 0.4 (festlex-cmu, see COPYING.cmudict) and the\n"
         "// tagged WSJ word list (festlex-poslex, see COPYING.poslex); rows seen\n"
         "// fewer than " + std::to_string(min_count) + " times are left to the default rule.\n"
         "//\n"
         "// Tags with rows of their own: " + std::to_string(own) + ". Every other tag of the lexicon (and\n"
         "// the upper-case mark R) takes the rows of a related tag (a contracted\n"
         "// tag those of its word, a comparative or superlative its adjective's or\n"
         "// adverb's, a verb form the base form's, a possessive its pronoun's, WDT\n"
         "// and PDT DT's, WRB, RP and EX RB's, TO IN's, MD VB's, the others NN's),\n"
         "// or, without rows either, of its related tag in turn:\n" +
         wrapped +
         "//\n"
         "// TAG  SYLLABLES  WEIGHTS  STRESSES\n" + body;
}

}  // namespace ltstrain

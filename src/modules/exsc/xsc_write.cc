// Writes a rule set as rule file text (the reader's format, with the pool
// sizes it checks).
#include <string>

#include "modules/exsc/xsc.h"

namespace xsc {

namespace {

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// A context is written as its correspondence numbers in braces, or "{ }" when it is empty.
void Context(std::string* out, const std::vector<uint16_t>& c) {
  *out += "{";
  for (uint16_t x : c) *out += " " + std::to_string(x);
  *out += " }";
}

}  // namespace

std::string WriteRules(const RuleSet& set) {
  // str and ctx add up what the reader's two pools must hold: each correspondence costs its
  // grapheme and phone lengths plus 2, and each context slot costs one unit. These sums become the
  // two Memory_size headers.
  size_t str = 0, ctx = 0, rules = 0;
  for (const auto& [g, p] : set.corr) str += g.size() + p.size() + 2;
  std::string counts, groups, body;
  static const char* kName = "punct";
  for (int g = 0; g < kGroups; ++g) {
    const auto& items = set.groups[g];
    std::string entries;
    size_t n = 0;
    // Consecutive rules with the same correspondence form one entry: the grapheme, the
    // correspondence, and a half-open range of global rule indexes. In SmallSet the a group
    // follows the single boundary rule, which gives "a" : 3 1 2 and "a" : 2 2 3.
    for (size_t i = 0; i < items.size();) {
      size_t j = i;
      while (j < items.size() && items[j].corr == items[i].corr) ++j;
      // Correspondence numbers count from 1.
      const auto& k = set.corr[items[i].corr - 1];
      entries += "  " + Quote(k.first) + " : " + std::to_string(items[i].corr) + " " +
                 std::to_string(rules + i) + " " + std::to_string(rules + j) + "\n";
      ++n;
      i = j;
    }
    for (const auto& it : items) {
      body += "  { ";
      Context(&body, it.left);
      body += " ";
      Context(&body, it.right);
      body += " " + std::to_string(it.weight) + " }\n";
      ctx += it.left.size() + it.right.size();
    }
    rules += items.size();
    counts += " " + std::to_string(n);
    // Group 0 is written under kName and the others as A to Z, and every group is written even
    // when it is empty.
    groups += (g == 0 ? std::string(kName) : std::string(1, static_cast<char>('A' + g - 1))) + "_graphemes {\n" +
              entries + "}\n";
  }
  std::string out;
  out += "Trans_Rules_Version = { " + Quote(set.version) + " } ;\n";
  out += "Num_Correspondences = { " + std::to_string(set.corr.size()) + " } ;\n";
  out += "Num_Graphemes = {" + counts + " } ;\n";
  out += "Num_Trans_Rules = { " + std::to_string(rules) + " } ;\n";
  out += "Memory_size_Correspondences = { " + std::to_string(str) + " } ;\n";
  out += "Memory_size_Rules = { " + std::to_string(ctx) + " } ;\n";
  out += "Correspondences = {\n";
  for (size_t i = 0; i < set.corr.size(); ++i)
    out += "  { " + std::to_string(i + 1) + " " + Quote(set.corr[i].first) + " " + Quote(set.corr[i].second) + " }\n";
  out += "}\n";
  out += groups;
  out += "Rules = {\n" + body + "}\n";
  return out;
}

}  // namespace xsc

/*
 * Parses head-rule text into tags, word classes and weighted label rules, then expands them into a
 * label model. The model has one row for every ordered pair of child labels (the tags, then each
 * label some rule can give), and that row holds the first matching rule's labels as probabilities,
 * most likely first. Heads::Read must run before Vocabulary or Find, because Read resolves each
 * rule's class pointers only after every line has been seen. EnlpModelGenerate drives the whole
 * path and turns any parse or coverage failure into a reason in *why.
 */
#include "enlpmodel/enlpmodel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "modules/enlp/enlp_labels.h"

namespace {

// A label from a rule line and its positive weight; weights become probabilities only in
// EnlpModelGenerate, after dividing by the rule's total.
struct Weighted {
  std::string label;
  double weight;
};

struct Rule {
  std::string first, last;  // a symbol, a class or "*"
  // Points into Heads::classes_, which is a std::map, so later insertions never move it; it stays
  // null when the pattern names no class and is then matched literally or as "*".
  const std::set<std::string>* first_class = nullptr;  // the class named, if any
  const std::set<std::string>* last_class = nullptr;
  std::vector<Weighted> labels;
  // The rule's line number in the head text.
  int line;
};

// Splits on spaces, tabs and CR, so CRLF files read like LF ones. A blank line gives no words, and
// " a  b\r" gives {"a", "b"}; min clamps npos to the line's end for the last word.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  for (size_t i = 0; (i = line.find_first_not_of(" \t\r", i)) != std::string_view::npos;) {
    const size_t stop = std::min(line.find_first_of(" \t\r", i), line.size());
    words.emplace_back(line.substr(i, stop - i));
    i = stop;
  }
  return words;
}

class Heads {
 public:
  bool Read(std::string_view text, std::string* why) {
    int number = 0;
    for (size_t at = 0; at < text.size();) {
      // A last line without '\n' gets end == size, and at = size + 1 then ends the loop.
      const size_t end = std::min(text.find('\n', at), text.size());
      const std::vector<std::string> w = Words(text.substr(at, end - at));
      at = end + 1;
      ++number;
      // Blank and "//" lines still advance number, so error messages cite the file's own line
      // numbers.
      if (w.empty() || w[0].rfind("//", 0) == 0) continue;
      auto fail = [&](const std::string& reason) {
        *why = "line " + std::to_string(number) + ": " + reason;
        return false;
      };
      // Several tags lines accumulate; a repeated tag is dropped and first-appearance order is
      // kept, which becomes the vocabulary order.
      if (w[0] == "tags") {
        for (size_t i = 1; i < w.size(); ++i)
          if (std::find(tags_.begin(), tags_.end(), w[i]) == tags_.end()) tags_.push_back(w[i]);
      } else if (w[0] == "class" && w.size() >= 3) {
        if (classes_.count(w[1])) return fail("class " + w[1] + " given twice");
        std::set<std::string>& members = classes_[w[1]];
        for (size_t i = 2; i < w.size(); ++i) {
          const auto inner = classes_.find(w[i]);
          if (inner != classes_.end())
            members.insert(inner->second.begin(), inner->second.end());
          else
            members.insert(w[i]);
        }
      } else if (w[0] == "rule" && w.size() >= 5 && w.size() % 2 == 1) {
        Rule r{w[1], w[2], nullptr, nullptr, {}, number};
        for (size_t i = 3; i < w.size(); i += 2) {
          if (EnlpLabelIndex(w[i]) < 0) return fail("\"" + w[i] + "\" is not a label");
          char* stop = nullptr;
          const double weight = std::strtod(w[i + 1].c_str(), &stop);
          // The whole word must parse, and !(weight > 0) rejects zero, negatives and NaN, e.g.
          // "-1" fails with "is not a weight".
          if (*stop || !(weight > 0)) return fail("\"" + w[i + 1] + "\" is not a weight");
          r.labels.push_back({w[i], weight});
        }
        rules_.push_back(std::move(r));
      } else {
        return fail("not a tags, class or rule line");
      }
    }
    // Class pointers are resolved only after all lines, so a rule may name a class defined further
    // down.
    for (Rule& r : rules_) {
      r.first_class = Class(r.first);
      r.last_class = Class(r.last);
    }
    // Text made only of comments parses line by line yet still fails here.
    if (tags_.empty() || rules_.empty()) {
      *why = "no tags or no rules";
      return false;
    }
    return true;
  }

  // The child labels: the tags, then every label a rule gives, in the
  // order of the label set.
  std::vector<std::string> Vocabulary() const {
    // The outer loop runs over kLabels, so rule labels keep the label set's order; break adds each
    // label once however many rules give it.
    std::vector<std::string> v = tags_;
    for (const char* label : kLabels)
      for (const Rule& r : rules_)
        if (std::any_of(r.labels.begin(), r.labels.end(), [&](const Weighted& w) { return w.label == label; })) {
          v.push_back(label);
          break;
        }
    return v;
  }

  // The first rule for a pair of child labels, or none.
  const Rule* Find(const std::string& first, const std::string& last) const {
    // A compound tag matches as itself, or as its first part when it is the
    // first child and its last part when it is the last.
    const std::string f = first.substr(0, first.find('|'));
    // For a tag without '|', rfind gives npos and npos + 1 wraps to 0, so l is the whole tag; for
    // "PRP|VBZ", f is "PRP" and l is "VBZ".
    const std::string l = last.substr(last.rfind('|') + 1);
    // Rules are tried in file order and the first match wins, so specific rules must stand before
    // broader class or "*" rules.
    for (const Rule& r : rules_)
      if ((Matches(r.first, r.first_class, first) || Matches(r.first, r.first_class, f)) &&
          (Matches(r.last, r.last_class, last) || Matches(r.last, r.last_class, l)))
        return &r;
    return nullptr;
  }

 private:
  const std::set<std::string>* Class(const std::string& name) const {
    const auto c = classes_.find(name);
    return c == classes_.end() ? nullptr : &c->second;
  }
  static bool Matches(const std::string& pattern, const std::set<std::string>* members, const std::string& symbol) {
    // A rule side naming a class matches only that class's members, never the literal name.
    if (members) return members->count(symbol) > 0;
    return pattern == "*" || pattern == symbol;
  }

  std::vector<std::string> tags_;
  std::map<std::string, std::set<std::string>> classes_;
  std::vector<Rule> rules_;
};

}  // namespace

bool EnlpModelGenerate(std::string_view text, std::string* model, EnlpModelStats* stats, std::string* why) {
  Heads heads;
  if (!heads.Read(text, why)) return false;
  *stats = EnlpModelStats{};
  stats->vocabulary = heads.Vocabulary();
  std::string body;
  char number[32];
  // Every ordered pair is a context, so v labels give v*v rows; a single pair without a rule fails
  // the whole model.
  for (const std::string& first : stats->vocabulary)
    for (const std::string& last : stats->vocabulary) {
      const Rule* r = heads.Find(first, last);
      if (!r) {
        *why = "no rule for \"" + first + " " + last + "\"";
        return false;
      }
      std::vector<Weighted> row = r->labels;
      double total = 0;
      for (const Weighted& w : row) total += w.weight;
      // stable_sort keeps rule order among equal weights. For "nil-(X 1 (X 3" the total is 4,
      // giving "(X 0.75 nil-(X 0.25".
      std::stable_sort(row.begin(), row.end(), [](const Weighted& a, const Weighted& b) { return a.weight > b.weight; });
      body += first + " " + last;
      for (const Weighted& w : row) {
        std::snprintf(number, sizeof number, "%.6g", w.weight / total);
        body += " " + w.label + " " + number;
      }
      body += "\n";
      ++stats->contexts;
      stats->rows += static_cast<int>(row.size());
    }
  *model = "// Label model of the parser, made by enlpmodel from the head rules of\n"
           "// enlp_heads.txt (see there): " +
           std::to_string(stats->contexts) + " contexts, " + std::to_string(stats->rows) +
           " rows.\n// Each line: FIRST-CHILD LAST-CHILD, then LABEL PROBABILITY, most likely first.\n" + body;
  return true;
}

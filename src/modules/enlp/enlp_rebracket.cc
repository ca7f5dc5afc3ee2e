// Rebracketing: each rule moves the brackets between two neighbouring tags.
//
// Terms. The boundary between two tags is the point just before the first
// "(" between them, else just after the last ")" between them, else
// directly between them. A sibling is a neighbouring tag or whole bracketed
// phrase at the same level. The phrase open at a point is the innermost one
// whose "(" stands before the point and whose ")" after it.
//
//   + )  the phrase open at the boundary takes in its preceding sibling and
//        ends at the boundary;
//   + (  the phrase open at the boundary takes in its following sibling and
//        begins at the boundary;
//   - )  the phrase whose ")" stands between the tags (the last one before
//        any "(") lets its children but the last go ahead of it and takes in
//        its following sibling;
//   - (  the phrase whose "(" stands between the tags (the first one) lets
//        its children but the first go after it and takes in its preceding
//        sibling.
#include <cstring>
#include <string>

#include "kernel/trace.h"
#include "modules/enlp/enlp_labels.h"
#include "modules/enlp/enlp_parse.h"

namespace {

void SeriouslyWrong() {
  SycTrace(SYC_TRACE_ATTENTION, "[matching_bracket] Something is seriously wrong\n");
}

int Size(const ParseItems& items) { return static_cast<int>(items.size()); }

// The ")" that closes the "(" at p; -1 when the items run out.
int MatchClose(const ParseItems& items, int p) {
  int depth = 0;
  for (int i = p; i < Size(items); ++i) {
    if (items[static_cast<size_t>(i)].kind == PARSE_OPEN) ++depth;
    if (items[static_cast<size_t>(i)].kind == PARSE_CLOSE && --depth == 0) return i;
  }
  SeriouslyWrong();
  return -1;
}

// The "(" that the ")" at q closes; -1 when the items run out.
int MatchOpen(const ParseItems& items, int q) {
  int depth = 0;
  for (int i = q; i >= 0; --i) {
    if (items[static_cast<size_t>(i)].kind == PARSE_CLOSE) ++depth;
    if (items[static_cast<size_t>(i)].kind == PARSE_OPEN && --depth == 0) return i;
  }
  SeriouslyWrong();
  return -1;
}

// The "(" of the phrase open at a point (before item b); -1 when none is.
int OpenAt(const ParseItems& items, int b) {
  int depth = 0;
  for (int i = b - 1; i >= 0; --i) {
    if (items[static_cast<size_t>(i)].kind == PARSE_CLOSE) ++depth;
    if (items[static_cast<size_t>(i)].kind == PARSE_OPEN && depth-- == 0) return i;
  }
  SeriouslyWrong();
  return -1;
}

// The last item of the sibling that begins at i (-1: none there).
int SiblingEnd(const ParseItems& items, int i) {
  if (i >= Size(items) || items[static_cast<size_t>(i)].kind == PARSE_CLOSE) return -1;
  return items[static_cast<size_t>(i)].kind == PARSE_TAG ? i : MatchClose(items, i);
}

// The first item of the sibling that ends at i (-1: none there).
int SiblingStart(const ParseItems& items, int i) {
  if (i < 0 || items[static_cast<size_t>(i)].kind == PARSE_OPEN) return -1;
  return items[static_cast<size_t>(i)].kind == PARSE_TAG ? i : MatchOpen(items, i);
}

// Moves the item at i to the point before item `point` (positions before
// the move); the items between shift by one place.
void Move(ParseItems& items, int i, int point) {
  const ParseItem it = items[static_cast<size_t>(i)];
  items.erase(items.begin() + i);
  items.insert(items.begin() + (point > i ? point - 1 : point), it);
}

int Boundary(const ParseItems& items, int left, int right) {
  int last_close = -1;
  for (int i = left + 1; i < right; ++i) {
    if (items[static_cast<size_t>(i)].kind == PARSE_OPEN) return i;
    if (items[static_cast<size_t>(i)].kind == PARSE_CLOSE) last_close = i;
  }
  return last_close >= 0 ? last_close + 1 : right;
}

bool AddClose(ParseItems& items, int left, int right) {
  const int b = Boundary(items, left, right);
  const int p = OpenAt(items, b);
  if (p < 0) return false;
  const int q = MatchClose(items, p);
  const int s = SiblingStart(items, p - 1);
  if (q < 0 || s < 0) return false;
  Move(items, q, b);
  Move(items, p, s);
  return true;
}

bool AddOpen(ParseItems& items, int left, int right) {
  const int b = Boundary(items, left, right);
  const int p = OpenAt(items, b);
  if (p < 0) return false;
  const int q = MatchClose(items, p);
  const int e = q < 0 ? -1 : SiblingEnd(items, q + 1);
  if (e < 0) return false;
  Move(items, q, e + 1);
  Move(items, p, b);
  return true;
}

bool RemoveClose(ParseItems& items, int left, int right) {
  int c = -1;
  for (int i = left + 1; i < right && items[static_cast<size_t>(i)].kind != PARSE_OPEN; ++i)
    if (items[static_cast<size_t>(i)].kind == PARSE_CLOSE) c = i;
  if (c < 0) return false;
  const int p = MatchOpen(items, c);
  if (p < 0 || p + 1 == c) return false;  // no phrase, or an empty one
  const int e = SiblingEnd(items, c + 1);
  const int last = SiblingStart(items, c - 1);
  if (e < 0 || last < 0) return false;
  Move(items, c, e + 1);
  Move(items, p, last);
  return true;
}

bool RemoveOpen(ParseItems& items, int left, int right) {
  int o = -1;
  for (int i = left + 1; i < right && o < 0; ++i)
    if (items[static_cast<size_t>(i)].kind == PARSE_OPEN) o = i;
  if (o < 0) return false;
  const int q = MatchClose(items, o);
  if (q < 0 || o + 1 == q) return false;
  const int s = SiblingStart(items, o - 1);
  const int first = SiblingEnd(items, o + 1);
  if (s < 0 || first < 0) return false;
  Move(items, q, first + 1);
  Move(items, o, s);
  return true;
}

bool Matches(const char* rule_tag, const char* tag) { return !rule_tag[0] || std::strcmp(rule_tag, tag) == 0; }

}  // namespace

bool EnlpRebracketAt(ParseItems& items, const RebracketRule& rule, int left, int right) {
  if (rule.op == '+') return rule.bracket == ')' ? AddClose(items, left, right) : AddOpen(items, left, right);
  return rule.bracket == ')' ? RemoveClose(items, left, right) : RemoveOpen(items, left, right);
}

void EnlpRebracket(ParseItems& items, std::span<const RebracketRule> rules, bool trace) {
  std::vector<int> tags;
  auto take_tags = [&] {
    tags.clear();
    for (int i = 0; i < Size(items); ++i)
      if (items[static_cast<size_t>(i)].kind == PARSE_TAG) tags.push_back(i);
  };
  take_tags();
  for (size_t r = 0; r < rules.size(); ++r) {
    const RebracketRule& rule = rules[r];
    for (size_t k = 0; k + 1 < tags.size(); ++k) {
      const int left = tags[k], right = tags[k + 1];
      if (!Matches(rule.left, items[static_cast<size_t>(left)].text) ||
          !Matches(rule.right, items[static_cast<size_t>(right)].text))
        continue;
      if (!EnlpRebracketAt(items, rule, left, right)) continue;
      if (trace)
        SycTrace(SYC_TRACE_PLAIN, "[rebracket] Rule: %d matches the pattern, between %d and %d\n", static_cast<int>(r),
                 left, right);
      take_tags();
    }
  }
}

bool EnlpReadRules(std::string_view text, std::vector<RebracketRule>* rules, std::string* why) {
  rules->clear();
  int number = 0;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    const std::vector<std::string_view> words = EnlpSplitWords(line);
    if (words.empty() || words[0].rfind("//", 0) == 0) continue;
    const bool shape = words.size() == 4 && (words[0] == "+" || words[0] == "-") && (words[1] == "(" || words[1] == ")");
    if (!shape) {
      *why = "line " + std::to_string(number) + ": not a rule \"+|- (|) LEFT RIGHT\"";
      return false;
    }
    if (words[2].size() > kRuleTagMax || words[3].size() > kRuleTagMax) {
      *why = "line " + std::to_string(number) + ": a tag longer than " + std::to_string(kRuleTagMax) + " characters";
      return false;
    }
    RebracketRule r{words[0][0], words[1][0], {}, {}};
    if (words[2] != "any") std::memcpy(r.left, words[2].data(), words[2].size());
    if (words[3] != "any") std::memcpy(r.right, words[3].data(), words[3].size());
    rules->push_back(r);
  }
  if (rules->empty()) *why = "no rules";
  return !rules->empty();
}

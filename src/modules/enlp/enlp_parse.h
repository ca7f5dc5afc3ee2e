// The parser's bracketings: the symbols of a sentence (tags and the
// tokenizer's grouping brackets), the parse items built from them (open and
// close brackets around tags), the initial right-branching bracketing and
// the rebracketing rules that move brackets between neighbouring tags.
//
// The texts of symbols and items are not owned: tags point into the
// sentence's cells or at constant texts, labels at the label set.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum ParseKind : uint8_t { PARSE_OPEN, PARSE_CLOSE, PARSE_TAG };

// A symbol of the sentence or an item of its parse. An open item's text is
// "(" until it is labelled ("(NP"...); a close item's is ")".
struct ParseItem {
  ParseKind kind;
  const char* text;
};
using ParseItems = std::vector<ParseItem>;

// Source names quoted by the messages.
extern const char* const kEnlpSource;      // the module and its stock
extern const char* const kPreparseSource;  // the initial bracketing
extern const char* const kLabelsSource;    // the labelling

// The initial bracketing of a symbol sequence: a sentence bracket when the
// top level holds a single word or the sentence ends with ".", the final "."
// outside the bracket of the words before it, each group (the top level and
// each group of the tokenizer's brackets) right-branching. Unbalanced
// tokenizer brackets are reported and left out; the items are balanced.
ParseItems EnlpPreparse(const std::vector<ParseItem>& symbols);

// A rebracketing rule: add ('+') or remove ('-') a boundary, open ('(') or
// close (')') bracket, between a left and a right tag ("" matches any).
// Plain characters only, so that a rule table can lie in static data.
constexpr int kRuleTagMax = 15;  // characters of a rule's tag
struct RebracketRule {
  char op;
  char bracket;
  char left[kRuleTagMax + 1], right[kRuleTagMax + 1];
};

// The rules of a rule file: one a line, "OP BRACKET LEFT RIGHT" ("any" for
// a tag that matches any), blank lines and lines beginning with "//"
// skipped. False with the line and the reason in *why.
bool EnlpReadRules(std::string_view text, std::vector<RebracketRule>* rules, std::string* why);

// Applies one rule between the tags at item positions left < right (no tag
// between them); true when the items changed. Brackets are moved, never
// made or dropped.
bool EnlpRebracketAt(ParseItems& items, const RebracketRule& rule, int left, int right);

// Every rule in order over every pair of neighbouring tags, left to right.
// With trace, each change is reported with the rule's number and the two
// tags' positions.
void EnlpRebracket(ParseItems& items, std::span<const RebracketRule> rules, bool trace);

// The items as text, one blank between them: "( ( DT NN ) . )".
std::string EnlpItemsText(const ParseItems& items);
// Items from such a text (tests, tools): "(" and ")" brackets, "(X" a
// labelled open bracket, anything else a tag. The texts live in *store.
ParseItems EnlpItemsOf(std::string_view text, std::deque<std::string>* store);

// Phrase labels. The label model gives, for a context (the labels of a
// bracket's first and last child: a tag for a word, a phrase label for a
// bracketed child), the probabilities of the bracket's own labels. Contexts
// are found through a character trie of their texts "FIRST LAST".
//
// Model file: one context a line, "FIRST LAST LABEL P LABEL P ...", the
// probabilities of a line summing to 1; blank lines and lines beginning with
// "//" are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "modules/enlp/enlp_parse.h"

// The 51 labels, in the order that breaks ties (a later one wins). A label
// beginning with "nil-" marks a bracket that does not become a phrase.
constexpr int kLabelCount = 51;
extern const char* const kLabels[kLabelCount];
// The label's index, -1 when it is not one.
int EnlpLabelIndex(std::string_view text);

// The blank-separated words of a line of a data file (blanks, tabs and
// carriage returns separate them), as views into the line.
std::vector<std::string_view> EnlpSplitWords(std::string_view line);

struct LabelRow {
  int16_t label;  // index in kLabels
  float p;
};

// The model as the module uses it: three tables, in a block of static data
// (enlp_data.h) or over a LabelModel's vectors. Indices only, no addresses,
// so that the block can be saved in an engine image and mapped again.
struct LabelNode {
  char ch;
  char pad[3] = {};
  int32_t child = -1, sibling = -1, context = -1;
};
static_assert(sizeof(LabelNode) == 16);
struct LabelTable {
  const LabelNode* nodes = nullptr;  // node 0 is the root
  uint32_t node_count = 0;
  const int32_t* first_row = nullptr;  // context_count + 1 entries
  uint32_t context_count = 0;
  const LabelRow* rows = nullptr;
  uint32_t row_count = 0;
};

struct LabelModel {
  // The trie: node 0 is the root; a node's children are linked through
  // `sibling`, the first one in `child` (both made after the node, so that
  // a walk never comes back); `context` is the context ending at the node,
  // -1 for none.
  using Node = LabelNode;
  std::vector<Node> nodes;
  std::vector<int32_t> first_row;  // rows of context c: first_row[c] .. first_row[c + 1] - 1
  std::vector<LabelRow> rows;
  int contexts() const { return static_cast<int>(first_row.size()) - 1; }
  operator LabelTable() const {
    return {nodes.data(), static_cast<uint32_t>(nodes.size()), first_row.data(),
            static_cast<uint32_t>(first_row.empty() ? 0 : first_row.size() - 1), rows.data(),
            static_cast<uint32_t>(rows.size())};
  }
};

// Reads a model file; false with the line and the reason in *why (unknown
// label, probability outside 0 to 1, a line not summing to 1, a context
// given twice).
bool EnlpReadLabels(std::string_view text, LabelModel* model, std::string* why);

// The rows of the context "first last": *count rows from the result, or
// none when the model has no such context.
const LabelRow* EnlpFindContext(const LabelTable& model, std::string_view first, std::string_view last, int* count);

// A label distribution during labelling: label texts (tags or labels) and
// their scores.
struct LabelScore {
  const char* label;
  double p;
};
using LabelDist = std::vector<LabelScore>;

// Labels every open bracket of the items, deepest first: its distribution
// is the best score, for each label, of P(first child's label) x P(last
// child's label) x p over the model's rows; it takes the label of highest
// score (a later label of the set on a tie). A "(" label replaces the item
// "("; a "nil-" label, or no context at all, leaves it "(". dists is the
// scratch space of the distributions, one per item, cleared after use.
void EnlpLabel(ParseItems& items, const LabelTable& model, std::vector<LabelDist>* dists);

// The parser's state and data, for the module's files and its tests.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ling/stock.h"
#include "modules/enlp/enlp_labels.h"
#include "modules/enlp/enlp_parse.h"

// Parse items, with the held cells that give no symbol, at most.
constexpr int NLP_CELLS = 1500;

// The data loaded by the module's load entry, shared by its tasks: views of
// the two blocks (enlp_data.h), in static data once loaded.
struct EnlpData {
  std::span<const RebracketRule> rules;
  LabelTable labels;
};
// The loaded data; none before load and after release.
const EnlpData* EnlpCurrentData();
// Sets the data from the two files' texts, compiled into blocks the module
// keeps in its own memory (tests, tools); false with the reason.
bool EnlpSetData(std::string_view rules, std::string_view labels, std::string* why);
void EnlpFreeData();

// A task's state. Processing goes a stage a turn: 1 collect the symbols, 2
// bracket and rebracket, 3 label, 4 write the brackets back; 0 between
// sentences.
struct EnlpState {
  Stock stock;
  bool trace = false;  // /v
  int stage = 0;
  std::vector<ParseItem> symbols;
  int no_symbol = 0;   // held cells that give no symbol
  int tags = 0, brackets = 0;
  ParseItems items;
  std::vector<LabelDist> dists;  // one per parse item while labelling
};

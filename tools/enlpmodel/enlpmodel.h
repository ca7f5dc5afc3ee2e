// The parser's label model made from head rules (data/enlp_heads.txt
// describes them): a row of labels for every pair of child labels the model
// knows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct EnlpModelStats {
  int contexts = 0;
  int rows = 0;
  std::vector<std::string> vocabulary;  // the child labels: tags, then labels
};

// The model file's text from the head rules' text; false with the line and
// the reason in *why.
bool EnlpModelGenerate(std::string_view heads, std::string* model, EnlpModelStats* stats, std::string* why);

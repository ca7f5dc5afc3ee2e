// The prosodic constituents of a sentence (stage 2), as plain records.
#pragma once

#include <vector>

#include "modules/epro/epro_words.h"

struct EproPhrasing {
  struct Node {
    int form;               // 2 accentual group, 1 function group, 0 higher; -1 a word
    int word;               // the word's index for a leaf, else -1
    std::vector<int> kids;  // in order
    int parent;             // -1 at the top
    mutable int depth = 0;  // once known (the tree is complete)
    mutable int mark = 0;   // for Lowest
  };
  std::vector<Node> nodes;  // the words first, leaf i for word i
  std::vector<int> tops;    // top-level constituents in order
  std::vector<int> heads;   // per word
  std::vector<int> weights; // per word: its stressed syllables
  mutable int stamp = 0;

  // Heads and syntactic indices (written to the words), then the tree.
  void Build(const EproState* st, const std::vector<EproWord>& words);
  // Writes break types and indices.
  void Breaks(const std::vector<EproWord>& words) const;

  int Top(int i) const;
  int Join(int a, int b, int form);  // b -1: a group of a alone
  void JoinWords(int i, int j);
  void Merge(size_t j, int form);    // tops[j] with tops[j + 1]
  int GroupHead(int g, int* word) const;
  int Weight(int g) const;
  int Depth(int g) const;
  int Lowest(int a, int b) const;
};

// Decision trees of the phrasing and accent prediction: readable text files,
// read once at load into static data.
//
// A tree file: "#" starts a comment to the end of the line; blank lines are
// skipped. The first line names the tree ("tree boundary"), then follows its
// root node, written in preorder, one node a line (indentation is free and
// only for the reader's eye):
//
//   if FEATURE in V1 V2 ...      a class feature is one of the values
//   if FEATURE > T.5             a numeric feature is above the threshold
//     <the node taken when the test holds>
//   else
//     <the node taken otherwise>
//   leaf VALUE                   (the final tree: leaf STRENGTH LENGTHEN)
//
// The reader refuses, with the file name and line, an unknown tree or
// feature, a set test on a numeric feature or a threshold on a class
// feature, a threshold that does not end in .5, a missing "else", a leaf
// outside what the tree may answer, anything after the root node, and trees
// deeper than EPRO_TREE_DEPTH or larger than EPRO_TREE_NODES.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "appl/data_file.h"

constexpr int EPRO_TREE_DEPTH = 40;
constexpr int EPRO_TREE_NODES = 4000;
constexpr int32_t EPRO_OUTSIDE = -1000;  // a feature outside the sentence

// The seven trees, in their order of use.
enum EproTreeKind : int {
  TREE_BOUNDARY, TREE_TONE, TREE_PAUSE, TREE_ACCENT, TREE_ACCENT_TYPE, TREE_STRENGTH, TREE_FINAL,
  EPRO_TREES
};
// The tree's name in its file ("boundary", "tone", ...).
const char* EproTreeName(int kind);

// Features. The word window: the current word (offset 0), seven before and
// seven after, each with its tag class, break index, break index in
// thousandths of the last word's, syntactic index, the same in thousandths
// of the last word's, and head. The syllable window: the current syllable,
// six before and seven after, with their lex_stress.
enum : int {
  FEAT_TAG = 0,                          // tag-7 .. tag+7
  FEAT_BI = FEAT_TAG + 15,               // bi-7 .. bi+7
  FEAT_NBI = FEAT_BI + 15,               // nbi-7 .. nbi+7
  FEAT_SI = FEAT_NBI + 15,               // si-7 .. si+7
  FEAT_NSI = FEAT_SI + 15,               // nsi-7 .. nsi+7
  FEAT_HEAD = FEAT_NSI + 15,             // head-7 .. head+7
  FEAT_STRESS = FEAT_HEAD + 15,          // stress-6 .. stress+7
  FEAT_FORM = FEAT_STRESS + 14,          // class of the word's constituent
  FEAT_BREAK_TYPE,                       // the word's break type
  FEAT_SYLLABLES,                        // syllables of the word
  FEAT_WORDS_SINCE_BOUNDARY,
  FEAT_SYLS_SINCE_BOUNDARY,
  FEAT_WORDS_SINCE_PUNCT,
  FEAT_LAST_PUNCT,                       // class of the last punctuation
  FEAT_NEXT_PUNCT,                       // class of the next punctuation
  FEAT_WORDS_TO_PUNCT,                   // words up to the next punctuation
  FEAT_PREV_TONE,
  FEAT_PREV_ACCENT,
  FEAT_SYLS_SINCE_ACCENT,
  FEAT_SYL_INDEX,                        // 0 for the word's first syllable
  FEAT_SYL_PARITY,
  FEAT_SYL_RELPOS,                       // index * 100 / syllables
  FEAT_TONE,                             // the tone chosen, 0 when the word
                                         // ends no phrase
  FEAT_ACCENT,                           // the accent chosen, 0 for none
  FEAT_STACK_POS,                        // the word's "stack_pos": -1 not a content
                                         // word, 0 new, else how recently said
  EPRO_FEATURES
};
// The feature's name ("tag-1", "stress0", "next_punct"...) and whether it is
// a class (tested for membership) rather than a number.
std::string EproFeatureName(int feature);
bool EproFeatureIsClass(int feature);
int EproFeatureFind(const char* name);

// A node: a test (feature >= 0) or a leaf (feature -1). Class sets are bits:
// bit v for the values 0 to 61, bit 62 for -1, bit 63 for -1000.
struct EproTreeNode {
  int32_t feature;
  int32_t yes;  // node index when the test holds
  int32_t no;
  int32_t pad;
  uint64_t set;
  double threshold;
  double leaf[2];
};
static_assert(sizeof(EproTreeNode) == 48);

// Parses a tree's text; the nodes (root first) in *out. False after the
// messages (name and line), at level 2.
bool EproTreeParse(const char* name, const std::string& text, int kind, std::vector<EproTreeNode>* out);

// A tree in static data: one block, its head then `count` nodes, the root
// first; a test node's successors come after it.
constexpr const char* EPRO_TREE_MAGIC = "EPROTRE";
struct EproTree {
  SycDataHead head;  // magic EPRO_TREE_MAGIC
  int32_t kind;
  int32_t count;
  EproTreeNode nodes[1];
};
static_assert(offsetof(EproTree, nodes) == 24);

// Parsed nodes compiled into a tree block.
void EproTreeCompile(int kind, const std::vector<EproTreeNode>& nodes, std::vector<uint8_t>* block);
// A tree file's text parsed and compiled (SycDataCompiler; arg points to
// the tree's kind, an int).
bool EproTreeCompileText(std::string_view text, const char* name, const void* arg,
                         std::vector<uint8_t>* block, std::string* why);
// A tree block checked whole before use: its head and size, its kind, its
// node count against its size, every node's feature, every successor after
// its node and inside the tree (so every walk ends at a leaf), every
// threshold finite and every leaf one the tree may answer. Null when it
// fails a check, with what is wrong in *why.
const EproTree* EproTreeView(const uint8_t* block, size_t size, int kind, std::string* why);

// Walks the tree with the given feature values; the leaf reached.
const double* EproTreeWalk(const EproTree* tree, const int32_t* features);

// Loads the seven tree files at module load (resource section Syc, English,
// Prosody, Trees, then the tree's name; default "prosody_<name>.tree" in the data
// directories). False after the messages.
bool EproTreesLoad(const char* const dirs[3]);
// The loaded tree of a kind, or none.
const EproTree* EproTreeOf(int kind);

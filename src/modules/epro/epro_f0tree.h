// The pitch target tree: a binary tree over the 103 binary features of a
// syllable (accents and tones of its neighbours) whose leaves hold five
// pitch targets in Hz for a female voice.
//
// File form (text): "//" starts a comment line; the first other line is
// "f0tree COUNT"; then COUNT lines, node 0 first, each of nine integers:
//
//   feature threshold below above t1 t2 t3 t4 t5
//
// A node tests whether the feature is above the threshold and goes on to
// node `above` or `below`; a node with a negative feature is a leaf and its
// targets are t1..t5 (start, nucleus start, nucleus middle, nucleus end,
// end). The root is the last node. The reader refuses, with the line, a
// malformed line, a feature of 103 or more, a successor outside the tree, a
// cycle, and a leaf target outside 1 to 1000 Hz.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "appl/data_file.h"

constexpr int EPRO_F0_FEATURES = 103;
constexpr int EPRO_F0_TREE_NODES = 20000;

struct EproF0Node {
  int32_t feature;
  int32_t threshold;
  int32_t below;
  int32_t above;
  int32_t target[5];
};

// The tree in static data: one block, its head then `count` nodes (the
// root last), padded to 8 bytes.
constexpr const char* EPRO_F0_MAGIC = "EPROF0T";
struct EproF0Tree {
  SycDataHead head;  // magic EPRO_F0_MAGIC
  int32_t count;
  int32_t pad;
  EproF0Node nodes[1];  // count nodes; the root is the last
};
static_assert(sizeof(EproF0Node) == 36 && offsetof(EproF0Tree, nodes) == 24);

// Parses a tree file's text. False with *error set ("line N: what").
bool EproF0TreeParse(const std::string& text, std::vector<EproF0Node>* out, std::string* error);
// Checks successors, features and cycles of parsed nodes. False with *error.
bool EproF0TreeCheck(const EproF0Node* nodes, int count, std::string* error);
// Checked nodes compiled into a tree block.
void EproF0TreeCompile(const std::vector<EproF0Node>& nodes, std::vector<uint8_t>* block);
// A tree file's text parsed, checked and compiled (SycDataCompiler).
bool EproF0TreeCompileText(std::string_view text, const char* name, const void* arg,
                           std::vector<uint8_t>* block, std::string* why);
// A tree block checked whole before use: its head, its node count against
// its size, then every node as EproF0TreeCheck does. Null when it fails a
// check, with what is wrong in *why.
const EproF0Tree* EproF0TreeView(const uint8_t* block, size_t size, std::string* why);
// The leaf's targets for a feature vector of EPRO_F0_FEATURES values.
const int32_t* EproF0TreeWalk(const EproF0Tree* tree, const int8_t* features);

// Reads the tree named by the resource Syc.English.Prosody.Pitch (file
// "prosody_f0.tree" by default) from the directories into static data.
// False after a message.
bool EproF0TreeLoad(const char* const dirs[3]);
// The loaded tree, or none.
const EproF0Tree* EproF0TreeLoaded();

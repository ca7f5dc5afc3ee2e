// Reading the Wall Street Journal word list with part-of-speech tags that
// Festival ships (Debian package festlex-poslex, wsj.wp39.poslexR): one word
// a line after a first line "MNCL",
//
//     ("%" ((jj -8.774) (nn -3.286) ) () )
//
// the word (lower case) and its Penn Treebank tags in lower case (plus a few
// of Festival's own: "punc", "sym", "1", ...), each with the natural log of
// the probability of the word given the tag, in alphabetical order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kPoslexFile = "/usr/share/festival/dicts/wsj.wp39.poslexR";

struct PoslexTag {
  std::string tag;  // as in the file, lower case
  double log_prob;  // log P(word | tag)
};

struct PoslexEntry {
  std::string word;
  std::vector<PoslexTag> tags;  // in file order
};

// Parses one line; false with the reason in *error.
bool PoslexParseEntry(std::string_view line, PoslexEntry* entry, std::string* error);
// Reads the whole list; false with "file:line: reason" in *error.
bool PoslexRead(const std::string& path, std::vector<PoslexEntry>* entries, std::string* error);

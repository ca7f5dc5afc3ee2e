// Writing a lexicon: entries given as readings become the entry file, the
// coding model, the group table and the block offsets (layout in
// lexicon.h). The lexicon builder and the tests use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ling/lexicon_coder.h"

// One reading of a spelling: the tags that select it and its pronunciations
// (phones and marks separated by blanks; of several, the first serves the
// default accent and the others accent 850).
struct LexiconReading {
  std::vector<std::string> tags;
  std::vector<std::string> prons;
};

struct LexiconSource {
  std::string word;  // the spelling looked up (lower case)
  std::vector<LexiconReading> readings;
};

// The symbols of an entry text: the first reading's tags and pronunciations
// ("/" between pronunciations), then for each other reading "//", "/", its
// tags and its pronunciations. False with the reason when a tag or a phone
// is not in the symbol alphabet.
bool LexiconEntrySymbols(const std::vector<LexiconReading>& readings, std::vector<int>* out,
                         std::string* why);

// The four files' contents.
struct LexiconFilesData {
  std::vector<uint8_t> entries;
  LexiconModel model{};
  std::vector<int32_t> groups;    // blocks per key length, from length 0
  std::vector<uint32_t> offsets;  // block offsets in the entry file
};

// What the writer left out.
struct LexiconWriteReport {
  std::vector<std::string> long_keys;     // words whose key passes 20 bytes
  std::vector<std::string> long_entries;  // entries whose record passes 255 bytes
};

// Builds the files from the sources (one per spelling). The model is
// counted from the spellings and entry texts themselves, every byte given
// a share so that any word can be coded. False with the reason on a symbol
// error or two sources of one spelling.
bool LexiconWrite(const std::vector<LexiconSource>& sources, LexiconFilesData* out,
                  LexiconWriteReport* report, std::string* why);

// The text files: the 258 totals; the group table ("N" then the counts of
// lengths 0 to N, 0 for none); the offsets, one a line.
std::string LexiconModelText(const LexiconModel& m);
std::string LexiconGroupsText(const std::vector<int32_t>& groups);
std::string LexiconOffsetsText(const std::vector<uint32_t>& offsets);

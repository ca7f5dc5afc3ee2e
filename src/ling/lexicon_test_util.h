// Test support: a lexicon written by lexicon_write and held in memory in
// the loaded forms that lexicon_lookup reads.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "ling/lexicon.h"
#include "ling/lexicon_load.h"
#include "ling/lexicon_write.h"

struct MemLexicon {
  LexiconFilesData files;
  std::vector<uint32_t> entry_block, offset_block;  // header then contents
  LexiconGroups groups{};

  // Builds the files from the sources; false with the reason in *why.
  bool Build(const std::vector<LexiconSource>& sources, std::string* why) {
    LexiconWriteReport report;
    if (!lexicon_write(sources, &files, &report, why)) return false;
    Load();
    return true;
  }
  // The loaded forms of files (after a test changed them).
  void Load() {
    entry_block.assign(1 + (files.entries.size() + 3) / 4, 0);
    entry_block[0] = uint32_t(files.entries.size());
    if (!files.entries.empty()) std::memcpy(&entry_block[1], files.entries.data(), files.entries.size());
    offset_block.assign(1, uint32_t(files.offsets.size()));
    offset_block.insert(offset_block.end(), files.offsets.begin(), files.offsets.end());
    groups = lexicon_groups_of(files.groups);
  }
  const LexiconEntryFile* Entries() const {
    return reinterpret_cast<const LexiconEntryFile*>(entry_block.data());
  }
  const LexiconOffsets* Offsets() const {
    return reinterpret_cast<const LexiconOffsets*>(offset_block.data());
  }
  int Lookup(const char* word, LexiconRecord* r) const {
    return lexicon_lookup(Entries(), &files.model, &groups, Offsets(), word, r);
  }
  std::string Text(const char* word) const {
    return lexicon_entry_text(Entries(), &files.model, &groups, Offsets(), word);
  }
};

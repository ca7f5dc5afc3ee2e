// Test support: a lexicon written by lexicon_write and held in memory in
// the loaded forms that lexicon_lookup reads.
#pragma once

#include <string>
#include <vector>

#include "ling/lexicon.h"
#include "ling/lexicon_load.h"
#include "ling/lexicon_write.h"

struct MemLexicon {
  LexiconFilesData files;
  LexiconMemory mem;

  // Builds the files from the sources and loads them; false with the
  // reason in *why.
  bool Build(const std::vector<LexiconSource>& sources, std::string* why) {
    LexiconWriteReport report;
    return lexicon_write(sources, &files, &report, why) &&
           lexicon_memory(std::string(files.entries.begin(), files.entries.end()),
                          lexicon_model_text(files.model), lexicon_groups_text(files.groups),
                          lexicon_offsets_text(files.offsets), &mem, why);
  }
  int Lookup(const char* word, LexiconRecord* r) const { return lexicon_memory_lookup(mem, word, r); }
  std::string Text(const char* word) const { return lexicon_memory_text(mem, word); }
};

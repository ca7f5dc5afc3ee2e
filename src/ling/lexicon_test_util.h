// Test support: a lexicon written by LexiconWrite and held in memory in
// the loaded forms that LexiconLookup reads.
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
    return LexiconWrite(sources, &files, &report, why) &&
           LexiconMemoryBuild(std::string(files.entries.begin(), files.entries.end()),
                              LexiconModelText(files.model), LexiconGroupsText(files.groups),
                              LexiconOffsetsText(files.offsets), &mem, why);
  }
  int Lookup(const char* word, LexiconRecord* r) const { return LexiconMemoryLookup(mem, word, r); }
  std::string Text(const char* word) const { return LexiconMemoryText(mem, word); }
};

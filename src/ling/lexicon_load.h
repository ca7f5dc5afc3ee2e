// Loading a lexicon's four files as static data (execution area): the
// entry file, read whole, and the coding model, the group table and the
// block offsets, read as text. Every file is checked before it is trusted:
// the model's totals (LexiconModelCheck), the group table against the
// offsets, the offsets against the entry file.
//
// A module names its section ("Transcriber" or "Tagger"); the file names are
// the resources Syc.English.<section>.Lexicon_cmp, .Total_cmp, .Adresse_cmp
// and .Offset_cmp, or the section's defaults, searched in the resource
// directory, the current directory and the data directory (SYC_DATA_DIR).
// The module writes its own heading line ("Module %s, Acces et chargements
// globaux...") before calling LexiconLoad.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/static_data.h"
#include "ling/lexicon.h"

enum LexiconSection { LEXICON_TRANSCRIBER, LEXICON_TAGGER };

enum LexiconFile { LEXICON_ENTRIES, LEXICON_MODEL, LEXICON_GROUPS, LEXICON_OFFSETS, LEXICON_FILES };

// A loaded lexicon: the four files in static data and their records.
struct Lexicon {
  const LexiconEntryFile* entries = nullptr;
  const LexiconModel* model = nullptr;
  const LexiconGroups* groups = nullptr;
  const LexiconOffsets* offsets = nullptr;
  SycStadFile* files[LEXICON_FILES] = {};
};

// Finds and loads the section's four files, with the section's messages.
// False after the messages; nothing is then held.
bool LexiconLoad(LexiconSection section, const char* module, Lexicon* lex);
// Lets go of the files (they are unloaded with static data).
void LexiconRelease(Lexicon* lex);
// LexiconLookup on a loaded lexicon.
int LexiconFind(const Lexicon& lex, const char* word, LexiconRecord* record);

// In static data each file is one block: SycDataHead (magic "LEXENT",
// "LEXMOD", "LEXGRP" or "LEXOFF"), then the file's loaded form: the entry
// file's LexiconEntryFile and its bytes; the LexiconModel; the
// LexiconGroups; the LexiconOffsets and its values.
//
// A file's text compiled into its block; false with the reason in *why.
bool LexiconCompile(LexiconFile kind, std::string_view text, std::vector<uint8_t>* block, std::string* why);
// The loaded form a block holds, checked whole: its head; its size against
// the bytes, offsets or table it announces; the model's totals
// (LexiconModelCheck); every length's blocks of the group table within
// its total of blocks. Null with what is wrong in *why.
const void* LexiconView(LexiconFile kind, const uint8_t* block, size_t size, std::string* why);

// The checks, on files in memory (also used by the fuzz target); each false
// with the reason in *why.
bool LexiconParseModel(std::string_view text, LexiconModel* m, std::string* why);
// The group table's counts of blocks per key length, from length 0.
bool LexiconParseGroups(std::string_view text, std::vector<int32_t>* counts, std::string* why);
bool LexiconParseOffsets(std::string_view text, std::vector<uint32_t>* offsets, std::string* why);
// The group table's blocks are as many as the offsets; the offsets increase
// and each block's first key byte lies inside the entry file.
bool LexiconCheckIndex(uint32_t entry_size, uint32_t blocks, const uint32_t* offsets,
                       uint32_t count, std::string* why);
// The loaded form of the group table.
LexiconGroups LexiconGroupsOf(const std::vector<int32_t>& counts);

// A lexicon held in ordinary memory, for tools and tests: the four files'
// contents in their loaded forms.
struct LexiconMemory {
  std::vector<uint32_t> entries;  // LexiconEntryFile, then the bytes
  std::vector<uint32_t> offsets;  // LexiconOffsets, then the offsets
  LexiconModel model{};
  LexiconGroups groups{};
};
// Builds it from the files' contents, with every check of a load; false
// with the reason in *why.
bool LexiconMemoryBuild(std::string_view entries, std::string_view model, std::string_view groups,
                        std::string_view offsets, LexiconMemory* lex, std::string* why);
// LexiconLookup and LexiconEntryText on it.
int LexiconMemoryLookup(const LexiconMemory& lex, const char* word, LexiconRecord* record);
std::string LexiconMemoryText(const LexiconMemory& lex, const char* word);

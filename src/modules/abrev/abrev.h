// abrev: the abbreviation module. It reads the word stream of the
// pretreatment module (SYC_PTM_WORD and SYC_PTM_SEPR items) and replaces
// abbreviations by their written-out text. A word is searched whole or in
// parts cut at full stops, commas, hyphens, slashes, backslashes and blanks,
// longest span first, then leftmost, in the table of the voice's language;
// the expansion leaves as words separated by SYC_PTM_SEPR " ".
//
// The tables are text files ("abb_usa.txt" for American English), one
// abbreviation a line followed by its expansion, ended by a "***" line; they
// are loaded once into static data with an index sorted by abbreviation.
#pragma once

#include <cstdint>
#include <cstdio>

#include "kernel/module.h"
#include "kernel/static_data.h"

struct SycStadFile;

// A loaded table: entries in file order, an index in increasing unsigned byte
// order of the abbreviations.
struct AbrevTable {
  const uint32_t* index = nullptr;  // offsets of the entries (execution area)
  int count = 0;
};

// The loader of an abbreviation file, for SycLoadStad: the result is an
// 8-byte header (index offset, entry count) in the execution area.
int AbrevLoadFile(void* arg, SycStadFile* rec, void* user);
// Reads an open abbreviation file (name: for the reports) into static data;
// the header's offset, 0 on failure.
SycOff AbrevReadTable(FILE* f, const char* name);
// The table whose header lies at head.
bool AbrevTableAt(SycOff head, AbrevTable* out);
// The table a loaded record holds, each offset checked against memory of
// the area (the record may come from an image); false when damaged.
bool AbrevTableOf(const SycStadFile* rec, AbrevTable* out);
// The expansion of an abbreviation, or null. Among entries with the same
// abbreviation, the first of the file.
const char* AbrevLookup(const AbrevTable& table, const char* key);

// The module's table entry.
SycModule AbrevModuleEntry();

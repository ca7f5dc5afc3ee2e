// except: the exception module. It applies the user dictionary of the voice
// to the word stream (SYC_PTM_WORD and SYC_PTM_SEPR items, after the
// abbreviation module): an entry of one to five words gives each word a
// transcription or a replacement text, and optionally a category; matched
// words leave as SYC_EXCEPT items, which the tokenizer takes as they are.
//
// Dictionary file (named in the voice file, found in the voice directory or
// the current directory): an optional character-set comment on the first
// line (else code page 437), then one entry a logical line:
//   words : [phonetic labels ## ...] (categories)   a transcription
//   words : <replacement ## ...> (categories)       a replacement text
// with one part per word separated by "##"; "/i" in the code makes the entry
// match in any case.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "kernel/module.h"

struct SycStadFile;

constexpr int kExceptMaxWords = 5;

// A compiled dictionary: one block whose offsets count from its start.
//   +0 size, +4 entry count, +8 most words of an entry, +12 hash table offset
//   entries: key NUL code NUL, padding to 4, 32-bit link to the next entry of
//   the chain (0 at the end); table: p, then p chain heads (0: none).
struct ExceptDict {
  const uint8_t* base = nullptr;
  uint32_t size = 0;
  uint32_t count = 0;
  int max_words = 0;
  uint32_t table = 0;
};

// Compiles a dictionary file (reports name its faults). False when the file
// cannot be read; an empty file gives an empty dictionary.
bool ExceptCompile(FILE* f, const char* name, std::vector<uint8_t>* out);
// Checks a compiled block (it may come from an image) and views it.
bool ExceptDictView(const uint8_t* block, size_t available, ExceptDict* out);
// The entries lie in file order from ExceptFirstEntry up to the hash table;
// each one's key and code text, and the offset of the next.
constexpr uint32_t ExceptFirstEntry = 16;
const char* ExceptEntryKey(const ExceptDict& dict, uint32_t off);
const char* ExceptEntryCode(const ExceptDict& dict, uint32_t off);
uint32_t ExceptEntryAfter(const ExceptDict& dict, uint32_t off);
// The code text of the entry with this key, or null.
const char* ExceptLookup(const ExceptDict& dict, const char* key);
// The loader for SycLoadStad: the compiled block in the execution area.
int ExceptLoadFile(void* arg, SycStadFile* rec, void* user);
bool ExceptDictOf(const SycStadFile* rec, ExceptDict* out);

// The module's table entry.
SycModule ExceptModuleEntry();

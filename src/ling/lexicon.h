// The English lexicon: for a word, its part-of-speech tags and its
// pronunciations, one per tag and per accent, found in a compressed entry
// file without ever expanding it in memory.
//
// A lookup codes the word into its key (lexicon_coder.h), finds the block of
// keys of that length whose first key is the nearest below it through the
// group table and the block offsets, scans the block's records for the key
// and decodes the matching entry text, which it parses into a LexiconRecord.
//
// Entry file: blocks of records; a block holds records of the keys of one
// length L and one first byte (lexbuild cuts a block every 16 records),
// sorted by key (bytes unsigned). A record
// is one length byte N (from its first key byte to the next record's), the
// L key bytes, then N - L - 1 bytes of coded entry text. Block k's offset
// points at the length byte of its first record. The records of one key
// length follow one another in key order; a scan never passes their end
// (the next length's first block, or the end of the file).
//
// Entry text, once decoded and expanded: "word/NN/VB r * e . k @ d" - the
// tags, then pronunciations separated by "/" ("." between syllables, "*"
// and "~" before the vowel of a syllable with primary or secondary stress).
// "//" separates readings of one spelling, each with the tags that select
// it: "lead/VB/NN/VBD // /VB l * ii d // /NN/VBD l * e d" (the first reading
// may list tags only, to give all of them in order of likelihood).
#pragma once

#include <cstdint>
#include <string>

#include "ling/lexicon_coder.h"

// The entry file as loaded: its size, then its bytes.
struct LexiconEntryFile {
  uint32_t size;
};
inline const uint8_t* LexiconEntryBytes(const LexiconEntryFile* f) {
  return reinterpret_cast<const uint8_t*>(f + 1);
}

// The group table as loaded: for each key length, the index of its first
// block and the number of its blocks (0 when none); the number of blocks of
// every length (those of keys longer than LEXICON_MAX_KEY included).
struct LexiconGroups {
  int32_t first[LEXICON_MAX_KEY + 1];
  int32_t count[LEXICON_MAX_KEY + 1];
  int32_t blocks;
};

// The block offsets as loaded: their number, then the offsets.
struct LexiconOffsets {
  uint32_t count;
};
inline const uint32_t* LexiconOffsetValues(const LexiconOffsets* o) {
  return reinterpret_cast<const uint32_t*>(o + 1);
}

constexpr int LEXICON_AREA = 255;      // bytes of each area of a record
constexpr int LEXICON_TRIPLES = 16;    // tags with pronunciations per record
constexpr uint8_t LEXICON_NONE = 255;  // an offset that stands for none
constexpr int LEXICON_ACCENT_GB = 826;
constexpr int LEXICON_ACCENT_US = 850;

// The result of a lookup (560 bytes).
struct LexiconRecord {
  char pron[LEXICON_AREA];  // distinct pronunciations, each NUL-terminated
  char tags[LEXICON_AREA];  // distinct tags separated by "/", NUL-terminated
  // Per tag: the tag's offset in tags, the offset in pron of its
  // pronunciation for the default accent, and for accent 850.
  uint8_t triples[LEXICON_TRIPLES][3];
  uint8_t pron_used;     // bytes of pron in use
  uint8_t triple_bytes;  // three times the number of triples
};
static_assert(sizeof(LexiconRecord) == 560);

// Clears the record and fills it with the entry of the word (spelt as
// stored: the callers lower-case it). Returns 0 when the word is absent
// (or its entry is damaged or holds neither tags nor pronunciations), 1
// otherwise. Never reads outside the entry
// file, whatever its bytes; model, groups and offsets are those checked at
// load (lexicon_load.h).
int LexiconLookup(const LexiconEntryFile* entries, const LexiconModel* model,
                  const LexiconGroups* groups, const LexiconOffsets* offsets, const char* word,
                  LexiconRecord* record);

// The word's entry text as stored ("record/NN r * e . k @ d // ..."), or ""
// when the word is absent; for people who tune the data.
std::string LexiconEntryText(const LexiconEntryFile* entries, const LexiconModel* model,
                             const LexiconGroups* groups, const LexiconOffsets* offsets,
                             const char* word);

// The pronunciation for the tag and accent: that of the tag's reading for
// the accent (850, or the default accent for any other value), else for the
// other accent. Without a tag, with a tag the entry does not list, or when
// the tag's reading has none: the entry's first pronunciation, "" when the
// entry has none (the word is then read by rule). Null for an empty record.
const char* LexiconPronunciation(const LexiconRecord* record, const char* tag, int accent);

// The tags, most likely first, separated by "/"; null for an empty record.
const char* LexiconTags(const LexiconRecord* record);

LexiconRecord* LexiconNewRecord();
void LexiconFreeRecord(LexiconRecord* record);

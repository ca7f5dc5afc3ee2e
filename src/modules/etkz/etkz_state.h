// The tokenizer's instance: per-voice settings, options, the stock of words
// and other items, the line and the token groups.
#pragma once

#include <cstddef>

#include "kernel/item.h"
#include "kernel/stream.h"
#include "kernel/module.h"
#include "kernel/task.h"
#include "ling/atoms.h"
#include "ling/cell.h"
#include "modules/etkz/scanner.h"

namespace etkz {

constexpr const char* kSource = "KESTRANE3\\TOKENIZER\\SYC_TKZ";
constexpr int kCells = 750;
constexpr int kUsableCells = 748;
constexpr int kSideItems = 100;
constexpr int kStockLimit = 250;
constexpr int kLineSize = 2048;
constexpr int kLineMax = 2045;
constexpr int kWordMax = 256;
constexpr int kAlphabetDos = 0;
constexpr int kAlphabetIso = 11;
constexpr int kAlphabetVoice = 127;

// Private keys of the cells that stand for other items.
inline constexpr AtomName kSideIndexName{"unknown"};
inline constexpr Atom ATOM_SIDE_INDEX = &kSideIndexName;
inline constexpr AtomName kItemCodeName{"type"};
inline constexpr Atom ATOM_ITEM_CODE = &kItemCodeName;

struct VoiceSettings {
  bool active = false;
  int country = 0;
  int alphabet = kAlphabetVoice;
};

struct State {
  SycTask* task = nullptr;
  VoiceSettings voices[MAX_SYC_VOX];
  int voice = 0;
  VoiceSettings current;
  bool strip_accents = false;
  int alphabet = kAlphabetIso;

  Cell* cells[kCells] = {};
  int stocked = 0;  // cells of the stock (words and other items)
  bool words_pending = false;
  SycItem side[kSideItems] = {};
  int side_count = 0;
  int others = 0;  // other items since the last processing

  char line[kLineSize + 2] = {};
  size_t line_length = 0;
  int tokens = 0;  // token cells after the stock
  // Where each stocked word starts in the line (-1: not in it) and how many
  // tokens were made from it; the scanner is within word scan_cell. A match
  // over several words ("9 AM") gives its tokens to the first of them, so
  // that the other items keep their places among the words.
  int word_start[kCells] = {};
  int word_tokens[kCells] = {};
  int scan_cell = -1;

  ScanModes modes;
  int sentence = 1;
  Scanner* scanner = nullptr;
  char read[SYC_PAYLOAD_MAX + 1];
};

// Makes voice the current voice, with its settings (none out of range).
void TakeVoice(State& st, int voice);

// Stocking and processing (etkz_stock.cc).
void StockWord(State& st, const char* word);
// An other item (its payload kept) is written at once when nothing is
// stocked; an exception item brings the word of its token (null otherwise).
// Returns false when a write failed.
bool StockOther(State& st, SycItem item, const char* except_word);
// Scans the stocked words and writes the tokens and the stocked items in
// order; returns false when a write failed.
bool ProcessStock(State& st);
// Forgets everything stocked (kept payloads are released).
void ClearStock(State& st);

}  // namespace etkz

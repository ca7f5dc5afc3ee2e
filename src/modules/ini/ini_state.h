// Internal state and steps of the pretreatment module.
#pragma once

#include "kernel/item.h"
#include "kernel/module.h"
#include "kernel/task.h"

namespace ini {

constexpr int kWordMax = 256;   // longest word: the limit of the handled languages
constexpr int kShortLimit = 25; // word limit of the other languages
constexpr int kTextMax = 512;   // pending word and text read, together
constexpr int kReadError = 1808;  // end value after a failed payload read

// Scan states.
enum Scan : int {
  kScanNormal = 0,
  kScanHyphen = '+',  // the pending word ends with a hyphen at a line end
  kScanCut = '|',     // the last word was cut at the limit
  kScanExcept = 3,    // right after an exception item
};

// Module-wide: the language of every voice, copied at load.
struct Settings {
  int language[MAX_SYC_VOX] = {};
};
Settings& ModuleSettings();

struct State {
  SycTask* task = nullptr;
  int voice = 0;
  bool active[MAX_SYC_VOX] = {};
  bool current_active = false;
  char word[kWordMax + 1] = {};  // the pending word, NUL-terminated
  int word_len = 0;
  int scan = kScanNormal;
  int limit = kWordMax;
  int pending = 0;  // payload bytes of the current SYC_TXT still to read
};

// True for the languages whose text the module cuts into words.
bool HandledLanguage(int language);

// Reads the next piece of the current text item and cuts it.
void TextStep(State& st);
// Cuts text into words and separators. buf holds the pending word followed
// by the new text, n characters in all (at most kTextMax); it is worked on in
// place. What the next text may continue becomes the pending word.
void Split(State& st, char* buf, int n);
// Writes the pending word with a separator (a hyphen at a line end is
// dropped first).
void FlushWord(State& st);
// Writes the pending word as it stands (a hyphen kept) with a separator.
void WritePending(State& st);

}  // namespace ini

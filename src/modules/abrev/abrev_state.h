// Internal state of the abbreviation module.
#pragma once

#include <string>

#include "appl/queue.h"
#include "kernel/item.h"
#include "kernel/task.h"
#include "modules/abrev/abrev.h"

namespace abrev {

constexpr int kLanguages = 12;
constexpr int kWordMax = 510;  // characters of a word read from an item

// Module-wide data, made by the load entry: one table per language and the
// language of each voice that uses one.
struct Module {
  AbrevTable table[kLanguages];
  bool tried[kLanguages] = {};
  int language[MAX_SYC_VOX] = {};
};
Module& Modules();

// Word states between items.
enum WordState {
  kNothing = 0,
  kNotifHeld = 1,  // a SYC_NOTIF followed the word directly and is held
  kAfterWord = 2,  // the last item was a word
  kDotTaken = 3,   // while expanding: the pending word took the new word's full stop
};

struct State {
  SycTask* task = nullptr;
  int voice = 0;
  bool active[MAX_SYC_VOX] = {};
  bool current_active = false;
  SycWaitQueue queue;  // notifications held behind a word
  std::string pending;  // the word being expanded
  std::string word;     // the word read last, held until the next item
  int state = kNothing;
};

// The word step: the held word becomes the pending word and is expanded;
// with an item, its text becomes the new held word. False when the item
// could not be read (the task has then ended).
bool WordStep(State& st, const SycItem* item);
// Expands the held word and writes the held notifications; empties both
// words and the state.
void FlushWords(State& st);

}  // namespace abrev

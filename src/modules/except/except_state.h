// Internal state of the exception module.
#pragma once

#include <string>
#include <vector>

#include "kernel/item.h"
#include "kernel/task.h"
#include "modules/except/except.h"

namespace except {

// Module-wide: the options and, per voice, its dictionary.
struct VoiceDict {
  SycStadFile* rec = nullptr;  // located by the load entry
  std::string path;
  std::vector<uint8_t> own;  // the compiled block in ordinary memory (/H)
  ExceptDict dict;
  bool loaded = false;
};
struct Module {
  bool disabled = false;   // /h
  bool in_memory = false;  // /H
  int language[MAX_SYC_VOX] = {};
  VoiceDict voice[MAX_SYC_VOX];
};
Module& Modules();

// One word of the window and the separators and notifications met after it.
struct WindowWord {
  std::string text;
  std::vector<SycItem> after;  // kernel blocks (negative length) or immediates
};

struct State {
  SycTask* task = nullptr;
  int voice = 0;
  bool has_dict[MAX_SYC_VOX] = {};
  const ExceptDict* dict = nullptr;  // of the current voice, or null
  std::vector<WindowWord> window;
  std::string punct;           // trailing punctuation of the window's last word
  bool sentence_start = true;  // the previous word closed a sentence
};

void SelectVoice(State& st, int voice);
// A word item's text joins the window; lookups run as it fills.
void AddWord(State& st, std::string word);
// Queues an item behind the window's last word (false: nothing to queue behind).
bool QueueBehind(State& st, SycItem& item);
// Looks up until the window is empty.
void FlushWindow(State& st);
// Empties the window, dropping the queued items.
void ClearWindow(State& st);

}  // namespace except

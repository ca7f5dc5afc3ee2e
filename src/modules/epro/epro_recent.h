// The recent-word stack: the last 20 distinct content words, so that a word
// said again shortly after ("given" information) can be left unaccented.
//
// A ring of 20 slots; the newest word is on top. Looking a word up gives its
// distance from the top (1 for the word pushed last, counting the words
// held, 0 when absent) and brings it to the top: a word found at distance 1
// stays, one found deeper moves (its old slot is marked moved), one not
// found is pushed, reusing the oldest slot. Each slot keeps its own copy of
// the bytes, so that the stack's memory stays bounded however long a text
// runs without a clearing mark.
#pragma once

#include <string>

constexpr int EPRO_RECENT_WORDS = 20;

struct EproRecent {
  enum Mark : unsigned char { EMPTY, USED, MOVED };
  Mark mark[EPRO_RECENT_WORDS] = {};
  std::string word[EPRO_RECENT_WORDS];
  int top = -1;  // slot of the newest word, -1 when none was pushed
};

// The word's distance from the top before this lookup (0: not held), after
// which the word is on top.
int EproRecentLookup(EproRecent* r, const char* word);
void EproRecentClear(EproRecent* r);

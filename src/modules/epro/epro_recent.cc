/*
 * Walks the recent-word ring from the newest slot toward older ones, then moves a found word to
 * the top or pushes a new one. Clearing empties every slot and resets top to -1.
 */
#include "modules/epro/epro_recent.h"

namespace {

int Older(int slot) { return (slot + EPRO_RECENT_WORDS - 1) % EPRO_RECENT_WORDS; }

}  // namespace

int EproRecentLookup(EproRecent* r, const char* word) {
  int distance = 0;
  int found = -1;
  if (r->top >= 0) {
    int slot = r->top;
    for (int k = 0; k < EPRO_RECENT_WORDS; ++k, slot = Older(slot)) {
      // Slots marked MOVED or EMPTY are skipped and not counted, so the distance counts only the
      // words actually held.
      if (r->mark[slot] != EproRecent::USED) continue;
      ++distance;
      if (r->word[slot] == word) {
        found = slot;
        break;
      }
    }
  }
  if (found == r->top && found >= 0) return 1;
  if (found >= 0) r->mark[found] = EproRecent::MOVED;
  r->top = (r->top + 1) % EPRO_RECENT_WORDS;
  r->mark[r->top] = EproRecent::USED;
  r->word[r->top].assign(word);
  return found >= 0 ? distance : 0;
}

void EproRecentClear(EproRecent* r) {
  for (int k = 0; k < EPRO_RECENT_WORDS; ++k) {
    r->mark[k] = EproRecent::EMPTY;
    r->word[k].clear();
  }
  r->top = -1;
}

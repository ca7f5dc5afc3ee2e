// The stocking frame of the sentence-level English modules (tagger,
// transcriber, parser): tokens are held in a ring of cells until a stretch
// of text (a sentence) is complete, processed together by the module's own
// step, and written out in order with every other item at its place.
// Items that are not tokens pass at once when no word is held.
//
// A module keeps a Stock in its state, opens it in its init entry with its
// sizes and steps, and takes StockTaskGo, StockTaskClose and
// StockTaskInterrupt as its go, close and interrupt entries.
#pragma once

#include <vector>

#include "kernel/item.h"
#include "kernel/module.h"
#include "kernel/syk.h"
#include "kernel/task.h"
#include "ling/cell.h"

struct StockSizes {
  int ring_cells;   // cells of the ring
  int stock_limit;  // cells held before processing is forced
  int side_items;   // other items held at most
  int batch;        // cells written per turn
};

inline constexpr StockSizes kTaggerStock{500, 500, 100, 37};
inline constexpr StockSizes kTranscriberStock{500, 500, 100, 37};
inline constexpr StockSizes kParserStock{1500, 500, 100, 37};

struct Stock;

// The module's entry points into the frame.
struct StockSteps {
  const char* source;  // source name quoted by the messages
  // Processes the held stock (cells 0 to count - 1); 1 when done, 0 to be
  // called again at the next turn (a stage per turn). It may rewrite the
  // stock, up to ring_cells cells, and set count.
  int (*process)(Stock* s);
  // Optional: sees every item that is not a token while the module is
  // active, before it is held (its payload, if any, in a kernel block); 1
  // when it took the item (and dropped its payload), which is then not held.
  int (*take)(Stock* s, SycItem* item);
  // Optional: an interrupt has emptied the stock.
  void (*clear)(Stock* s);
};

struct Stock {
  SycTask* task = nullptr;
  StockSizes sizes{};
  const StockSteps* steps = nullptr;
  void* module = nullptr;  // the module's state, for its steps

  std::vector<Cell*> ring;  // the cells, made at open
  int start = 0;            // ring index of the first held cell; 0 whenever
                            // the stock is processed, so that a step may
                            // reorder the ring's cells in place
  int count = 0;            // cells held
  std::vector<SycItem> side;  // other items held (payloads in kernel blocks)
  int side_next = 0;          // running index modulo side_items
  int side_count = 0;
  bool words_pending = false;  // a token was held since the last processing
  bool process_now = false;

  // Voice settings: per voice, and those of the current voice.
  int voice_active[MAX_SYC_VOX] = {};
  int voice_country[MAX_SYC_VOX] = {};
  int voice = 0;
  int active = 0;
  int country = 0;  // 826 Great Britain, 850 United States
};

// Makes the ring and takes the voice settings: a voice is active when the
// channel uses it (mark 1 to 3) and it speaks English; the current voice is
// the one marked 1, else the default one. 1, or 0 when memory is short.
int StockOpen(Stock* s, SycTask* task, const StockSizes& sizes, const StockSteps* steps, void* module,
              const int* vox_marks);
// Drops what is held and frees the ring.
void StockClose(Stock* s);

// Items after which a stock is processed and written: a voice change, a
// flush, an end, or a mark of a phrase or larger.
bool StockForcing(const SycItem& it);
// The go loop of the module's task.
int StockGo(Stock* s);
// SYC_INT_CLEAR and SYC_INT_RESET (data: a voice index, taken when not
// negative) empty the stock; 1 for those, 0 for other codes.
int StockInterrupt(Stock* s, int code, void* data);
// True when a voice is read with the current voice's settings (both active
// or both not, the same country): a change to it need not end a sentence.
bool StockReadsAlike(const Stock* s, int voice);
// Makes a voice current (inactive, country 0, when out of range).
void StockSetVoice(Stock* s, int voice);

// The go, close and interrupt entries of a module whose task state is a
// State holding its Stock in `stock`. A task without state (its init failed)
// reads nothing: go returns its status word, interrupt handles nothing.
template <class State>
int StockTaskGo(SycTask* t) {
  State* st = SycState<State>(t);
  return st ? StockGo(&st->stock) : SykStatus(t);
}
template <class State>
void StockTaskClose(SycTask* t) {
  if (State* st = SycState<State>(t)) StockClose(&st->stock);
  SycCloseState<State>(t);
}
template <class State>
int StockTaskInterrupt(SycTask* t, int code, void* data) {
  State* st = SycState<State>(t);
  return StockInterrupt(st ? &st->stock : nullptr, code, data);
}

// The i-th cell from the start of the stock.
inline Cell* StockCell(const Stock* s, int i) {
  return s->ring[static_cast<size_t>((s->start + i) % s->sizes.ring_cells)];
}
// The item code of a cell that holds an other item, -1 for a token.
int StockOtherCode(Cell* c);

// The tokenizer's stock: words and other items held until a stretch of text
// is complete, then scanned as one line and written out in order.
#include <cstring>

#include "kernel/stream.h"
#include "kernel/trace.h"
#include "ling/cp437.h"
#include "ling/lngst.h"
#include "modules/etkz/etkz_state.h"

namespace etkz {

namespace {

// The test is on the type of the side index, not its value, so an item at side index 0 still
// counts as an other item.
bool IsOther(Cell* c) { return CellValueType(ATOM_SIDE_INDEX, c) != 0; }

// The word an exception item brings, in Windows-1252 (null when none).
const char* ExceptWord(Cell* c) {
  // Only cells of exception items carry a word, stored by StockOther; cells of other items give
  // null.
  return CellGetInt(ATOM_ITEM_CODE, c) == SYC_EXCEPT ? CellGetText(ATOM_LNGST_WORD, c) : nullptr;
}

// When there is an exception word, a _EXCEPT_ token of that word is written before the item; the
// function returns false at the first failed write.
bool PutItem(State& st, SycItem& item, const char* except_word) {
  if (except_word) {
    CellPtr token(CellNew());
    CellSetText(ATOM_LNGST_WORD, except_word, token.get());
    CellSetText(ATOM_LNGST_COMMENT, "_EXCEPT_", token.get());
    if (LngstWriteToken(st.task, token.get(), kSource) < 0) return false;
  }
  return SycPut(st.task, &item) >= 0;
}

bool PutToken(State& st, Cell* c) {
  int r = LngstWriteToken(st.task, c, kSource);
  if (r < 0) return false;
  // After a token that ends a sentence is written (result 1), a sentence mark numbered from
  // st.sentence follows it.
  if (r == 1 && CellValueType(ATOM_LNGST_EOS, c) != 0)
    if (SycPutPhrase(st.task, &st.sentence) < 0) return false;
  return true;
}

void TakeToken(void* context, const Token& t) {
  State& st = *static_cast<State*>(context);
  // Tokens fill the cells after the stock; once they reach kUsableCells, further tokens are lost.
  if (st.stocked + st.tokens >= kUsableCells) return;  // no room: dropped
  Cell* c = st.cells[st.stocked + st.tokens];
  switch (t.kind) {
    case TokenKind::kWord: CellSetText(ATOM_LNGST_WORD, t.text, c); break;
    case TokenKind::kPunct: CellSetText(ATOM_LNGST_PUNCT, t.text, c); break;
    case TokenKind::kBracket: CellSetText(ATOM_LNGST_BRACKET, t.text, c); break;
  }
  if (t.eos) CellSetText(ATOM_LNGST_EOS, t.eos, c);
  if (t.cls) CellSetText(ATOM_LNGST_COMMENT, t.cls, c);
  ++st.tokens;
  // The word the match began in: the last stocked word starting at or
  // before it (matches come in the line's order).
  for (int i = st.scan_cell + 1; i < st.stocked; ++i) {
    if (st.word_start[i] < 0) continue;
    if (st.word_start[i] > t.offset) break;
    st.scan_cell = i;
  }
  // A token before every word start leaves scan_cell at -1 and belongs to no word; ProcessStock
  // writes such tokens at the end.
  if (st.scan_cell >= 0) ++st.word_tokens[st.scan_cell];
}

void ResetCounts(State& st) {
  st.stocked = 0;
  st.side_count = 0;
  st.others = 0;
  st.tokens = 0;
  st.words_pending = false;
}

void JoinWords(State& st) {
  st.line_length = 0;
  for (int i = 0; i < st.stocked; ++i) {
    Cell* c = st.cells[i];
    st.word_start[i] = -1;
    st.word_tokens[i] = 0;
    // Cells of other items keep their contents; only word cells are cleared here, so that they can
    // take tokens.
    if (IsOther(c)) continue;
    const char* w = CellGetText(ATOM_LNGST_WORD, c);
    size_t n = w ? std::strlen(w) : 0;
    // A word that would push the line past kLineMax is left out, keeping word_start at -1, and it
    // gets no tokens.
    if (w && st.line_length + n + 1 <= static_cast<size_t>(kLineMax)) {
      st.word_start[i] = static_cast<int>(st.line_length);
      std::memcpy(st.line + st.line_length, w, n);
      st.line_length += n;
      st.line[st.line_length++] = ' ';
    }
    CellClear(c);
  }
  st.line[st.line_length] = '\0';
  st.line[st.line_length + 1] = '\0';
}

}  // namespace

void StockWord(State& st, const char* word) {
  CellSetText(ATOM_LNGST_WORD, word, st.cells[st.stocked++]);
  // While words are pending, later other items are stocked after them instead of being written at
  // once.
  st.words_pending = true;
}

bool StockOther(State& st, SycItem item, const char* except_word) {
  ++st.others;
  // With nothing stocked, an other item is written at once, so items between sentences never wait.
  if (!st.words_pending && st.stocked == 0) return PutItem(st, item, except_word);
  Cell* c = st.cells[st.stocked++];
  CellSetInt(ATOM_SIDE_INDEX, st.side_count, c);
  CellSetInt(ATOM_ITEM_CODE, item.code, c);
  if (except_word) CellSetText(ATOM_LNGST_WORD, except_word, c);
  // The item is copied into the side array, and the cell keeps only its index and code.
  st.side[st.side_count++] = item;
  return true;
}

bool ProcessStock(State& st) {
  JoinWords(st);
  st.tokens = 0;
  st.scan_cell = -1;
  if (st.line_length > 0) {
    const char* error = nullptr;
    TokenSink sink{&st, TakeToken};
    if (!ScanLine(st.scanner, st.line, st.line_length, st.current.country, st.modes, sink, &error))
      SYC_REPORT(SYC_TRACE_ATTENTION, st.task, "%s\n", error ? error : "scanner failed");
  }
  bool ok = true;
  int token = st.stocked;
  const int end = st.stocked + st.tokens;
  // The stock is walked in its original order: each other item is written in place, and each word
  // writes the number of tokens counted for it, taken in turn from the token cells.
  for (int i = 0; i < st.stocked; ++i) {
    Cell* c = st.cells[i];
    if (IsOther(c)) {
      SycItem& item = st.side[CellGetInt(ATOM_SIDE_INDEX, c)];
      ok = ok && PutItem(st, item, ExceptWord(c));
      // After the first failure nothing more is written, and the failed item and every later one
      // have their payloads dropped.
      if (!ok) SycDrop(st.task, &item);
    } else {
      for (int k = 0; k < st.word_tokens[i] && token < end; ++k, ++token) {
        ok = ok && PutToken(st, st.cells[token]);
        CellClear(st.cells[token]);
      }
    }
    CellClear(c);
  }
  for (; token < end; ++token) {  // none: the first word starts the line
    ok = ok && PutToken(st, st.cells[token]);
    CellClear(st.cells[token]);
  }
  ResetCounts(st);
  return ok;
}

void ClearStock(State& st) {
  for (int i = 0; i < st.side_count; ++i) {
    SycItem& item = st.side[i];
    if (item.length < 0 && item.data) SycDrop(st.task, &item);
  }
  for (int i = 0; i < kCells; ++i)
    if (st.cells[i]) CellClear(st.cells[i]);
  ResetCounts(st);
  // The line is emptied too, so nothing scanned before the clear carries over.
  st.line_length = 0;
  st.line[0] = st.line[1] = '\0';
}

}  // namespace etkz

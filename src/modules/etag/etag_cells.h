// The tagger on the token cells of the stock: tagging the word and
// punctuation cells in order, and attaching an exception item's tag and
// transcription to the word it follows.
#pragma once

#include "kernel/item.h"
#include "ling/cell.h"
#include "modules/etag/etag_tagger.h"

// Tags the word and punctuation cells among cells[0..count) (other cells are
// skipped) and stores each one's tag as "Lngst_tag". Returns the number of
// tagged cells.
int EtagTagCells(Cell* const* cells, int count, const EtagTables& rules,
                 const EtagLexicon& lexicon, const EtagOptions& options);

// Gives the last cell with a word among cells[0..count) the exception's tag
// and transcription (those that are not empty) when its word equals the
// exception's word exactly. True when a cell took them.
bool EtagAttachException(Cell* const* cells, int count, const SycExcept& entry);

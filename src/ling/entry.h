// Entries: the attribute sets behind cells. An entry is a doubly linked
// list of key-value pairs sorted by ascending atom, reached through a
// cursor that remembers the pair last visited, so that successive accesses
// to the same or neighbouring keys cost a comparison or two.
#pragma once

#include <cstdint>

#include "ling/atoms.h"

// Value types of a pair.
enum : int {
  CELL_INTEGER = 1,  // 32-bit signed, by value
  CELL_REAL = 2,     // double, by value
  CELL_STRING = 3,   // private copy (malloc), owned and freed by the pair
  CELL_POINTER = 4,  // the caller's pointer, never freed here
};

// Eight bytes: an integer, a double or a pointer, by type.
union CellValue {
  int32_t i;
  double f;
  void* p;
};

struct CellPair {
  CellValue value;
  CellPair* next;
  CellPair* prev;
  int type;
  Atom key;
};

struct CellEntry {
  int32_t count;         // number of pairs
  int32_t cursor_index;  // 0-based position of the cursor pair
  CellPair* cursor;        // none while empty
};

CellEntry* CellEntryNew();
// Frees the pairs (and the strings they own) and the entry.
void CellEntryFree(CellEntry* e);
// A deep copy: strings duplicated, pointers shared, cursor at the same index.
CellEntry* CellEntryCopy(const CellEntry* e);
// Binary search from the cursor. 0 when found (cursor on the pair); else the
// cursor rests on the last pair probed and the sign says on which side of it
// the key belongs (positive: after it).
int CellEntryFind(Atom key, CellEntry* e);
// Stores the value; creates the entry when given none and returns it.
CellEntry* CellEntrySet(Atom key, int type, CellValue value, CellEntry* e);
// The stored eight bytes (all zero when the key is absent).
CellValue CellEntryGet(Atom key, int type, CellEntry* e);
// A new pair (a type-3 value is copied); none for an unknown type.
CellPair* CellPairNew(Atom key, int type, CellValue value, CellPair* prev, CellPair* next);

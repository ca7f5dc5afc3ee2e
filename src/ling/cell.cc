/*
 * Cell operations wrap the entry list of ling/entry.h. Each one first checks for a null cell,
 * reporting it through LingDiag under the operation's name, then delegates to CellEntrySet,
 * CellEntryGet, CellEntryFind, CellEntryCopy or CellEntryFree. A successful CellEntryFind leaves
 * the found pair at the list's cursor, where CellValueType and CellGetText read it. CellKeyAt
 * moves that same cursor.
 */
#include "ling/cell.h"

#include <cstdlib>

#include "ling/diag.h"

namespace {

constexpr const char* kSource = "GLOBAL\\LIBTARCH\\cell";

bool Present(Cell* c, const char* operation) {
  if (c) return true;
  LingDiag("%s (%s): NULL cell\n", kSource, operation);
  return false;
}

CellEntry* Set(Atom key, int type, CellValue v, Cell* c, const char* operation) {
  if (!Present(c, operation)) return nullptr;
  // The list returned by CellEntrySet replaces ent, which is how the first set on an empty cell
  // creates the list.
  c->ent = CellEntrySet(key, type, v, c->ent);
  return c->ent;
}

}  // namespace

// calloc leaves ent null, which is an empty cell.
Cell* CellNew() { return static_cast<Cell*>(std::calloc(1, sizeof(Cell))); }

void CellClear(Cell* c) {
  if (!c) return;
  CellEntryFree(c->ent);
  c->ent = nullptr;
}

void CellFree(Cell* c) {
  if (!c) return;
  CellEntryFree(c->ent);
  std::free(c);
}

Cell* CellCopy(const Cell* c) {
  if (!c) return nullptr;
  Cell* n = CellNew();
  if (!n) return nullptr;
  if (c->ent) {
    n->ent = CellEntryCopy(c->ent);
    // A failed copy of the entries frees the new cell, so the caller never gets a partial copy; an
    // empty source gives an empty copy.
    if (!n->ent) {
      std::free(n);
      return nullptr;
    }
  }
  return n;
}

CellEntry* CellSetInt(Atom key, int32_t value, Cell* c) {
  CellValue v{};
  v.i = value;
  return Set(key, CELL_INTEGER, v, c, "cell_iset");
}

CellEntry* CellSetDouble(Atom key, double value, Cell* c) {
  CellValue v{};
  v.f = value;
  return Set(key, CELL_REAL, v, c, "cell_fset");
}

CellEntry* CellSetText(Atom key, const char* value, Cell* c) {
  CellValue v{};
  v.p = const_cast<char*>(value);  // copied, never written through
  return Set(key, CELL_STRING, v, c, "cell_pset");
}

CellEntry* CellSetPointer(Atom key, void* value, Cell* c) {
  CellValue v{};
  v.p = value;
  return Set(key, CELL_POINTER, v, c, "cell_pset_nocopy");
}

int32_t CellGetInt(Atom key, Cell* c) {
  if (!Present(c, "cell_iget")) return 0;
  return CellEntryGet(key, CELL_INTEGER, c->ent).i;
}

double CellGetDouble(Atom key, Cell* c) {
  if (!Present(c, "cell_fget")) return 0.0;
  return CellEntryGet(key, CELL_REAL, c->ent).f;
}

void* CellGetPointer(Atom key, Cell* c) {
  if (!Present(c, "cell_pget")) return nullptr;
  const CellValue v = CellEntryGet(key, CELL_STRING, c->ent);
  // An integer or a double is never handed out as an address.
  const int type = CellValueType(key, c);
  return type == CELL_STRING || type == CELL_POINTER ? v.p : nullptr;
}

const char* CellGetText(Atom key, Cell* c) {
  // A null cell, an absent key or a non-string value gives none, without a diagnostic line.
  if (!c || CellEntryFind(key, c->ent) != 0 || c->ent->cursor->type != CELL_STRING) return nullptr;
  return static_cast<const char*>(c->ent->cursor->value.p);
}

Atom CellKeyAt(int n, Cell* c) {
  if (!Present(c, "cell_get_key")) return nullptr;
  CellEntry* e = c->ent;
  // A cell with no entries, or n outside 1 to the count, gives none.
  if (!e || n < 1 || n > e->count) return nullptr;
  // The cursor moves one pair at a time from its current index to n-1: from index 0, n=3 takes two
  // steps forward, and asking for keys 1, 2, 3 in turn takes one step each.
  while (e->cursor_index < n - 1) {
    e->cursor = e->cursor->next;
    ++e->cursor_index;
  }
  while (e->cursor_index > n - 1) {
    e->cursor = e->cursor->prev;
    --e->cursor_index;
  }
  return e->cursor->key;
}

int CellKeyCount(Cell* c) {
  if (!Present(c, "cell_get_num_keys")) return 0;
  return c->ent ? c->ent->count : 0;
}

int CellValueType(Atom key, Cell* c) {
  if (!Present(c, "cell_get_value_type")) return 0;
  return CellEntryFind(key, c->ent) == 0 ? c->ent->cursor->type : 0;
}

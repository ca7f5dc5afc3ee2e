// Cells: handles on attribute sets that map key atoms to typed values
// (integers, doubles, private string copies, or the caller's pointers).
// Operations take the key first and the cell last; every one of them
// accepts a null cell and then returns its failure value (none or 0).
#pragma once

#include <cstdint>
#include <memory>

#include "ling/atoms.h"
#include "ling/entry.h"

struct Cell {
  CellEntry* ent;  // none while the cell is empty; owned by the cell
};

Cell* CellNew();
void CellClear(Cell* c);  // frees the pairs; the cell stays, empty
void CellFree(Cell* c);
Cell* CellCopy(const Cell* c);

// Setters create the entry on first use and return it (none for a null cell).
CellEntry* CellSetInt(Atom key, int32_t value, Cell* c);
CellEntry* CellSetDouble(Atom key, double value, Cell* c);
CellEntry* CellSetText(Atom key, const char* value, Cell* c);  // stores a copy
CellEntry* CellSetPointer(Atom key, void* value, Cell* c);

// Getters return the value as stored, or 0 / 0.0 / none when it is absent.
int32_t CellGetInt(Atom key, Cell* c);
double CellGetDouble(Atom key, Cell* c);
// A string or pointer value; none when absent or of another type.
void* CellGetPointer(Atom key, Cell* c);
// A string value (type 3); none otherwise.
const char* CellGetText(Atom key, Cell* c);

// The n-th key in atom order (1-based); none outside 1 to the count.
Atom CellKeyAt(int n, Cell* c);
int CellKeyCount(Cell* c);
// The key's type code, 0 when absent.
int CellValueType(Atom key, Cell* c);

// Owning handle for code that keeps a cell in a scope.
struct CellDeleter {
  void operator()(Cell* c) const { CellFree(c); }
};
using CellPtr = std::unique_ptr<Cell, CellDeleter>;

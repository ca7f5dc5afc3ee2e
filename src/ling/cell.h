// Cells: handles on attribute sets that map key atoms to typed values
// (integers, doubles, private string copies, or the caller's pointers).
// Operations take the key first and the cell last; every one of them
// accepts a null cell and then returns its failure value (none or 0).
#pragma once

#include <cstdint>
#include <memory>

#include "ling/atoms.h"
#include "ling/entry.h"

struct cell {
  entry* ent;  // none while the cell is empty; owned by the cell
};

cell* cell_new();
void cell_clear(cell* c);  // frees the pairs; the cell stays, empty
void cell_free(cell* c);
cell* cell_copy(const cell* c);

// Setters create the entry on first use and return it (none for a null cell).
entry* cell_iset(Atom key, int32_t value, cell* c);
entry* cell_fset(Atom key, double value, cell* c);
entry* cell_pset(Atom key, const char* value, cell* c);  // stores a copy
entry* cell_pset_nocopy(Atom key, void* value, cell* c);

// Getters return the value as stored, or 0 / 0.0 / none when it is absent.
int32_t cell_iget(Atom key, cell* c);
double cell_fget(Atom key, cell* c);
// A string or pointer value; none when absent or of another type.
void* cell_pget(Atom key, cell* c);
// A string value (type 3); none otherwise.
const char* cell_sget(Atom key, cell* c);

// The n-th key in atom order (1-based); none outside 1 to the count.
Atom cell_get_key(int n, cell* c);
int cell_get_num_keys(cell* c);
// The key's type code, 0 when absent.
int cell_get_value_type(Atom key, cell* c);

// Owning handle for code that keeps a cell in a scope.
struct CellDeleter {
  void operator()(cell* c) const { cell_free(c); }
};
using CellPtr = std::unique_ptr<cell, CellDeleter>;

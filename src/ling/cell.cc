#include "ling/cell.h"

#include <cstdlib>

#include "ling/diag.h"

namespace {

constexpr const char* kSource = "GLOBAL\\LIBTARCH\\cell";

bool Present(cell* c, const char* operation) {
  if (c) return true;
  ling_diag("%s (%s): NULL cell\n", kSource, operation);
  return false;
}

entry* Set(Atom key, int type, CellValue v, cell* c, const char* operation) {
  if (!Present(c, operation)) return nullptr;
  c->ent = entry_set(key, type, v, c->ent);
  return c->ent;
}

}  // namespace

cell* cell_new() { return static_cast<cell*>(std::calloc(1, sizeof(cell))); }

void cell_clear(cell* c) {
  if (!c) return;
  entry_free(c->ent);
  c->ent = nullptr;
}

void cell_free(cell* c) {
  if (!c) return;
  entry_free(c->ent);
  std::free(c);
}

cell* cell_copy(const cell* c) {
  if (!c) return nullptr;
  cell* n = cell_new();
  if (!n) return nullptr;
  if (c->ent) {
    n->ent = entry_copy(c->ent);
    if (!n->ent) {
      std::free(n);
      return nullptr;
    }
  }
  return n;
}

entry* cell_iset(Atom key, int32_t value, cell* c) {
  CellValue v{};
  v.i = value;
  return Set(key, CELL_INTEGER, v, c, "cell_iset");
}

entry* cell_fset(Atom key, double value, cell* c) {
  CellValue v{};
  v.f = value;
  return Set(key, CELL_REAL, v, c, "cell_fset");
}

entry* cell_pset(Atom key, const char* value, cell* c) {
  CellValue v{};
  v.p = const_cast<char*>(value);  // copied, never written through
  return Set(key, CELL_STRING, v, c, "cell_pset");
}

entry* cell_pset_nocopy(Atom key, void* value, cell* c) {
  CellValue v{};
  v.p = value;
  return Set(key, CELL_POINTER, v, c, "cell_pset_nocopy");
}

int32_t cell_iget(Atom key, cell* c) {
  if (!Present(c, "cell_iget")) return 0;
  return entry_get(key, CELL_INTEGER, c->ent).i;
}

double cell_fget(Atom key, cell* c) {
  if (!Present(c, "cell_fget")) return 0.0;
  return entry_get(key, CELL_REAL, c->ent).f;
}

void* cell_pget(Atom key, cell* c) {
  if (!Present(c, "cell_pget")) return nullptr;
  const CellValue v = entry_get(key, CELL_STRING, c->ent);
  // An integer or a double is never handed out as an address.
  const int type = cell_get_value_type(key, c);
  return type == CELL_STRING || type == CELL_POINTER ? v.p : nullptr;
}

const char* cell_sget(Atom key, cell* c) {
  if (!c || entry_find(key, c->ent) != 0 || c->ent->cursor->type != CELL_STRING) return nullptr;
  return static_cast<const char*>(c->ent->cursor->value.p);
}

Atom cell_get_key(int n, cell* c) {
  if (!Present(c, "cell_get_key")) return nullptr;
  entry* e = c->ent;
  if (!e || n < 1 || n > e->count) return nullptr;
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

int cell_get_num_keys(cell* c) {
  if (!Present(c, "cell_get_num_keys")) return 0;
  return c->ent ? c->ent->count : 0;
}

int cell_get_value_type(Atom key, cell* c) {
  if (!Present(c, "cell_get_value_type")) return 0;
  return entry_find(key, c->ent) == 0 ? c->ent->cursor->type : 0;
}

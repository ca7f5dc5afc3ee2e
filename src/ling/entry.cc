#include "ling/entry.h"

#include <cstdlib>
#include <cstring>

#include "ling/diag.h"

namespace {

constexpr const char* kSource = "GLOBAL\\LIBTARCH\\entry";

bool Stringish(int type) { return type == CELL_STRING || type == CELL_POINTER; }

char* CopyString(const void* s) {
  return s ? strdup(static_cast<const char*>(s)) : nullptr;
}

void FreeValue(keyval* kv) {
  if (kv->type == CELL_STRING) std::free(kv->value.p);
}

// Moves the cursor to index `to`, one pair at a time.
void WalkCursor(entry* e, int32_t to) {
  while (e->cursor_index < to && e->cursor->next) {
    e->cursor = e->cursor->next;
    ++e->cursor_index;
  }
  while (e->cursor_index > to && e->cursor->prev) {
    e->cursor = e->cursor->prev;
    --e->cursor_index;
  }
}

keyval* First(const entry* e) {
  keyval* kv = e->cursor;
  while (kv && kv->prev) kv = kv->prev;
  return kv;
}

}  // namespace

keyval* new_keyval(Atom key, int type, CellValue value, keyval* prev, keyval* next) {
  if (type < CELL_INTEGER || type > CELL_POINTER) {
    ling_diag("%s (new_keyval): key type unknown\n", kSource);
    return nullptr;
  }
  auto* kv = static_cast<keyval*>(std::calloc(1, sizeof(keyval)));
  if (!kv) return nullptr;
  kv->key = key;
  kv->type = type;
  kv->prev = prev;
  kv->next = next;
  if (type == CELL_STRING) {
    kv->value.p = CopyString(value.p);
    if (value.p && !kv->value.p) {
      std::free(kv);
      return nullptr;
    }
  } else {
    kv->value = value;
  }
  return kv;
}

entry* entry_new() { return static_cast<entry*>(std::calloc(1, sizeof(entry))); }

void entry_free(entry* e) {
  if (!e) return;
  for (keyval* kv = First(e); kv;) {
    keyval* next = kv->next;
    FreeValue(kv);
    std::free(kv);
    kv = next;
  }
  std::free(e);
}

entry* entry_copy(const entry* e) {
  if (!e) return nullptr;
  entry* c = entry_new();
  if (!c) return nullptr;
  keyval* last = nullptr;
  int32_t index = 0;
  for (const keyval* kv = First(e); kv; kv = kv->next, ++index) {
    keyval* n = new_keyval(kv->key, kv->type, kv->value, last, nullptr);
    if (!n) {
      c->cursor = last;
      entry_free(c);
      return nullptr;
    }
    if (last) last->next = n;
    last = n;
    ++c->count;
    if (index == e->cursor_index) {
      c->cursor = n;
      c->cursor_index = index;
    }
  }
  return c;
}

int entry_find(Atom key, entry* e) {
  if (!e || !e->cursor) return 1;
  int32_t low = -1, high = e->count, probe = e->cursor_index;
  int result = 1;
  while (high > low + 1) {
    WalkCursor(e, probe);
    result = atom_compare(key, e->cursor->key);
    if (result == 0) return 0;
    if (result > 0)
      low = probe;
    else
      high = probe;
    const int32_t sum = low + high;
    probe = sum >= 0 ? sum / 2 : (sum - 1) / 2;
  }
  return result;
}

entry* entry_set(Atom key, int type, CellValue value, entry* e) {
  if (!e) e = entry_new();
  if (!e) return nullptr;
  const int found = entry_find(key, e);
  if (found != 0) {
    keyval* at = e->cursor;
    keyval* kv;
    if (!at) {
      kv = new_keyval(key, type, value, nullptr, nullptr);
      if (!kv) return e;
      e->cursor_index = 0;
    } else if (found < 0) {
      kv = new_keyval(key, type, value, at->prev, at);
      if (!kv) return e;
      if (at->prev) at->prev->next = kv;
      at->prev = kv;
    } else {
      kv = new_keyval(key, type, value, at, at->next);
      if (!kv) return e;
      if (at->next) at->next->prev = kv;
      at->next = kv;
      ++e->cursor_index;
    }
    e->cursor = kv;
    ++e->count;
    return e;
  }
  keyval* kv = e->cursor;
  if (type < CELL_INTEGER || type > CELL_POINTER) {
    ling_diag("%s (entry_set): key type unknown\n", kSource);
    return e;
  }
  if (type != kv->type && !(Stringish(type) && Stringish(kv->type))) {
    ling_diag("%s (entry_set): key type not same - value not changed\n", kSource);
    return e;
  }
  switch (type) {
    case CELL_INTEGER:
      kv->value.i = value.i;
      break;
    case CELL_REAL:
      kv->value.f = value.f;
      break;
    case CELL_STRING: {
      char* copy = CopyString(value.p);
      if (value.p && !copy) return e;  // out of memory: keep the old value
      FreeValue(kv);
      kv->value.p = copy;
      break;
    }
    case CELL_POINTER:
      FreeValue(kv);
      kv->value.p = value.p;
      break;
  }
  kv->type = type;
  return e;
}

CellValue entry_get(Atom key, int type, entry* e) {
  CellValue v;
  std::memset(&v, 0, sizeof v);
  if (entry_find(key, e) != 0) {
    ling_diag("%s (entry_get): No entry \"%s\"!\n", kSource, atom_text(key));
    return v;
  }
  const keyval* kv = e->cursor;
  if (type != kv->type && !(Stringish(type) && Stringish(kv->type)))
    ling_diag("%s (entry_get): key type not same\n", kSource);
  return kv->value;
}

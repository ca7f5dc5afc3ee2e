/*
 * Keeps each entry's pairs in ascending atom order and reaches them through a cursor that the
 * search moves by walking neighbour links, so each probe costs steps in proportion to how far it
 * jumps. Setting and getting both search first. Setting inserts beside the last pair probed, or
 * overwrites a found pair under type rules; getting returns the pair's raw eight bytes. String
 * values are private copies freed with their pair, while pointer values stay the caller's.
 */
#include "ling/entry.h"

#include <cstdlib>
#include <cstring>

#include "ling/diag.h"

namespace {

constexpr const char* kSource = "GLOBAL\\LIBTARCH\\entry";

// Strings and pointers may replace each other and may be read through each other's type.
bool Stringish(int type) { return type == CELL_STRING || type == CELL_POINTER; }

char* CopyString(const void* s) {
  return s ? strdup(static_cast<const char*>(s)) : nullptr;
}

// Only copies made here are freed; a pointer value belongs to the caller.
void FreeValue(CellPair* kv) {
  if (kv->type == CELL_STRING) std::free(kv->value.p);
}

// Moves the cursor to index `to`, one pair at a time.
void WalkCursor(CellEntry* e, int32_t to) {
  // Stops at either end, so a target out of range leaves the cursor on the nearest end pair.
  while (e->cursor_index < to && e->cursor->next) {
    e->cursor = e->cursor->next;
    ++e->cursor_index;
  }
  while (e->cursor_index > to && e->cursor->prev) {
    e->cursor = e->cursor->prev;
    --e->cursor_index;
  }
}

// Rewinds from the cursor; gives null for an empty entry.
CellPair* First(const CellEntry* e) {
  CellPair* kv = e->cursor;
  while (kv && kv->prev) kv = kv->prev;
  return kv;
}

}  // namespace

// The neighbours' own links are left for the caller to patch. A null string stays null, while a
// failed copy of a real string frees the pair.
CellPair* CellPairNew(Atom key, int type, CellValue value, CellPair* prev, CellPair* next) {
  if (type < CELL_INTEGER || type > CELL_POINTER) {
    LingDiag("%s (new_keyval): key type unknown\n", kSource);
    return nullptr;
  }
  auto* kv = static_cast<CellPair*>(std::calloc(1, sizeof(CellPair)));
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

CellEntry* CellEntryNew() { return static_cast<CellEntry*>(std::calloc(1, sizeof(CellEntry))); }

void CellEntryFree(CellEntry* e) {
  if (!e) return;
  for (CellPair* kv = First(e); kv;) {
    CellPair* next = kv->next;
    FreeValue(kv);
    std::free(kv);
    kv = next;
  }
  std::free(e);
}

CellEntry* CellEntryCopy(const CellEntry* e) {
  if (!e) return nullptr;
  CellEntry* c = CellEntryNew();
  if (!c) return nullptr;
  CellPair* last = nullptr;
  int32_t index = 0;
  for (const CellPair* kv = First(e); kv; kv = kv->next, ++index) {
    CellPair* n = CellPairNew(kv->key, kv->type, kv->value, last, nullptr);
    if (!n) {
      // Pointing the cursor at the last pair made lets CellEntryFree rewind over the whole partial
      // chain.
      c->cursor = last;
      CellEntryFree(c);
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

int CellEntryFind(Atom key, CellEntry* e) {
  // An empty entry answers 1 with a null cursor, which CellEntrySet takes to mean an empty list.
  if (!e || !e->cursor) return 1;
  // The candidates lie strictly between low and high, and the first probe is the cursor's own
  // index, so a repeated lookup hits at once. For example, with count 5, cursor 4 and a key
  // smaller than all: probes 4, 1, 0, ending with high 0 and a negative result on pair 0.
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

CellEntry* CellEntrySet(Atom key, int type, CellValue value, CellEntry* e) {
  if (!e) e = CellEntryNew();
  if (!e) return nullptr;
  const int found = CellEntryFind(key, e);
  if (found != 0) {
    CellPair* at = e->cursor;
    CellPair* kv;
    // A new pair goes before the cursor pair when the key is smaller, taking over its index, or
    // after it when larger, at index plus one. If allocation fails, the entry comes back
    // unchanged.
    if (!at) {
      kv = CellPairNew(key, type, value, nullptr, nullptr);
      if (!kv) return e;
      e->cursor_index = 0;
    } else if (found < 0) {
      kv = CellPairNew(key, type, value, at->prev, at);
      if (!kv) return e;
      if (at->prev) at->prev->next = kv;
      at->prev = kv;
    } else {
      kv = CellPairNew(key, type, value, at, at->next);
      if (!kv) return e;
      if (at->next) at->next->prev = kv;
      at->next = kv;
      ++e->cursor_index;
    }
    e->cursor = kv;
    ++e->count;
    return e;
  }
  CellPair* kv = e->cursor;
  if (type < CELL_INTEGER || type > CELL_POINTER) {
    LingDiag("%s (entry_set): key type unknown\n", kSource);
    return e;
  }
  // Only the same type, or a string and a pointer swapping, may overwrite; an integer over a real,
  // for one, is refused and the old value kept.
  if (type != kv->type && !(Stringish(type) && Stringish(kv->type))) {
    LingDiag("%s (entry_set): key type not same - value not changed\n", kSource);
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
      // A pointer replacing an owned string frees that copy; replacing a pointer frees nothing.
      FreeValue(kv);
      kv->value.p = value.p;
      break;
  }
  // The type follows the new value, so a string and a pointer can change places.
  kv->type = type;
  return e;
}

CellValue CellEntryGet(Atom key, int type, CellEntry* e) {
  CellValue v;
  // Zeroed so that an absent key or a null entry yields all-zero bytes.
  std::memset(&v, 0, sizeof v);
  if (CellEntryFind(key, e) != 0) {
    LingDiag("%s (entry_get): No entry \"%s\"!\n", kSource, AtomText(key));
    return v;
  }
  const CellPair* kv = e->cursor;
  // A mismatch is only reported; the stored bytes still come back unconverted.
  if (type != kv->type && !(Stringish(type) && Stringish(kv->type)))
    LingDiag("%s (entry_get): key type not same\n", kSource);
  return kv->value;
}

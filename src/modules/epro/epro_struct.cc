// The structure's building blocks: spare cells, nodes appended or inserted
// in a ring, cross links, and the walks the stages share.
#include "ling/node.h"
#include "modules/epro/epro_state.h"

namespace {

// Given to DlistNodeNew as the cell release for nodes that own their cell.
void FreeCell(Cell* c) { CellFree(c); }

// Points n's current branch at `at`, or at the ring head.
void Aim(DlistNode* n, Xlink* at) { n->current = at ? at : n->ring; }

bool Linked(const DlistNode* n, const Xlink* x, const Dlist* other) {
  return x->to && x->to->owner == other && x->to != n->parent && x->to->parent != n;
}

}  // namespace

// Spare cells are handed out in order until the pool is used up. After that, each call makes a new
// cell that the caller must own.
Cell* EproSpareCell(EproState* st, bool* owned) {
  if (st->spare_count < static_cast<int>(st->spare.size())) {
    *owned = false;
    return st->spare[static_cast<size_t>(st->spare_count++)];
  }
  *owned = true;
  return CellNew();
}

DlistNode* EproNewNode(EproState* st, Dlist* d, DlistNode* parent, Xlink* at, int side) {
  bool owned = false;
  Cell* c = EproSpareCell(st, &owned);
  if (!c) return nullptr;
  // Only an owned cell gets a release function, so spare cells stay with the state.
  DlistNode* n = DlistNodeNew(d, parent, owned ? FreeCell : nullptr);
  if (!n) {
    if (owned) CellFree(c);
    return nullptr;
  }
  n->data = c;
  // XlinkAdd inserts relative to the parent's current branch. The branch is saved and restored so
  // that a caller walking the parent is not moved.
  Xlink* keep = parent->current;
  Aim(parent, at);
  // With no `at`, the current branch is the ring head, and inserting before the head appends the
  // node at the end of the ring.
  const int ok = XlinkAdd(parent, n, at ? side : XLINK_BEFORE);
  parent->current = keep;
  if (!ok) {
    DlistNodeFree(n);
    return nullptr;
  }
  n->current = n->ring;
  return n;
}

int EproLink(DlistNode* a, DlistNode* b) {
  // Both current branches are aimed at their ring heads so that the link lands at the end of each
  // ring. They are restored afterwards.
  Xlink* ka = a->current;
  Xlink* kb = b->current;
  a->current = a->ring;
  b->current = b->ring;
  const int ok = XlinkAdd(a, b, XLINK_BEFORE);
  a->current = ka;
  b->current = kb;
  return ok;
}

DlistNode* EproLinked(const DlistNode* n, const Dlist* other) {
  if (!n) return nullptr;
  for (Xlink* x = n->ring->next; x != n->ring; x = x->next)
    if (Linked(n, x, other)) return x->to;
  return nullptr;
}

void EproLinkedAll(const DlistNode* n, const Dlist* other, std::vector<DlistNode*>* out) {
  out->clear();
  if (!n) return;
  for (Xlink* x = n->ring->next; x != n->ring; x = x->next)
    if (Linked(n, x, other)) out->push_back(x->to);
}

void EproChildren(const DlistNode* n, std::vector<DlistNode*>* out) {
  out->clear();
  if (!n) return;
  for (Xlink* x = n->ring->next; x != n->ring; x = x->next)
    if (DlistNodeIsChild(n, x->to)) out->push_back(x->to);
}

DlistNode* EproInsertPause(EproState* st, Xlink* at, int side, const char* label, double duration_ms) {
  DlistNode* n = EproNewNode(st, st->phonemes, st->phonemes->root, at, side);
  if (!n) return nullptr;
  CellSetText(ATOM_LABEL, label, n->data);
  CellSetDouble(ATOM_DURATION, duration_ms, n->data);
  return n;
}

/*
 * Keeps each edge between two nodes as a pair of xlinks, one in each node's circular ring. Xlinks
 * are inserted next to, and removed around, the node's current branch, which the move function
 * steps along the ring.
 */
#include "ling/xlink.h"

#include <cstdlib>

#include "ling/diag.h"
#include "ling/node.h"

namespace {

constexpr const char* kSource = "GLOBAL\\LIBTARCH\\xlink";

// calloc leaves prev and next null; Insert sets them.
Xlink* NewXlink(DlistNode* from, DlistNode* to) {
  auto* x = static_cast<Xlink*>(std::calloc(1, sizeof(Xlink)));
  if (x) {
    x->from = from;
    x->to = to;
  }
  return x;
}

// Needs an initialised ring and a non-null current branch; for XLINK_BEFORE it inserts after
// current's predecessor, which is right before current.
void Insert(DlistNode* n, Xlink* x, int side) {
  Xlink* at = n->current;
  Xlink* before = side == XLINK_AFTER ? at : at->prev;
  x->prev = before;
  x->next = before->next;
  before->next->prev = x;
  before->next = x;
  ++n->links;
}

}  // namespace

int XlinkAdd(DlistNode* a, DlistNode* b, int side) {
  if (!a || !b) return 0;
  Xlink* ab = NewXlink(a, b);
  Xlink* ba = NewXlink(b, a);
  // Both halves are allocated before either is inserted, so a failure leaves both rings unchanged.
  if (!ab || !ba) {
    std::free(ab);
    std::free(ba);
    return 0;
  }
  Insert(a, ab, side);
  Insert(b, ba, side);
  return 1;
}

Xlink* XlinkFind(const DlistNode* n, const DlistNode* target) {
  if (!n) return nullptr;
  for (Xlink* x = n->ring->next; x != n->ring; x = x->next)
    if (x->to == target) return x;
  return nullptr;
}

int XlinkBranchNumber(const Xlink* x) {
  int k = 0;
  // Counts steps back to the head, whose to is none: the first xlink after the head gives 1.
  for (; x && x->to; x = x->prev) ++k;
  return k;
}

int XlinkRemove(DlistNode* n, DlistNode* target, int move) {
  if (!n) return 0;
  Xlink* x = XlinkFind(n, target);
  if (!x) {
    LingDiag("%s (xlink_remove): link to node doesn't exist\n", kSource);
    return 0;
  }
  // Current is moved off x before x is freed, so it never points at freed memory.
  if (n->current == x)
    n->current = move == XLINK_NEXT ? x->next : move == XLINK_PREV ? x->prev : n->ring;
  x->prev->next = x->next;
  x->next->prev = x->prev;
  --n->links;
  std::free(x);
  return 1;
}

int XlinkUnlink(DlistNode* a, DlistNode* b, int move) {
  if (!XlinkRemove(a, b, move)) return 0;
  return XlinkRemove(b, a, move);
}

int XlinkMove(DlistNode* n, int move) {
  if (!n) return 0;
  if (move == XLINK_NEXT)
    n->current = n->current->next;
  else if (move == XLINK_PREV)
    n->current = n->current->prev;
  else {
    n->current = n->ring;
    return 0;
  }
  return n->current != n->ring;
}

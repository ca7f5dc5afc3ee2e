#include "ling/xlink.h"

#include <cstdlib>

#include "ling/diag.h"
#include "ling/node.h"

namespace {

constexpr const char* kSource = "GLOBAL\\LIBTARCH\\xlink";

xlink* NewXlink(node* from, node* to) {
  auto* x = static_cast<xlink*>(std::calloc(1, sizeof(xlink)));
  if (x) {
    x->from = from;
    x->to = to;
  }
  return x;
}

void Insert(node* n, xlink* x, int side) {
  xlink* at = n->current;
  xlink* before = side == XLINK_AFTER ? at : at->prev;
  x->prev = before;
  x->next = before->next;
  before->next->prev = x;
  before->next = x;
  ++n->links;
}

}  // namespace

int xlink_add(node* a, node* b, int side) {
  if (!a || !b) return 0;
  xlink* ab = NewXlink(a, b);
  xlink* ba = NewXlink(b, a);
  if (!ab || !ba) {
    std::free(ab);
    std::free(ba);
    return 0;
  }
  Insert(a, ab, side);
  Insert(b, ba, side);
  return 1;
}

xlink* xlink_find(const node* n, const node* target) {
  if (!n) return nullptr;
  for (xlink* x = n->ring->next; x != n->ring; x = x->next)
    if (x->to == target) return x;
  return nullptr;
}

int xlink_branch_number(const xlink* x) {
  int k = 0;
  for (; x && x->to; x = x->prev) ++k;
  return k;
}

int xlink_remove(node* n, node* target, int move) {
  if (!n) return 0;
  xlink* x = xlink_find(n, target);
  if (!x) {
    ling_diag("%s (xlink_remove): link to node doesn't exist\n", kSource);
    return 0;
  }
  if (n->current == x)
    n->current = move == XLINK_NEXT ? x->next : move == XLINK_PREV ? x->prev : n->ring;
  x->prev->next = x->next;
  x->next->prev = x->prev;
  --n->links;
  std::free(x);
  return 1;
}

int xlink_unlink(node* a, node* b, int move) {
  if (!xlink_remove(a, b, move)) return 0;
  return xlink_remove(b, a, move);
}

int xlink_move(node* n, int move) {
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

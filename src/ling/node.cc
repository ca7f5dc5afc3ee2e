#include "ling/node.h"

#include <cstdlib>

#include "ling/diag.h"

namespace {

constexpr const char* kSource = "GLOBAL\\LIBTARCH\\node";

// Removes the partner of x (the xlink back to x->from) from the other
// node's ring; the other's current branch goes to the head if it was there.
void DropPartner(const Xlink* x) {
  DlistNode* other = x->to;
  Xlink* back = XlinkFind(other, x->from);
  if (!back) return;
  if (other->current == back) other->current = other->ring;
  back->prev->next = back->next;
  back->next->prev = back->prev;
  --other->links;
  std::free(back);
}

}  // namespace

DlistNode* DlistNodeNew(Dlist* owner, DlistNode* parent, void (*release)(Cell*)) {
  auto* n = static_cast<DlistNode*>(std::calloc(1, sizeof(DlistNode)));
  auto* head = static_cast<Xlink*>(std::calloc(1, sizeof(Xlink)));
  if (!n || !head) {
    std::free(n);
    std::free(head);
    return nullptr;
  }
  head->from = n;
  head->prev = head->next = head;
  n->owner = owner;
  n->release = release;
  n->ring = n->current = head;
  n->parent = parent;
  n->depth = parent ? parent->depth + 1 : 0;
  return n;
}

bool DlistNodeIsChild(const DlistNode* n, const DlistNode* t) {
  return n && t && t->owner == n->owner && t->depth == n->depth + 1 && t->parent == n;
}

void DlistNodeFree(DlistNode* n) {
  if (!n) return;
  // Children first; freeing one removes its edge from this ring, so the
  // walk starts again from the head after each.
  for (Xlink* x = n->ring->next; x != n->ring;) {
    if (DlistNodeIsChild(n, x->to)) {
      DlistNodeFree(x->to);
      x = n->ring->next;
    } else {
      x = x->next;
    }
  }
  if (n->release && n->data) n->release(n->data);
  for (Xlink* x = n->ring->next; x != n->ring;) {
    Xlink* next = x->next;
    DropPartner(x);
    std::free(x);
    x = next;
  }
  std::free(n->ring);
  std::free(n);
}

int32_t* DlistNodeLocation(const DlistNode* n) {
  if (!n) {
    LingDiag("%s (node_get_location): no location for NULL node\n", kSource);
    return nullptr;
  }
  auto* loc = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (2 * n->depth + 3)));
  if (!loc) return nullptr;
  loc[2 * n->depth + 2] = -1;
  int32_t branch = 0;
  for (const DlistNode* p = n; p; p = p->parent) {
    loc[2 * p->depth] = p->depth;
    loc[2 * p->depth + 1] = branch;
    if (p->parent) branch = XlinkBranchNumber(XlinkFind(p->parent, p));
  }
  return loc;
}

#include "ling/node.h"

#include <cstdlib>

#include "ling/diag.h"

namespace {

constexpr const char* kSource = "GLOBAL\\LIBTARCH\\node";

// Removes the partner of x (the xlink back to x->from) from the other
// node's ring; the other's current branch goes to the head if it was there.
void DropPartner(const xlink* x) {
  node* other = x->to;
  xlink* back = xlink_find(other, x->from);
  if (!back) return;
  if (other->current == back) other->current = other->ring;
  back->prev->next = back->next;
  back->next->prev = back->prev;
  --other->links;
  std::free(back);
}

}  // namespace

node* node_new(dlist* owner, node* parent, void (*release)(cell*)) {
  auto* n = static_cast<node*>(std::calloc(1, sizeof(node)));
  auto* head = static_cast<xlink*>(std::calloc(1, sizeof(xlink)));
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

bool node_is_child(const node* n, const node* t) {
  return n && t && t->owner == n->owner && t->depth == n->depth + 1 && t->parent == n;
}

void node_free(node* n) {
  if (!n) return;
  // Children first; freeing one removes its edge from this ring, so the
  // walk starts again from the head after each.
  for (xlink* x = n->ring->next; x != n->ring;) {
    if (node_is_child(n, x->to)) {
      node_free(x->to);
      x = n->ring->next;
    } else {
      x = x->next;
    }
  }
  if (n->release && n->data) n->release(n->data);
  for (xlink* x = n->ring->next; x != n->ring;) {
    xlink* next = x->next;
    DropPartner(x);
    std::free(x);
    x = next;
  }
  std::free(n->ring);
  std::free(n);
}

int32_t* node_get_location(const node* n) {
  if (!n) {
    ling_diag("%s (node_get_location): no location for NULL node\n", kSource);
    return nullptr;
  }
  auto* loc = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (2 * n->depth + 3)));
  if (!loc) return nullptr;
  loc[2 * n->depth + 2] = -1;
  int32_t branch = 0;
  for (const node* p = n; p; p = p->parent) {
    loc[2 * p->depth] = p->depth;
    loc[2 * p->depth + 1] = branch;
    if (p->parent) branch = xlink_branch_number(xlink_find(p->parent, p));
  }
  return loc;
}

#include "ling/dlist.h"

#include <cstdlib>

#include "ling/diag.h"

namespace {

constexpr const char* kSource = "GLOBAL\\LIBTARCH\\dlist";

int AddChild(dlist* d, cell* c, int side, void (*release)(cell*)) {
  if (!d) return 0;
  node* child = node_new(d, d->current, release);
  if (!child) return 0;
  if (!xlink_add(d->current, child, side)) {
    node_free(child);  // its ring is empty: nothing of the tree is touched
    return 0;
  }
  child->data = c;
  return 1;
}

void ReleaseCell(cell* c) { cell_free(c); }

bool CountsAsXlink(const node* n, const xlink* x, const dlist* other) {
  return x->to && x->to->owner == other && x->to != n->parent;
}

// Points n's current branch at the (first) xlink leading to target.
void AimAt(node* n, const node* target) {
  if (n->current->to == target) return;
  if (xlink* x = xlink_find(n, target)) n->current = x;
}

// Gives the subtree of n to dest, n at the given depth: edges into dest are
// dropped, then the children follow, then n changes hands.
void Reown(node* n, dlist* dest, int32_t depth, bool same_dlist) {
  n->depth = depth;
  if (!same_dlist) {
    for (xlink* x = n->ring->next; x != n->ring;) {
      if (x->to->owner == dest) {
        xlink_unlink(n, x->to, XLINK_HEAD);
        x = n->ring->next;  // the ring changed: start over
      } else {
        x = x->next;
      }
    }
  }
  for (xlink* x = n->ring->next; x != n->ring; x = x->next)
    if (x->to->parent == n && x->to->owner == n->owner) Reown(x->to, dest, depth + 1, same_dlist);
  n->owner = dest;
}

bool InSubtree(const node* n, const node* top) {
  for (; n; n = n->parent)
    if (n == top) return true;
  return false;
}

int CountNodes(const node* n) {
  int count = 1;
  for (const xlink* x = n->ring->next; x != n->ring; x = x->next)
    if (node_is_child(n, x->to)) count += CountNodes(x->to);
  return count;
}

}  // namespace

dlist* dlist_new(const char* name) {
  auto* d = static_cast<dlist*>(std::calloc(1, sizeof(dlist)));
  if (!d) return nullptr;
  d->name = name;
  d->root = node_new(d, nullptr, nullptr);
  if (!d->root) {
    std::free(d);
    return nullptr;
  }
  d->current = d->root;
  return d;
}

int dlist_clear(dlist* d) {
  if (!d) return 0;
  node* fresh = node_new(d, nullptr, nullptr);
  if (!fresh) return 0;
  node_free(d->root);
  d->root = d->current = fresh;
  return 1;
}

int dlist_free(dlist* d) {
  if (!d) return 0;
  node_free(d->root);
  std::free(d);
  return 1;
}

int dlist_add_cell(dlist* d, cell* c, int side) { return AddChild(d, c, side, ReleaseCell); }
int dlist_add_cell_nocopy(dlist* d, cell* c, int side) { return AddChild(d, c, side, nullptr); }

cell* dlist_get_cell(dlist* d) { return d ? d->current->data : nullptr; }

int dlist_goto_root(dlist* d) {
  if (!d) return 0;
  d->current = d->root;
  return 1;
}

int dlist_goto_parent(dlist* d) {
  if (!d || !d->current->parent) return 0;
  d->current = d->current->parent;
  return 1;
}

int dlist_goto_child(dlist* d) {
  if (!d) return 0;
  node* t = d->current->current->to;
  if (!node_is_child(d->current, t)) return 0;
  d->current = t;
  return 1;
}

int dlist_next_branch(dlist* d, int move) { return d ? xlink_move(d->current, move) : 0; }

int dlist_get_num_branches(dlist* d) { return d ? d->current->links : 0; }

int dlist_get_branch(dlist* d) { return d ? xlink_branch_number(d->current->current) : 0; }

int dlist_set_branch(dlist* d, int n) {
  if (!d || n < 0 || n > d->current->links) return 0;
  node* c = d->current;
  c->current = c->ring;
  while (n-- > 0) c->current = c->current->next;
  return 1;
}

int dlist_count_xlinks(dlist* d, dlist* other) {
  if (!d) return 0;
  const node* n = d->current;
  int count = 0;
  for (const xlink* x = n->ring->next; x != n->ring; x = x->next) count += CountsAsXlink(n, x, other);
  return count;
}

int dlist_get_xlink(dlist* d, dlist* other) {
  if (!d) return 0;
  const node* n = d->current;
  if (!CountsAsXlink(n, n->current, other)) return 0;
  int ordinal = 0;
  for (const xlink* x = n->ring->next; x != n->current; x = x->next) ordinal += CountsAsXlink(n, x, other);
  return ordinal + 1;
}

int dlist_set_xlink(dlist* d, dlist* other, int n) {
  if (!d || n < 0) return 0;
  node* c = d->current;
  if (n == 0) {
    c->current = c->ring;
    return 1;
  }
  for (xlink* x = c->ring->next; x != c->ring; x = x->next)
    if (CountsAsXlink(c, x, other) && --n == 0) {
      c->current = x;
      return 1;
    }
  return 0;
}

int dlist_xlink(dlist* d, dlist* other, int side) {
  if (!d || !other) return 0;
  return xlink_add(d->current, other->current, side);
}

int dlist_goto_xlink(dlist* d, dlist* other) {
  if (!d || !other) return 0;
  node* from = other->current;
  node* t = from->current->to;
  if (!t || t->owner != d) return 0;
  // Bring the current branches in line from t up to where its path meets
  // the path of the old current node.
  node* old = d->current;
  while (old->depth > t->depth) old = old->parent;
  for (node* c = t; c->parent && c != old; c = c->parent) {
    node* a = c->parent;
    AimAt(a, c);
    while (old->depth > a->depth) old = old->parent;
  }
  d->current = t;
  AimAt(t, from);
  return 1;
}

int dlist_graft(dlist* d, int side, dlist* other, int move) {
  if (!d || !other) return 0;
  node* s = other->current;
  node* parent = s->parent;
  if (!parent) return 0;
  const bool same = d == other;
  if (same && InSubtree(d->current, s)) return 0;  // a subtree cannot hold itself
  other->current = parent;
  xlink_unlink(parent, s, move);
  Reown(s, d, d->current->depth + 1, same);
  s->parent = d->current;
  xlink_add(d->current, s, side);
  return 1;
}

int dlist_delete(dlist* d, int move) {
  if (!d) return 0;
  node* n = d->current;
  if (!n->parent) return dlist_clear(d);
  d->current = n->parent;
  xlink_unlink(n->parent, n, move);
  node_free(n);
  return 1;
}

int32_t* dlist_get_location(dlist* d) { return d ? node_get_location(d->current) : nullptr; }

int dlist_set_branch_pos(dlist* d, const int32_t* location) {
  if (!d || !location) return 0;
  d->current = d->root;
  for (const int32_t* pair = location;; pair += 2) {
    node* c = d->current;
    if (pair[0] == -1) break;  // terminator before the closing pair
    const int32_t branch = pair[1];
    if (branch == 0) return 1;
    if (pair[0] != c->depth || branch < 0 || branch > c->links) break;
    xlink* x = c->ring;
    for (int32_t k = 0; k < branch; ++k) x = x->next;
    c->current = x;
    if (!node_is_child(c, x->to)) return 0;
    d->current = x->to;
  }
  ling_diag("%s (dlist_set_branch_pos): bad location\n", kSource);
  return 0;
}

int dlist_count_nodes(dlist* d) { return d ? CountNodes(d->current) : 0; }

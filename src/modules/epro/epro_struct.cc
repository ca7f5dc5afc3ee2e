// The structure's building blocks: spare cells, nodes appended or inserted
// in a ring, cross links, and the walks the stages share.
#include "ling/node.h"
#include "modules/epro/epro_state.h"

namespace {

void FreeCell(cell* c) { cell_free(c); }

// Points n's current branch at `at`, or at the ring head.
void Aim(node* n, xlink* at) { n->current = at ? at : n->ring; }

bool Linked(const node* n, const xlink* x, const dlist* other) {
  return x->to && x->to->owner == other && x->to != n->parent && x->to->parent != n;
}

}  // namespace

cell* epro_spare_cell(EproState* st, bool* owned) {
  if (st->spare_count < static_cast<int>(st->spare.size())) {
    *owned = false;
    return st->spare[static_cast<size_t>(st->spare_count++)];
  }
  *owned = true;
  return cell_new();
}

node* epro_new_node(EproState* st, dlist* d, node* parent, xlink* at, int side) {
  bool owned = false;
  cell* c = epro_spare_cell(st, &owned);
  if (!c) return nullptr;
  node* n = node_new(d, parent, owned ? FreeCell : nullptr);
  if (!n) {
    if (owned) cell_free(c);
    return nullptr;
  }
  n->data = c;
  xlink* keep = parent->current;
  Aim(parent, at);
  const int ok = xlink_add(parent, n, at ? side : XLINK_BEFORE);
  parent->current = keep;
  if (!ok) {
    node_free(n);
    return nullptr;
  }
  n->current = n->ring;
  return n;
}

int epro_link(node* a, node* b) {
  xlink* ka = a->current;
  xlink* kb = b->current;
  a->current = a->ring;
  b->current = b->ring;
  const int ok = xlink_add(a, b, XLINK_BEFORE);
  a->current = ka;
  b->current = kb;
  return ok;
}

node* epro_linked(const node* n, const dlist* other) {
  if (!n) return nullptr;
  for (xlink* x = n->ring->next; x != n->ring; x = x->next)
    if (Linked(n, x, other)) return x->to;
  return nullptr;
}

void epro_linked_all(const node* n, const dlist* other, std::vector<node*>* out) {
  out->clear();
  if (!n) return;
  for (xlink* x = n->ring->next; x != n->ring; x = x->next)
    if (Linked(n, x, other)) out->push_back(x->to);
}

void epro_children(const node* n, std::vector<node*>* out) {
  out->clear();
  if (!n) return;
  for (xlink* x = n->ring->next; x != n->ring; x = x->next)
    if (node_is_child(n, x->to)) out->push_back(x->to);
}

node* epro_insert_pause(EproState* st, xlink* at, int side, const char* label, double duration_ms) {
  node* n = epro_new_node(st, st->phonemes, st->phonemes->root, at, side);
  if (!n) return nullptr;
  cell_pset(ATOM_LABEL, label, n->data);
  cell_fset(ATOM_DURATION, duration_ms, n->data);
  return n;
}

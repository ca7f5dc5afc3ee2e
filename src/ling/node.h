// Nodes: the vertices of a dlist. A node carries one cell, knows its parent
// and depth, and holds a ring of xlinks (its parent, its children and any
// cross edges) with a current branch, the cursor callers walk with.
#pragma once

#include <cstdint>

#include "ling/cell.h"
#include "ling/xlink.h"

struct dlist;

struct node {
  dlist* owner;              // the dlist the node belongs to
  cell* data;                // the node's cell, or none
  void (*release)(cell*);    // applied to data when the node is freed, or none
  xlink* ring;               // head of the ring of xlinks (no target)
  xlink* current;            // current branch, an element of the ring
  node* parent;              // none for a root
  int32_t depth;             // 0 for a root
  int32_t links;             // xlinks in the ring, head excluded
};

// A node with an empty ring, its depth taken from the parent (not linked).
node* node_new(dlist* owner, node* parent, void (*release)(cell*));
// Frees the children (recursively), releases the data, removes every other
// xlink together with its partner, then frees the node.
void node_free(node* n);
// The path from the root to the node: (depth, branch number) pairs from the
// root down, the last branch number 0, then -1; 2 * depth + 3 integers,
// allocated with malloc and owned by the caller.
int32_t* node_get_location(const node* n);
// Whether t is a child of n: same owner, one level deeper, n its parent.
bool node_is_child(const node* n, const node* t);

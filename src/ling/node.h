// Nodes: the vertices of a dlist. A node carries one cell, knows its parent
// and depth, and holds a ring of xlinks (its parent, its children and any
// cross edges) with a current branch, the cursor callers walk with.
#pragma once

#include <cstdint>

#include "ling/cell.h"
#include "ling/xlink.h"

struct Dlist;

struct DlistNode {
  Dlist* owner;              // the dlist the node belongs to
  Cell* data;                // the node's cell, or none
  void (*release)(Cell*);    // applied to data when the node is freed, or none
  Xlink* ring;               // head of the ring of xlinks (no target)
  Xlink* current;            // current branch, an element of the ring
  DlistNode* parent;              // none for a root
  int32_t depth;             // 0 for a root
  int32_t links;             // xlinks in the ring, head excluded
};

// A node with an empty ring, its depth taken from the parent (not linked).
DlistNode* DlistNodeNew(Dlist* owner, DlistNode* parent, void (*release)(Cell*));
// Frees the children (recursively), releases the data, removes every other
// xlink together with its partner, then frees the node.
void DlistNodeFree(DlistNode* n);
// The path from the root to the node: (depth, branch number) pairs from the
// root down, the last branch number 0, then -1; 2 * depth + 3 integers,
// allocated with malloc and owned by the caller.
int32_t* DlistNodeLocation(const DlistNode* n);
// Whether t is a child of n: same owner, one level deeper, n its parent.
bool DlistNodeIsChild(const DlistNode* n, const DlistNode* t);

// Dlists: rooted trees of nodes carrying cells, walked by moving cursors.
// The dlist's cursor is its current node; each node's cursor is its current
// branch. Cross edges (xlinks) may join nodes of different dlists, e.g. a
// word of the token list to its syllables. Results are 1 for success and 0
// for failure; every operation accepts a null dlist and then fails.
#pragma once

#include <cstdint>
#include <memory>

#include "ling/cell.h"
#include "ling/node.h"
#include "ling/xlink.h"

struct Dlist {
  const char* name;  // not copied
  DlistNode* root;
  DlistNode* current;
};

Dlist* DlistNew(const char* name);
int DlistClear(Dlist* d);  // frees the tree and starts a fresh root
int DlistFree(Dlist* d);

// Adds a child of the current node holding the cell, next to the current
// branch by side; the current node does not move. The child owns the cell
// (DlistAddCell) or only refers to it (DlistAddCellNocopy).
int DlistAddCell(Dlist* d, Cell* c, int side);
int DlistAddCellNocopy(Dlist* d, Cell* c, int side);
Cell* DlistGetCell(Dlist* d);

int DlistGotoRoot(Dlist* d);
int DlistGotoParent(Dlist* d);
// Follows the current branch if it leads to a child.
int DlistGotoChild(Dlist* d);
int DlistNextBranch(Dlist* d, int move);
int DlistGetNumBranches(Dlist* d);
int DlistGetBranch(Dlist* d);         // 0 on the ring head
int DlistSetBranch(Dlist* d, int n);  // 0 selects the ring head

// Cross edges of the current node into the dlist other (parent excluded).
int DlistCountXlinks(Dlist* d, Dlist* other);
int DlistGetXlink(Dlist* d, Dlist* other);
int DlistSetXlink(Dlist* d, Dlist* other, int n);
// Links the current nodes of the two dlists.
int DlistXlink(Dlist* d, Dlist* other, int side);
// Follows the current branch of other's current node into d.
int DlistGotoXlink(Dlist* d, Dlist* other);

// Moves the subtree under other's current node under d's current node.
int DlistGraft(Dlist* d, int side, Dlist* other, int move);
// Frees the subtree under the current node; its parent becomes current.
int DlistDelete(Dlist* d, int move);

int32_t* DlistGetLocation(Dlist* d);  // free() it
int DlistSetBranchPos(Dlist* d, const int32_t* location);
int DlistCountNodes(Dlist* d);

struct DlistDeleter {
  void operator()(Dlist* d) const { DlistFree(d); }
};
using DlistPtr = std::unique_ptr<Dlist, DlistDeleter>;

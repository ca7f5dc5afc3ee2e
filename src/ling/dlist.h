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

struct dlist {
  const char* name;  // not copied
  node* root;
  node* current;
};

dlist* dlist_new(const char* name);
int dlist_clear(dlist* d);  // frees the tree and starts a fresh root
int dlist_free(dlist* d);

// Adds a child of the current node holding the cell, next to the current
// branch by side; the current node does not move. The child owns the cell
// (dlist_add_cell) or only refers to it (dlist_add_cell_nocopy).
int dlist_add_cell(dlist* d, cell* c, int side);
int dlist_add_cell_nocopy(dlist* d, cell* c, int side);
cell* dlist_get_cell(dlist* d);

int dlist_goto_root(dlist* d);
int dlist_goto_parent(dlist* d);
// Follows the current branch if it leads to a child.
int dlist_goto_child(dlist* d);
int dlist_next_branch(dlist* d, int move);
int dlist_get_num_branches(dlist* d);
int dlist_get_branch(dlist* d);         // 0 on the ring head
int dlist_set_branch(dlist* d, int n);  // 0 selects the ring head

// Cross edges of the current node into the dlist other (parent excluded).
int dlist_count_xlinks(dlist* d, dlist* other);
int dlist_get_xlink(dlist* d, dlist* other);
int dlist_set_xlink(dlist* d, dlist* other, int n);
// Links the current nodes of the two dlists.
int dlist_xlink(dlist* d, dlist* other, int side);
// Follows the current branch of other's current node into d.
int dlist_goto_xlink(dlist* d, dlist* other);

// Moves the subtree under other's current node under d's current node.
int dlist_graft(dlist* d, int side, dlist* other, int move);
// Frees the subtree under the current node; its parent becomes current.
int dlist_delete(dlist* d, int move);

int32_t* dlist_get_location(dlist* d);  // free() it
int dlist_set_branch_pos(dlist* d, const int32_t* location);
int dlist_count_nodes(dlist* d);

struct DlistDeleter {
  void operator()(dlist* d) const { dlist_free(d); }
};
using DlistPtr = std::unique_ptr<dlist, DlistDeleter>;

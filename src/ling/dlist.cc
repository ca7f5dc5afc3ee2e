/*
 * Builds and edits dlist trees and moves their cursors on top of nodes and xlinks. Each node keeps
 * a ring of edges that begins at a head, and the node's current branch points somewhere in that
 * ring. Navigation, counting and location code reads the rings and the parent chain. Adding,
 * grafting and deleting change the rings through XlinkAdd and XlinkUnlink, and Reown keeps depth
 * and owner in step for a moved subtree. A cross edge is a ring edge whose target is owned by
 * another dlist.
 */
#include "ling/dlist.h"

#include <cstdlib>

#include "ling/diag.h"

namespace {

constexpr const char* kSource = "GLOBAL\\LIBTARCH\\dlist";

// The child is linked before it is given the cell, so when the link fails the node is freed while
// the caller still holds the cell; release decides whether freeing the node later also frees the
// cell.
int AddChild(Dlist* d, Cell* c, int side, void (*release)(Cell*)) {
  if (!d) return 0;
  DlistNode* child = DlistNodeNew(d, d->current, release);
  if (!child) return 0;
  if (!XlinkAdd(d->current, child, side)) {
    DlistNodeFree(child);  // its ring is empty: nothing of the tree is touched
    return 0;
  }
  child->data = c;
  return 1;
}

// Release function of the owning variant, so the cell goes with its node.
void ReleaseCell(Cell* c) { CellFree(c); }

// An edge counts when it has a target, that target is owned by other, and it is not n's parent;
// when other is n's own dlist, the child edges count too.
bool CountsAsXlink(const DlistNode* n, const Xlink* x, const Dlist* other) {
  return x->to && x->to->owner == other && x->to != n->parent;
}

// Points n's current branch at the (first) xlink leading to target.
void AimAt(DlistNode* n, const DlistNode* target) {
  if (n->current->to == target) return;
  // When no edge leads to target, the branch stays where it was.
  if (Xlink* x = XlinkFind(n, target)) n->current = x;
}

// Gives the subtree of n to dest, n at the given depth: edges into dest are
// dropped, then the children follow, then n changes hands.
void Reown(DlistNode* n, Dlist* dest, int32_t depth, bool same_dlist) {
  n->depth = depth;
  if (!same_dlist) {
    // Edges into dest would join two nodes of one dlist after the move, so they are cut first.
    for (Xlink* x = n->ring->next; x != n->ring;) {
      if (x->to->owner == dest) {
        XlinkUnlink(n, x->to, XLINK_HEAD);
        x = n->ring->next;  // the ring changed: start over
      } else {
        x = x->next;
      }
    }
  }
  // Children are found by their parent pointer and by the old owner. For a move into another dlist
  // this only works because n->owner is changed after this loop; setting it first would make every
  // child fail the owner check.
  for (Xlink* x = n->ring->next; x != n->ring; x = x->next)
    if (x->to->parent == n && x->to->owner == n->owner) Reown(x->to, dest, depth + 1, same_dlist);
  n->owner = dest;
}

// True when top is n itself or one of n's ancestors.
bool InSubtree(const DlistNode* n, const DlistNode* top) {
  for (; n; n = n->parent)
    if (n == top) return true;
  return false;
}

// Counts n plus every child reached through its ring, recursively.
int CountNodes(const DlistNode* n) {
  int count = 1;
  for (const Xlink* x = n->ring->next; x != n->ring; x = x->next)
    if (DlistNodeIsChild(n, x->to)) count += CountNodes(x->to);
  return count;
}

}  // namespace

// The root has no parent and no release function, and both cursors start on it; if the root cannot
// be made, nothing stays allocated.
Dlist* DlistNew(const char* name) {
  auto* d = static_cast<Dlist*>(std::calloc(1, sizeof(Dlist)));
  if (!d) return nullptr;
  d->name = name;
  d->root = DlistNodeNew(d, nullptr, nullptr);
  if (!d->root) {
    std::free(d);
    return nullptr;
  }
  d->current = d->root;
  return d;
}

// The fresh root is made before the old tree is freed, so a failed allocation leaves the dlist as
// it was.
int DlistClear(Dlist* d) {
  if (!d) return 0;
  DlistNode* fresh = DlistNodeNew(d, nullptr, nullptr);
  if (!fresh) return 0;
  DlistNodeFree(d->root);
  d->root = d->current = fresh;
  return 1;
}

int DlistFree(Dlist* d) {
  if (!d) return 0;
  DlistNodeFree(d->root);
  std::free(d);
  return 1;
}

int DlistAddCell(Dlist* d, Cell* c, int side) { return AddChild(d, c, side, ReleaseCell); }
int DlistAddCellNocopy(Dlist* d, Cell* c, int side) { return AddChild(d, c, side, nullptr); }

Cell* DlistGetCell(Dlist* d) { return d ? d->current->data : nullptr; }

int DlistGotoRoot(Dlist* d) {
  if (!d) return 0;
  d->current = d->root;
  return 1;
}

int DlistGotoParent(Dlist* d) {
  if (!d || !d->current->parent) return 0;
  d->current = d->current->parent;
  return 1;
}

int DlistGotoChild(Dlist* d) {
  if (!d) return 0;
  // The branch may be the ring head, whose target may be null; only a target that DlistNodeIsChild
  // accepts is entered.
  DlistNode* t = d->current->current->to;
  if (!DlistNodeIsChild(d->current, t)) return 0;
  d->current = t;
  return 1;
}

int DlistNextBranch(Dlist* d, int move) { return d ? XlinkMove(d->current, move) : 0; }

int DlistGetNumBranches(Dlist* d) { return d ? d->current->links : 0; }

int DlistGetBranch(Dlist* d) { return d ? XlinkBranchNumber(d->current->current) : 0; }

// n counts edges after the ring head, so it runs from 0 to links; for example, n = 2 steps to
// ring->next->next, the second edge.
int DlistSetBranch(Dlist* d, int n) {
  if (!d || n < 0 || n > d->current->links) return 0;
  DlistNode* c = d->current;
  c->current = c->ring;
  while (n-- > 0) c->current = c->current->next;
  return 1;
}

int DlistCountXlinks(Dlist* d, Dlist* other) {
  if (!d) return 0;
  const DlistNode* n = d->current;
  int count = 0;
  for (const Xlink* x = n->ring->next; x != n->ring; x = x->next) count += CountsAsXlink(n, x, other);
  return count;
}

// Gives the 1-based rank of the current branch among counting edges. For example, with the ring
// holding the parent, then A into other, then C into other, and C current, A counts once and the
// result is 2.
int DlistGetXlink(Dlist* d, Dlist* other) {
  if (!d) return 0;
  const DlistNode* n = d->current;
  if (!CountsAsXlink(n, n->current, other)) return 0;
  int ordinal = 0;
  for (const Xlink* x = n->ring->next; x != n->current; x = x->next) ordinal += CountsAsXlink(n, x, other);
  return ordinal + 1;
}

// Counting down only on edges that count, the nth such edge becomes the branch; when there are
// fewer, the branch is left unchanged and 0 comes back.
int DlistSetXlink(Dlist* d, Dlist* other, int n) {
  if (!d || n < 0) return 0;
  DlistNode* c = d->current;
  if (n == 0) {
    c->current = c->ring;
    return 1;
  }
  for (Xlink* x = c->ring->next; x != c->ring; x = x->next)
    if (CountsAsXlink(c, x, other) && --n == 0) {
      c->current = x;
      return 1;
    }
  return 0;
}

int DlistXlink(Dlist* d, Dlist* other, int side) {
  if (!d || !other) return 0;
  return XlinkAdd(d->current, other->current, side);
}

int DlistGotoXlink(Dlist* d, Dlist* other) {
  if (!d || !other) return 0;
  DlistNode* from = other->current;
  DlistNode* t = from->current->to;
  // Only an edge that leads into d is followed.
  if (!t || t->owner != d) return 0;
  // Bring the current branches in line from t up to where its path meets
  // the path of the old current node.
  DlistNode* old = d->current;
  while (old->depth > t->depth) old = old->parent;
  // For example, with old at syl2/t (depth 2) and t at syl1 (depth 1): old climbs to syl2, the
  // root is aimed at syl1, old climbs to the root, and the loop ends because the root has no
  // parent.
  for (DlistNode* c = t; c->parent && c != old; c = c->parent) {
    DlistNode* a = c->parent;
    AimAt(a, c);
    while (old->depth > a->depth) old = old->parent;
  }
  d->current = t;
  // t's own branch is aimed back at the node the edge came from.
  AimAt(t, from);
  return 1;
}

int DlistGraft(Dlist* d, int side, Dlist* other, int move) {
  if (!d || !other) return 0;
  DlistNode* s = other->current;
  DlistNode* parent = s->parent;
  // A root has no parent edge to cut, so it cannot be grafted.
  if (!parent) return 0;
  const bool same = d == other;
  if (same && InSubtree(d->current, s)) return 0;  // a subtree cannot hold itself
  // other's cursor moves up to the parent before the cut, so it never points into a subtree that
  // now belongs to d.
  other->current = parent;
  XlinkUnlink(parent, s, move);
  // Depth and owner are fixed while s hangs nowhere; only after that does s get its new parent and
  // its edge under d's current node.
  Reown(s, d, d->current->depth + 1, same);
  s->parent = d->current;
  XlinkAdd(d->current, s, side);
  return 1;
}

int DlistDelete(Dlist* d, int move) {
  if (!d) return 0;
  DlistNode* n = d->current;
  // The root is never freed on its own: deleting it clears the dlist to a fresh root.
  if (!n->parent) return DlistClear(d);
  // The cursor moves up before the node is freed, and the parent's branch is settled by
  // XlinkUnlink according to move.
  d->current = n->parent;
  XlinkUnlink(n->parent, n, move);
  DlistNodeFree(n);
  return 1;
}

int32_t* DlistGetLocation(Dlist* d) { return d ? DlistNodeLocation(d->current) : nullptr; }

// A location is a run of (depth, branch) pairs from the root, closed by a pair with branch 0 and
// then -1. For example, {0,2, 1,1, 2,0, -1} takes root branch 2, then that child's branch 1, and
// stops on the grandchild. Each node passed on the way keeps the branch set on it.
int DlistSetBranchPos(Dlist* d, const int32_t* location) {
  if (!d || !location) return 0;
  d->current = d->root;
  for (const int32_t* pair = location;; pair += 2) {
    DlistNode* c = d->current;
    if (pair[0] == -1) break;  // terminator before the closing pair
    const int32_t branch = pair[1];
    if (branch == 0) return 1;
    // The depth must match the node reached, and the branch must lie between 1 and links.
    if (pair[0] != c->depth || branch < 0 || branch > c->links) break;
    Xlink* x = c->ring;
    for (int32_t k = 0; k < branch; ++k) x = x->next;
    c->current = x;
    // A branch leading to the parent or out of the dlist fails here without a diagnostic, with
    // that branch already set.
    if (!DlistNodeIsChild(c, x->to)) return 0;
    d->current = x->to;
  }
  LingDiag("%s (dlist_set_branch_pos): bad location\n", kSource);
  return 0;
}

int DlistCountNodes(Dlist* d) { return d ? CountNodes(d->current) : 0; }

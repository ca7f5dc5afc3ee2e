// Xlinks: the edges between nodes. Every edge is stored twice, once in the
// ring of each of its two nodes, so that it can be walked from both ends.
// A node's ring is circular and starts at a head element without target.
#pragma once

struct DlistNode;

struct Xlink {
  DlistNode* from;  // the node whose ring holds the xlink
  DlistNode* to;    // the linked node; none for a ring head
  Xlink* prev;
  Xlink* next;
};

// Codes for moving a current branch: to the next xlink, to the previous
// one, or (any other value; XLINK_HEAD by convention) back to the ring head.
enum : int { XLINK_PREV = 0, XLINK_NEXT = 1, XLINK_HEAD = 2 };
// Sides of an insertion, relative to the current branch.
enum : int { XLINK_BEFORE = 0, XLINK_AFTER = 1 };

// Links a and b: a-to-b next to a's current branch, b-to-a next to b's, after
// it for side 1, before it for side 0. 1, or 0 when allocation fails.
int XlinkAdd(DlistNode* a, DlistNode* b, int side);
// Removes the first xlink to target from the node's ring; if it was the
// current branch, the current branch moves from it by `move`. 1, or 0 with a
// diagnostic when there is no such xlink.
int XlinkRemove(DlistNode* n, DlistNode* target, int move);
// Removes the edge from both rings (the second only if the first succeeded).
int XlinkUnlink(DlistNode* a, DlistNode* b, int move);
// Moves the current branch; 1 when it lands on a real xlink, 0 on the head
// (always 0 for codes other than 0 and 1).
int XlinkMove(DlistNode* n, int move);

// The first xlink of n's ring that leads to target, none if there is none.
Xlink* XlinkFind(const DlistNode* n, const DlistNode* target);
// 1-based position of an xlink in its ring, 0 for the head.
int XlinkBranchNumber(const Xlink* x);

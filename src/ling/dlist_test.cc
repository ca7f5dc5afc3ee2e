#include "ling/dlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kernel/trace_capture_test_util.h"
#include "ling/cell.h"

namespace {

constexpr AtomName kPrivateName{"tag"};  // spelled like a shared atom, yet another key
constexpr Atom ATOM_PRIVATE = &kPrivateName;

char caller_text[] = "caller's";

struct CellCase {
  const char* what;
  std::function<void(Cell*)> act;
  Atom key;
  int type;
  int32_t i;
  double f;
  const char* s;        // expected text of a string or pointer value
  bool callers_pointer; // the value is the caller's own pointer
};

TEST(Cell, ValuesAndTypes) {
  const CellCase cases[] = {
      {"copied string replaced by a pointer frees the copy",
       [](Cell* c) { CellSetText(ATOM_TEXT, "own", c); CellSetPointer(ATOM_TEXT, caller_text, c); },
       ATOM_TEXT, CELL_POINTER, 0, 0, caller_text, true},
      {"pointer replaced by a string becomes a copy",
       [](Cell* c) { CellSetPointer(ATOM_TEXT, caller_text, c); CellSetText(ATOM_TEXT, caller_text, c); },
       ATOM_TEXT, CELL_STRING, 0, 0, caller_text, false},
      {"integer over a double leaves the double",
       [](Cell* c) { CellSetDouble(ATOM_F0, 2.5, c); CellSetInt(ATOM_F0, 7, c); },
       ATOM_F0, CELL_REAL, 0, 2.5, nullptr, false},
      {"integer over a string leaves the string",
       [](Cell* c) { CellSetText(ATOM_LABEL, "np", c); CellSetInt(ATOM_LABEL, 3, c); },
       ATOM_LABEL, CELL_STRING, 0, 0, "np", false},
      {"integer replaced", [](Cell* c) { CellSetInt(ATOM_HEAD, 5, c); CellSetInt(ATOM_HEAD, -9, c); },
       ATOM_HEAD, CELL_INTEGER, -9, 0, nullptr, false},
      {"absent key", [](Cell* c) { CellSetInt(ATOM_TAG, 1, c); }, ATOM_ONSET, 0, 0, 0, nullptr, false},
      {"a private atom is not the shared one of the same spelling",
       [](Cell* c) { CellSetInt(ATOM_TAG, 1, c); CellSetInt(ATOM_PRIVATE, 2, c); },
       ATOM_PRIVATE, CELL_INTEGER, 2, 0, nullptr, false},
      {"an integer is never handed out as an address", [](Cell* c) { CellSetInt(ATOM_FORM, 77, c); },
       ATOM_FORM, CELL_INTEGER, 77, 0, nullptr, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    CellPtr c(CellNew());
    k.act(c.get());
    EXPECT_EQ(CellValueType(k.key, c.get()), k.type);
    // Getters do not convert: only values of their own type are checked.
    if (k.type == 0 || k.type == CELL_INTEGER) EXPECT_EQ(CellGetInt(k.key, c.get()), k.i);
    if (k.type == 0 || k.type == CELL_REAL) EXPECT_EQ(CellGetDouble(k.key, c.get()), k.f);
    const void* p = CellGetPointer(k.key, c.get());
    if (!k.s) {
      EXPECT_EQ(p, nullptr);
      continue;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(static_cast<const char*>(p), k.s);
    EXPECT_EQ(p == caller_text, k.callers_pointer);
    EXPECT_EQ(CellGetText(k.key, c.get()) != nullptr, k.type == CELL_STRING);
  }
}

// Keys come back in atom order whatever the order of insertion; lookups from
// any cursor position find every key.
TEST(Cell, KeysInAtomOrder) {
  std::vector<Atom> keys;
  for (const auto& a : kSharedAtoms) keys.push_back(&a);
  keys.push_back(ATOM_PRIVATE);
  std::vector<Atom> sorted = keys;
  std::sort(sorted.begin(), sorted.end(), [](Atom a, Atom b) { return atom_compare(a, b) < 0; });
  std::mt19937 rng(17);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(keys.begin(), keys.end(), rng);
    CellPtr c(CellNew());
    for (size_t k = 0; k < keys.size(); ++k) CellSetInt(keys[k], static_cast<int32_t>(k) + 1, c.get());
    const int n = CellKeyCount(c.get());
    ASSERT_EQ(n, static_cast<int>(keys.size()));
    EXPECT_EQ(CellKeyAt(0, c.get()), nullptr);
    EXPECT_EQ(CellKeyAt(n + 1, c.get()), nullptr);
    for (int k = 1; k <= n; ++k) EXPECT_EQ(CellKeyAt(k, c.get()), sorted[k - 1]);
    std::shuffle(keys.begin(), keys.end(), rng);
    CellPtr copy(CellCopy(c.get()));
    c.reset();  // the copy owns all it holds
    for (Atom key : keys) EXPECT_NE(CellGetInt(key, copy.get()), 0) << AtomText(key);
  }
  EXPECT_LT(atom_compare(ATOM_PHONEME, ATOM_LNGST_WORD), 0);
  EXPECT_LT(atom_compare(ATOM_LNGST_BRACKET, ATOM_LNGST_COMMENT), 0);
}

TEST(Cell, CopyOwnsItsStrings) {
  CellPtr c(CellNew());
  CellSetText(ATOM_TEXT, "word", c.get());
  CellSetPointer(ATOM_FORM, caller_text, c.get());
  CellPtr copy(CellCopy(c.get()));
  EXPECT_NE(CellGetPointer(ATOM_TEXT, copy.get()), CellGetPointer(ATOM_TEXT, c.get()));
  EXPECT_STREQ(CellGetText(ATOM_TEXT, copy.get()), "word");
  EXPECT_EQ(CellGetPointer(ATOM_FORM, copy.get()), caller_text);
  CellClear(c.get());
  EXPECT_EQ(CellKeyCount(c.get()), 0);
  EXPECT_STREQ(CellGetText(ATOM_TEXT, copy.get()), "word");
  EXPECT_EQ(CellCopy(nullptr), nullptr);
}

// Adds a child holding {text: name} to the current node, after the current
// branch, and makes that branch point at it.
void Add(Dlist* d, const char* name) {
  Cell* c = CellNew();
  CellSetText(ATOM_TEXT, name, c);
  ASSERT_EQ(DlistAddCell(d, c, XLINK_AFTER), 1);
  ASSERT_EQ(DlistNextBranch(d, XLINK_NEXT), 1);
}

std::string Here(Dlist* d) {
  const char* t = CellGetText(ATOM_TEXT, DlistGetCell(d));
  return t ? t : "(root)";
}

// Goes from the root down the children named by the path ("s/np/the").
bool Go(Dlist* d, const std::string& path) {
  DlistGotoRoot(d);
  size_t at = 0;
  while (at < path.size()) {
    const size_t end = std::min(path.find('/', at), path.size());
    const std::string want = path.substr(at, end - at);
    bool found = false;
    for (int b = 1; b <= DlistGetNumBranches(d) && !found; ++b) {
      DlistSetBranch(d, b);
      if (DlistGotoChild(d)) {
        if (Here(d) == want) found = true;
        else DlistGotoParent(d);
      }
    }
    if (!found) return false;
    at = end + 1;
  }
  return true;
}

// s(np(the, cat), vp(sat))
DlistPtr Sentence() {
  DlistPtr d(DlistNew("syntax"));
  Add(d.get(), "s");
  DlistGotoChild(d.get());
  Add(d.get(), "np");
  DlistGotoChild(d.get());
  Add(d.get(), "the");
  Add(d.get(), "cat");
  DlistGotoParent(d.get());
  Add(d.get(), "vp");
  DlistGotoChild(d.get());
  Add(d.get(), "sat");
  return d;
}

TEST(Dlist, BuildAndWalk) {
  DlistPtr d = Sentence();
  DlistGotoRoot(d.get());
  EXPECT_EQ(DlistCountNodes(d.get()), 7);
  ASSERT_TRUE(Go(d.get(), "s/np/cat"));
  EXPECT_EQ(d->current->depth, 3);
  EXPECT_EQ(DlistGetNumBranches(d.get()), 1);  // its parent
  EXPECT_EQ(DlistGotoChild(d.get()), 0);
  ASSERT_TRUE(Go(d.get(), "s/np"));
  // Ring of np: the children in order of insertion, then the parent edge
  // (the first edge of a ring, the children going in after its head).
  const char* ring[] = {"the", "cat", "s"};
  for (int b = 1; b <= 3; ++b) {
    DlistSetBranch(d.get(), b);
    EXPECT_EQ(DlistGetBranch(d.get()), b);
    EXPECT_STREQ(CellGetText(ATOM_TEXT, d->current->current->to->data), ring[b - 1]);
  }
  EXPECT_EQ(DlistSetBranch(d.get(), 4), 0);
  EXPECT_EQ(DlistSetBranch(d.get(), -1), 0);
  DlistSetBranch(d.get(), 3);
  EXPECT_EQ(DlistGotoChild(d.get()), 0) << "the parent is no child";
  EXPECT_EQ(DlistCountNodes(d.get()), 3);
  // Moving over the last branch reaches the head.
  DlistSetBranch(d.get(), 3);
  EXPECT_EQ(DlistNextBranch(d.get(), XLINK_NEXT), 0);
  EXPECT_EQ(DlistNextBranch(d.get(), XLINK_PREV), 1);
  EXPECT_EQ(DlistGetBranch(d.get()), 3);
  EXPECT_EQ(DlistNextBranch(d.get(), XLINK_HEAD), 0);
  EXPECT_EQ(DlistGetBranch(d.get()), 0);
  // Deleting np leaves s with vp alone.
  ASSERT_EQ(DlistDelete(d.get(), XLINK_NEXT), 1);
  EXPECT_EQ(Here(d.get()), "s");
  EXPECT_EQ(DlistGotoChild(d.get()), 1) << "the branch moved on to vp";
  EXPECT_EQ(Here(d.get()), "vp");
  DlistGotoRoot(d.get());
  EXPECT_EQ(DlistCountNodes(d.get()), 4);
  EXPECT_EQ(DlistGotoParent(d.get()), 0);
}

TEST(Dlist, LocationsComeBack) {
  DlistPtr d = Sentence();
  for (const char* path : {"", "s", "s/np/the", "s/np/cat", "s/vp/sat"}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(Go(d.get(), path));
    const DlistNode* there = d->current;
    int32_t* loc = DlistGetLocation(d.get());
    ASSERT_NE(loc, nullptr);
    EXPECT_EQ(loc[2 * there->depth + 2], -1);
    EXPECT_EQ(loc[2 * there->depth + 1], 0);
    Go(d.get(), "s/vp");
    DlistSetBranch(d.get(), 0);
    EXPECT_EQ(DlistSetBranchPos(d.get(), loc), 1);
    EXPECT_EQ(d->current, there);
    std::free(loc);
  }
  DlistGotoRoot(d.get());
  int32_t* root = DlistGetLocation(d.get());
  EXPECT_EQ(std::vector<int32_t>(root, root + 3), (std::vector<int32_t>{0, 0, -1}));
  std::free(root);
}

TEST(Dlist, CrossLinksAndGraft) {
  DlistPtr words = Sentence();
  DlistPtr sounds(DlistNew("sounds"));
  // sounds: root(syl1(k, ae, t), syl2(s, ae, t)); the two "cat"/"sat" words
  // are linked to their syllables.
  for (const char* syl : {"syl1", "syl2"}) {
    DlistGotoRoot(sounds.get());
    Add(sounds.get(), syl);
    DlistGotoChild(sounds.get());
    for (const char* ph : {"k", "ae", "t"}) Add(sounds.get(), ph);
    ASSERT_TRUE(Go(words.get(), std::string(syl) == "syl1" ? "s/np/cat" : "s/vp/sat"));
    ASSERT_EQ(DlistXlink(words.get(), sounds.get(), XLINK_AFTER), 1);
  }
  ASSERT_TRUE(Go(words.get(), "s/np/cat"));
  EXPECT_EQ(DlistCountXlinks(words.get(), sounds.get()), 1);
  EXPECT_EQ(DlistGetXlink(words.get(), sounds.get()), 0);
  ASSERT_EQ(DlistSetXlink(words.get(), sounds.get(), 1), 1);
  EXPECT_EQ(DlistGetXlink(words.get(), sounds.get()), 1);
  EXPECT_EQ(DlistSetXlink(words.get(), sounds.get(), 2), 0);

  // Following the link moves the cursor of sounds and aligns the branches.
  ASSERT_TRUE(Go(sounds.get(), "syl2/t"));
  ASSERT_EQ(DlistGotoXlink(sounds.get(), words.get()), 1);
  EXPECT_EQ(Here(sounds.get()), "syl1");
  EXPECT_EQ(sounds->current->current->to, words->current) << "its branch leads back";
  DlistGotoRoot(sounds.get());
  ASSERT_EQ(DlistGotoChild(sounds.get()), 1) << "the root's branch leads down the path";
  EXPECT_EQ(Here(sounds.get()), "syl1");
  // A link is followed only into the dlist it leads to.
  EXPECT_EQ(DlistGotoXlink(words.get(), words.get()), 0);

  // Graft syl2 (linked to "sat") under "cat" in words: the subtree moves,
  // depths follow, and the cross edge to "sat", now inside words, goes.
  ASSERT_TRUE(Go(sounds.get(), "syl2"));
  ASSERT_TRUE(Go(words.get(), "s/np/cat"));
  ASSERT_EQ(DlistGraft(words.get(), XLINK_AFTER, sounds.get(), XLINK_HEAD), 1);
  EXPECT_EQ(Here(sounds.get()), "(root)");
  EXPECT_EQ(DlistCountNodes(sounds.get()), 5);
  ASSERT_TRUE(Go(words.get(), "s/np/cat/syl2/ae"));
  EXPECT_EQ(words->current->depth, 5);
  EXPECT_EQ(words->current->owner, words.get());
  ASSERT_TRUE(Go(words.get(), "s/vp/sat"));
  EXPECT_EQ(DlistGetNumBranches(words.get()), 1) << "only its parent is left";
  DlistGotoRoot(words.get());
  EXPECT_EQ(DlistCountNodes(words.get()), 11);
  // The root cannot be grafted.
  DlistGotoRoot(sounds.get());
  EXPECT_EQ(DlistGraft(words.get(), XLINK_AFTER, sounds.get(), XLINK_HEAD), 0);
  // Nor a node under itself.
  ASSERT_TRUE(Go(words.get(), "s/np"));
  EXPECT_EQ(DlistGraft(words.get(), XLINK_AFTER, words.get(), XLINK_HEAD), 0);

  // Freeing a linked word leaves no dangling edge in the other dlist.
  ASSERT_TRUE(Go(words.get(), "s/np/cat"));
  ASSERT_TRUE(Go(sounds.get(), "syl1"));
  ASSERT_EQ(DlistCountXlinks(sounds.get(), words.get()), 1);
  DlistDelete(words.get(), XLINK_HEAD);
  EXPECT_EQ(DlistCountXlinks(sounds.get(), words.get()), 0);
  EXPECT_EQ(DlistGetNumBranches(sounds.get()), 4);
  EXPECT_EQ(DlistGetBranch(sounds.get()), 0) << "its branch went back to the head";
  // Clearing starts again from a fresh root.
  EXPECT_EQ(DlistClear(sounds.get()), 1);
  EXPECT_EQ(DlistCountNodes(sounds.get()), 1);
}

TEST(Dlist, CellsOwnedOrNot) {
  DlistPtr d(DlistNew("own"));
  CellPtr kept(CellNew());
  CellSetInt(ATOM_POSITION, 4, kept.get());
  ASSERT_EQ(DlistAddCellNocopy(d.get(), kept.get(), XLINK_AFTER), 1);
  DlistNextBranch(d.get(), XLINK_NEXT);
  DlistGotoChild(d.get());
  EXPECT_EQ(DlistGetCell(d.get()), kept.get());
  d.reset();  // the caller's cell outlives the tree
  EXPECT_EQ(CellGetInt(ATOM_POSITION, kept.get()), 4);
}

// Every failure returns its failure value; with the trace level above 7 it
// also leaves its diagnostic in the trace.
TEST(Ling, Diagnostics) {
  TraceCapture trace;
  SycTraceSetLevel(8);
  DlistPtr d = Sentence();
  CellPtr c(CellNew());
  CellSetDouble(ATOM_F0, 1.0, c.get());
  const int32_t bad_depth[] = {0, 1, 5, 1, 2, 0, -1};
  const int32_t bad_branch[] = {0, 9, 1, 0, -1};
  const int32_t unterminated[] = {0, 1, -1};
  const struct {
    std::function<int()> act;
    int result;
    const char* text;
  } cases[] = {
      {[] { return CellSetInt(ATOM_TAG, 1, nullptr) != nullptr; }, 0, "GLOBAL\\LIBTARCH\\cell (cell_iset): NULL cell\n"},
      {[] { return CellKeyCount(nullptr); }, 0, "(cell_get_num_keys): NULL cell\n"},
      {[&] { return CellGetInt(ATOM_TAG, c.get()); }, 0, "GLOBAL\\LIBTARCH\\entry (entry_get): No entry \"tag\"!\n"},
      {[&] { return CellSetInt(ATOM_F0, 3, c.get()) != nullptr; }, 1, "(entry_set): key type not same - value not changed\n"},
      {[&] { return static_cast<int>(CellGetInt(ATOM_F0, c.get()) * 0); }, 0, "(entry_get): key type not same\n"},
      {[&] { return CellEntrySet(ATOM_F0, 9, CellValue{}, c->ent) != nullptr; }, 1, "(entry_set): key type unknown\n"},
      {[&] { return CellEntrySet(ATOM_F1, 0, CellValue{}, c->ent)->count; }, 1, "(new_keyval): key type unknown\n"},
      {[&] { return XlinkRemove(d->root, d->root, XLINK_HEAD); }, 0, "GLOBAL\\LIBTARCH\\xlink (xlink_remove): link to node doesn't exist\n"},
      {[] { return DlistNodeLocation(nullptr) != nullptr; }, 0, "GLOBAL\\LIBTARCH\\node (node_get_location): no location for NULL node\n"},
      {[&] { return DlistSetBranchPos(d.get(), bad_depth); }, 0, "GLOBAL\\LIBTARCH\\dlist (dlist_set_branch_pos): bad location\n"},
      {[&] { return DlistSetBranchPos(d.get(), bad_branch); }, 0, "(dlist_set_branch_pos): bad location\n"},
      {[&] { return DlistSetBranchPos(d.get(), unterminated); }, 0, "(dlist_set_branch_pos): bad location\n"},
  };
  trace.Take();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(k.act(), k.result);
    EXPECT_NE(trace.Take().find(k.text), std::string::npos);
  }
  EXPECT_EQ(CellGetDouble(ATOM_F0, c.get()), 1.0);
  SycTraceSetLevel(0);
  EXPECT_EQ(CellGetInt(ATOM_ONSET, c.get()), 0);
  EXPECT_EQ(trace.Take(), "") << "quiet below level 8";
  // Null objects fail everywhere.
  EXPECT_EQ(DlistGotoRoot(nullptr) + DlistGraft(nullptr, 1, d.get(), 2) + DlistCountNodes(nullptr) +
                DlistGotoXlink(d.get(), nullptr) + XlinkMove(nullptr, 1),
            0);
}

}  // namespace

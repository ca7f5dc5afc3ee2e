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
  std::function<void(cell*)> act;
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
       [](cell* c) { cell_pset(ATOM_TEXT, "own", c); cell_pset_nocopy(ATOM_TEXT, caller_text, c); },
       ATOM_TEXT, CELL_POINTER, 0, 0, caller_text, true},
      {"pointer replaced by a string becomes a copy",
       [](cell* c) { cell_pset_nocopy(ATOM_TEXT, caller_text, c); cell_pset(ATOM_TEXT, caller_text, c); },
       ATOM_TEXT, CELL_STRING, 0, 0, caller_text, false},
      {"integer over a double leaves the double",
       [](cell* c) { cell_fset(ATOM_F0, 2.5, c); cell_iset(ATOM_F0, 7, c); },
       ATOM_F0, CELL_REAL, 0, 2.5, nullptr, false},
      {"integer over a string leaves the string",
       [](cell* c) { cell_pset(ATOM_LABEL, "np", c); cell_iset(ATOM_LABEL, 3, c); },
       ATOM_LABEL, CELL_STRING, 0, 0, "np", false},
      {"integer replaced", [](cell* c) { cell_iset(ATOM_HEAD, 5, c); cell_iset(ATOM_HEAD, -9, c); },
       ATOM_HEAD, CELL_INTEGER, -9, 0, nullptr, false},
      {"absent key", [](cell* c) { cell_iset(ATOM_TAG, 1, c); }, ATOM_ONSET, 0, 0, 0, nullptr, false},
      {"a private atom is not the shared one of the same spelling",
       [](cell* c) { cell_iset(ATOM_TAG, 1, c); cell_iset(ATOM_PRIVATE, 2, c); },
       ATOM_PRIVATE, CELL_INTEGER, 2, 0, nullptr, false},
      {"an integer is never handed out as an address", [](cell* c) { cell_iset(ATOM_FORM, 77, c); },
       ATOM_FORM, CELL_INTEGER, 77, 0, nullptr, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    CellPtr c(cell_new());
    k.act(c.get());
    EXPECT_EQ(cell_get_value_type(k.key, c.get()), k.type);
    // Getters do not convert: only values of their own type are checked.
    if (k.type == 0 || k.type == CELL_INTEGER) EXPECT_EQ(cell_iget(k.key, c.get()), k.i);
    if (k.type == 0 || k.type == CELL_REAL) EXPECT_EQ(cell_fget(k.key, c.get()), k.f);
    const void* p = cell_pget(k.key, c.get());
    if (!k.s) {
      EXPECT_EQ(p, nullptr);
      continue;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(static_cast<const char*>(p), k.s);
    EXPECT_EQ(p == caller_text, k.callers_pointer);
    EXPECT_EQ(cell_sget(k.key, c.get()) != nullptr, k.type == CELL_STRING);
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
    CellPtr c(cell_new());
    for (size_t k = 0; k < keys.size(); ++k) cell_iset(keys[k], static_cast<int32_t>(k) + 1, c.get());
    const int n = cell_get_num_keys(c.get());
    ASSERT_EQ(n, static_cast<int>(keys.size()));
    EXPECT_EQ(cell_get_key(0, c.get()), nullptr);
    EXPECT_EQ(cell_get_key(n + 1, c.get()), nullptr);
    for (int k = 1; k <= n; ++k) EXPECT_EQ(cell_get_key(k, c.get()), sorted[k - 1]);
    std::shuffle(keys.begin(), keys.end(), rng);
    CellPtr copy(cell_copy(c.get()));
    c.reset();  // the copy owns all it holds
    for (Atom key : keys) EXPECT_NE(cell_iget(key, copy.get()), 0) << atom_text(key);
  }
  EXPECT_LT(atom_compare(ATOM_PHONEME, ATOM_LNGST_WORD), 0);
  EXPECT_LT(atom_compare(ATOM_LNGST_BRACKET, ATOM_LNGST_COMMENT), 0);
}

TEST(Cell, CopyOwnsItsStrings) {
  CellPtr c(cell_new());
  cell_pset(ATOM_TEXT, "word", c.get());
  cell_pset_nocopy(ATOM_FORM, caller_text, c.get());
  CellPtr copy(cell_copy(c.get()));
  EXPECT_NE(cell_pget(ATOM_TEXT, copy.get()), cell_pget(ATOM_TEXT, c.get()));
  EXPECT_STREQ(cell_sget(ATOM_TEXT, copy.get()), "word");
  EXPECT_EQ(cell_pget(ATOM_FORM, copy.get()), caller_text);
  cell_clear(c.get());
  EXPECT_EQ(cell_get_num_keys(c.get()), 0);
  EXPECT_STREQ(cell_sget(ATOM_TEXT, copy.get()), "word");
  EXPECT_EQ(cell_copy(nullptr), nullptr);
}

// Adds a child holding {text: name} to the current node, after the current
// branch, and makes that branch point at it.
void Add(dlist* d, const char* name) {
  cell* c = cell_new();
  cell_pset(ATOM_TEXT, name, c);
  ASSERT_EQ(dlist_add_cell(d, c, XLINK_AFTER), 1);
  ASSERT_EQ(dlist_next_branch(d, XLINK_NEXT), 1);
}

std::string Here(dlist* d) {
  const char* t = cell_sget(ATOM_TEXT, dlist_get_cell(d));
  return t ? t : "(root)";
}

// Goes from the root down the children named by the path ("s/np/the").
bool Go(dlist* d, const std::string& path) {
  dlist_goto_root(d);
  size_t at = 0;
  while (at < path.size()) {
    const size_t end = std::min(path.find('/', at), path.size());
    const std::string want = path.substr(at, end - at);
    bool found = false;
    for (int b = 1; b <= dlist_get_num_branches(d) && !found; ++b) {
      dlist_set_branch(d, b);
      if (dlist_goto_child(d)) {
        if (Here(d) == want) found = true;
        else dlist_goto_parent(d);
      }
    }
    if (!found) return false;
    at = end + 1;
  }
  return true;
}

// s(np(the, cat), vp(sat))
DlistPtr Sentence() {
  DlistPtr d(dlist_new("syntax"));
  Add(d.get(), "s");
  dlist_goto_child(d.get());
  Add(d.get(), "np");
  dlist_goto_child(d.get());
  Add(d.get(), "the");
  Add(d.get(), "cat");
  dlist_goto_parent(d.get());
  Add(d.get(), "vp");
  dlist_goto_child(d.get());
  Add(d.get(), "sat");
  return d;
}

TEST(Dlist, BuildAndWalk) {
  DlistPtr d = Sentence();
  dlist_goto_root(d.get());
  EXPECT_EQ(dlist_count_nodes(d.get()), 7);
  ASSERT_TRUE(Go(d.get(), "s/np/cat"));
  EXPECT_EQ(d->current->depth, 3);
  EXPECT_EQ(dlist_get_num_branches(d.get()), 1);  // its parent
  EXPECT_EQ(dlist_goto_child(d.get()), 0);
  ASSERT_TRUE(Go(d.get(), "s/np"));
  // Ring of np: the children in order of insertion, then the parent edge
  // (the first edge of a ring, the children going in after its head).
  const char* ring[] = {"the", "cat", "s"};
  for (int b = 1; b <= 3; ++b) {
    dlist_set_branch(d.get(), b);
    EXPECT_EQ(dlist_get_branch(d.get()), b);
    EXPECT_STREQ(cell_sget(ATOM_TEXT, d->current->current->to->data), ring[b - 1]);
  }
  EXPECT_EQ(dlist_set_branch(d.get(), 4), 0);
  EXPECT_EQ(dlist_set_branch(d.get(), -1), 0);
  dlist_set_branch(d.get(), 3);
  EXPECT_EQ(dlist_goto_child(d.get()), 0) << "the parent is no child";
  EXPECT_EQ(dlist_count_nodes(d.get()), 3);
  // Moving over the last branch reaches the head.
  dlist_set_branch(d.get(), 3);
  EXPECT_EQ(dlist_next_branch(d.get(), XLINK_NEXT), 0);
  EXPECT_EQ(dlist_next_branch(d.get(), XLINK_PREV), 1);
  EXPECT_EQ(dlist_get_branch(d.get()), 3);
  EXPECT_EQ(dlist_next_branch(d.get(), XLINK_HEAD), 0);
  EXPECT_EQ(dlist_get_branch(d.get()), 0);
  // Deleting np leaves s with vp alone.
  ASSERT_EQ(dlist_delete(d.get(), XLINK_NEXT), 1);
  EXPECT_EQ(Here(d.get()), "s");
  EXPECT_EQ(dlist_goto_child(d.get()), 1) << "the branch moved on to vp";
  EXPECT_EQ(Here(d.get()), "vp");
  dlist_goto_root(d.get());
  EXPECT_EQ(dlist_count_nodes(d.get()), 4);
  EXPECT_EQ(dlist_goto_parent(d.get()), 0);
}

TEST(Dlist, LocationsComeBack) {
  DlistPtr d = Sentence();
  for (const char* path : {"", "s", "s/np/the", "s/np/cat", "s/vp/sat"}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(Go(d.get(), path));
    const node* there = d->current;
    int32_t* loc = dlist_get_location(d.get());
    ASSERT_NE(loc, nullptr);
    EXPECT_EQ(loc[2 * there->depth + 2], -1);
    EXPECT_EQ(loc[2 * there->depth + 1], 0);
    Go(d.get(), "s/vp");
    dlist_set_branch(d.get(), 0);
    EXPECT_EQ(dlist_set_branch_pos(d.get(), loc), 1);
    EXPECT_EQ(d->current, there);
    std::free(loc);
  }
  dlist_goto_root(d.get());
  int32_t* root = dlist_get_location(d.get());
  EXPECT_EQ(std::vector<int32_t>(root, root + 3), (std::vector<int32_t>{0, 0, -1}));
  std::free(root);
}

TEST(Dlist, CrossLinksAndGraft) {
  DlistPtr words = Sentence();
  DlistPtr sounds(dlist_new("sounds"));
  // sounds: root(syl1(k, ae, t), syl2(s, ae, t)); the two "cat"/"sat" words
  // are linked to their syllables.
  for (const char* syl : {"syl1", "syl2"}) {
    dlist_goto_root(sounds.get());
    Add(sounds.get(), syl);
    dlist_goto_child(sounds.get());
    for (const char* ph : {"k", "ae", "t"}) Add(sounds.get(), ph);
    ASSERT_TRUE(Go(words.get(), std::string(syl) == "syl1" ? "s/np/cat" : "s/vp/sat"));
    ASSERT_EQ(dlist_xlink(words.get(), sounds.get(), XLINK_AFTER), 1);
  }
  ASSERT_TRUE(Go(words.get(), "s/np/cat"));
  EXPECT_EQ(dlist_count_xlinks(words.get(), sounds.get()), 1);
  EXPECT_EQ(dlist_get_xlink(words.get(), sounds.get()), 0);
  ASSERT_EQ(dlist_set_xlink(words.get(), sounds.get(), 1), 1);
  EXPECT_EQ(dlist_get_xlink(words.get(), sounds.get()), 1);
  EXPECT_EQ(dlist_set_xlink(words.get(), sounds.get(), 2), 0);

  // Following the link moves the cursor of sounds and aligns the branches.
  ASSERT_TRUE(Go(sounds.get(), "syl2/t"));
  ASSERT_EQ(dlist_goto_xlink(sounds.get(), words.get()), 1);
  EXPECT_EQ(Here(sounds.get()), "syl1");
  EXPECT_EQ(sounds->current->current->to, words->current) << "its branch leads back";
  dlist_goto_root(sounds.get());
  ASSERT_EQ(dlist_goto_child(sounds.get()), 1) << "the root's branch leads down the path";
  EXPECT_EQ(Here(sounds.get()), "syl1");
  // A link is followed only into the dlist it leads to.
  EXPECT_EQ(dlist_goto_xlink(words.get(), words.get()), 0);

  // Graft syl2 (linked to "sat") under "cat" in words: the subtree moves,
  // depths follow, and the cross edge to "sat", now inside words, goes.
  ASSERT_TRUE(Go(sounds.get(), "syl2"));
  ASSERT_TRUE(Go(words.get(), "s/np/cat"));
  ASSERT_EQ(dlist_graft(words.get(), XLINK_AFTER, sounds.get(), XLINK_HEAD), 1);
  EXPECT_EQ(Here(sounds.get()), "(root)");
  EXPECT_EQ(dlist_count_nodes(sounds.get()), 5);
  ASSERT_TRUE(Go(words.get(), "s/np/cat/syl2/ae"));
  EXPECT_EQ(words->current->depth, 5);
  EXPECT_EQ(words->current->owner, words.get());
  ASSERT_TRUE(Go(words.get(), "s/vp/sat"));
  EXPECT_EQ(dlist_get_num_branches(words.get()), 1) << "only its parent is left";
  dlist_goto_root(words.get());
  EXPECT_EQ(dlist_count_nodes(words.get()), 11);
  // The root cannot be grafted.
  dlist_goto_root(sounds.get());
  EXPECT_EQ(dlist_graft(words.get(), XLINK_AFTER, sounds.get(), XLINK_HEAD), 0);
  // Nor a node under itself.
  ASSERT_TRUE(Go(words.get(), "s/np"));
  EXPECT_EQ(dlist_graft(words.get(), XLINK_AFTER, words.get(), XLINK_HEAD), 0);

  // Freeing a linked word leaves no dangling edge in the other dlist.
  ASSERT_TRUE(Go(words.get(), "s/np/cat"));
  ASSERT_TRUE(Go(sounds.get(), "syl1"));
  ASSERT_EQ(dlist_count_xlinks(sounds.get(), words.get()), 1);
  dlist_delete(words.get(), XLINK_HEAD);
  EXPECT_EQ(dlist_count_xlinks(sounds.get(), words.get()), 0);
  EXPECT_EQ(dlist_get_num_branches(sounds.get()), 4);
  EXPECT_EQ(dlist_get_branch(sounds.get()), 0) << "its branch went back to the head";
  // Clearing starts again from a fresh root.
  EXPECT_EQ(dlist_clear(sounds.get()), 1);
  EXPECT_EQ(dlist_count_nodes(sounds.get()), 1);
}

TEST(Dlist, CellsOwnedOrNot) {
  DlistPtr d(dlist_new("own"));
  CellPtr kept(cell_new());
  cell_iset(ATOM_POSITION, 4, kept.get());
  ASSERT_EQ(dlist_add_cell_nocopy(d.get(), kept.get(), XLINK_AFTER), 1);
  dlist_next_branch(d.get(), XLINK_NEXT);
  dlist_goto_child(d.get());
  EXPECT_EQ(dlist_get_cell(d.get()), kept.get());
  d.reset();  // the caller's cell outlives the tree
  EXPECT_EQ(cell_iget(ATOM_POSITION, kept.get()), 4);
}

// Every failure returns its failure value; with the trace level above 7 it
// also leaves its diagnostic in the trace.
TEST(Ling, Diagnostics) {
  TraceCapture trace;
  SycTraceSetLevel(8);
  DlistPtr d = Sentence();
  CellPtr c(cell_new());
  cell_fset(ATOM_F0, 1.0, c.get());
  const int32_t bad_depth[] = {0, 1, 5, 1, 2, 0, -1};
  const int32_t bad_branch[] = {0, 9, 1, 0, -1};
  const int32_t unterminated[] = {0, 1, -1};
  const struct {
    std::function<int()> act;
    int result;
    const char* text;
  } cases[] = {
      {[] { return cell_iset(ATOM_TAG, 1, nullptr) != nullptr; }, 0, "GLOBAL\\LIBTARCH\\cell (cell_iset): NULL cell\n"},
      {[] { return cell_get_num_keys(nullptr); }, 0, "(cell_get_num_keys): NULL cell\n"},
      {[&] { return cell_iget(ATOM_TAG, c.get()); }, 0, "GLOBAL\\LIBTARCH\\entry (entry_get): No entry \"tag\"!\n"},
      {[&] { return cell_iset(ATOM_F0, 3, c.get()) != nullptr; }, 1, "(entry_set): key type not same - value not changed\n"},
      {[&] { return static_cast<int>(cell_iget(ATOM_F0, c.get()) * 0); }, 0, "(entry_get): key type not same\n"},
      {[&] { return entry_set(ATOM_F0, 9, CellValue{}, c->ent) != nullptr; }, 1, "(entry_set): key type unknown\n"},
      {[&] { return entry_set(ATOM_F1, 0, CellValue{}, c->ent)->count; }, 1, "(new_keyval): key type unknown\n"},
      {[&] { return xlink_remove(d->root, d->root, XLINK_HEAD); }, 0, "GLOBAL\\LIBTARCH\\xlink (xlink_remove): link to node doesn't exist\n"},
      {[] { return node_get_location(nullptr) != nullptr; }, 0, "GLOBAL\\LIBTARCH\\node (node_get_location): no location for NULL node\n"},
      {[&] { return dlist_set_branch_pos(d.get(), bad_depth); }, 0, "GLOBAL\\LIBTARCH\\dlist (dlist_set_branch_pos): bad location\n"},
      {[&] { return dlist_set_branch_pos(d.get(), bad_branch); }, 0, "(dlist_set_branch_pos): bad location\n"},
      {[&] { return dlist_set_branch_pos(d.get(), unterminated); }, 0, "(dlist_set_branch_pos): bad location\n"},
  };
  trace.Take();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(k.act(), k.result);
    EXPECT_NE(trace.Take().find(k.text), std::string::npos);
  }
  EXPECT_EQ(cell_fget(ATOM_F0, c.get()), 1.0);
  SycTraceSetLevel(0);
  EXPECT_EQ(cell_iget(ATOM_ONSET, c.get()), 0);
  EXPECT_EQ(trace.Take(), "") << "quiet below level 8";
  // Null objects fail everywhere.
  EXPECT_EQ(dlist_goto_root(nullptr) + dlist_graft(nullptr, 1, d.get(), 2) + dlist_count_nodes(nullptr) +
                dlist_goto_xlink(d.get(), nullptr) + xlink_move(nullptr, 1),
            0);
}

}  // namespace

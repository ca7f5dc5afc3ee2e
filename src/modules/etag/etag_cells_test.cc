/*
 * Checks the cell layer with cells built for the test. Tagging skips the other cells and keeps the
 * tags in cell order. An exception reaches only the last word, and only when its spelling matches
 * exactly. An empty field leaves that text of the cell untouched.
 */
#include "modules/etag/etag_cells.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modules/etag/etag_test_util.h"

namespace {

struct Cells {
  // owned keeps the cells alive; cells holds the raw pointers that the functions under test take.
  std::vector<CellPtr> owned;
  std::vector<Cell*> cells;

  // "w:They" a word, "p:." a punctuation mark, "o" an other item.
  explicit Cells(std::initializer_list<const char*> tokens) {
    for (const char* t : tokens) {
      owned.emplace_back(CellNew());
      Cell* c = owned.back().get();
      if (t[0] == 'w') CellSetText(ATOM_LNGST_WORD, t + 2, c);
      if (t[0] == 'p') CellSetText(ATOM_LNGST_PUNCT, t + 2, c);
      // An "o" cell gets only a position, so it holds neither a word nor punctuation and must be
      // skipped.
      if (t[0] == 'o') CellSetInt(ATOM_POSITION, 1, c);
      cells.push_back(c);
    }
  }
  std::string Get(Atom key) const {
    std::string out;
    for (Cell* c : cells) {
      const char* v = CellGetText(key, c);
      out += (out.empty() ? "" : " ") + std::string(v ? v : "-");
    }
    return out;
  }
};

SycExcept Exception(const char* ortho, const char* gram, const char* phone) {
  SycExcept e{};
  // e{} zeroes the item, and copying at most one byte less than each field keeps a NUL at the
  // field's end.
  std::strncpy(e.ortho, ortho, sizeof e.ortho - 1);
  std::strncpy(e.gram, gram, sizeof e.gram - 1);
  std::strncpy(e.phone, phone, sizeof e.phone - 1);
  return e;
}

TEST(EtagCells, WordAndPunctuationCellsAreTaggedInOrder) {
  const EtagRules rules = EtagShippedRules();
  EtagWordList words{{{"they", "PRP"}, {"will", "MD"}, {"record", "NN/VB/VBP"}, {"it", "PRP"}}};
  Cells c{"o", "w:They", "w:will", "o", "w:record", "w:it", "p:.", "o"};
  EXPECT_EQ(EtagTagCells(c.cells.data(), int(c.cells.size()), rules, words.Lexicon(), {}), 5);
  // Five of the eight cells are tagged: "record" takes VB of its three tags after MD, and the
  // three "o" cells stay without a tag.
  EXPECT_EQ(c.Get(ATOM_LNGST_TAG), "- PRP MD - VB PRP . -");
}

TEST(EtagCells, AnExceptionGoesToTheLastWordWhenItIsTheSame) {
  struct Case {
    const char* ortho;
    const char* gram;
    const char* phone;
    bool attached;
    const char* tags;
    const char* xsc;
  } cases[] = {
      {"record", "VB", "r i k oo d", true, "- - VB - -", "- - r i k oo d - -"},
      {"record", "", "r i k oo d", true, "- - - - -", "- - r i k oo d - -"},
      {"record", "NN", "", true, "- - NN - -", "- - - - -"},
      {"Record", "VB", "x", false, "- - - - -", "- - - - -"},  // the case counts
      {"they", "VB", "x", false, "- - - - -", "- - - - -"},    // not the last word
  };
  for (const Case& k : cases) {
    Cells c{"o", "w:they", "w:record", "p:,", "o"};
    EXPECT_EQ(EtagAttachException(c.cells.data(), 5, Exception(k.ortho, k.gram, k.phone)),
              k.attached)
        << k.ortho;
    EXPECT_EQ(c.Get(ATOM_LNGST_TAG), k.tags) << k.ortho;
    EXPECT_EQ(c.Get(ATOM_LNGST_XSC), k.xsc) << k.ortho;
  }
  Cells none{"o", "p:."};
  // With no word cell at all, the exception has nowhere to go.
  EXPECT_FALSE(EtagAttachException(none.cells.data(), 2, Exception("x", "NN", "")));
  // Fields that fill their whole width are read up to their end only.
  SycExcept full = Exception("record", "", "");
  std::memset(full.gram, 'N', sizeof full.gram);
  Cells one{"w:record"};
  EXPECT_TRUE(EtagAttachException(one.cells.data(), 1, full));
  // The ten N's have no NUL after them: the field is read to its width and no further.
  EXPECT_EQ(one.Get(ATOM_LNGST_TAG), "NNNNNNNNNN");
}

}  // namespace

/*
 * Runs the tagger over the stock's cells: each cell's word, punctuation, tag and comment are
 * gathered into one sentence, the tagger picks the tags, and they are written back, in order, to
 * the cells that joined the sentence. An exception item goes only to the last cell that has a
 * word.
 */
#include "modules/etag/etag_cells.h"

#include <cstring>
#include <string>
#include <vector>

#include "kernel/trace.h"

namespace {

constexpr const char* kSrcTag = "KESTRANE3\\TAGGER\\SYC_TAG";

// A field of an exception item, up to its NUL or the end of the field.
template <size_t N>
std::string Field(const char (&f)[N]) {
  return std::string(f, strnlen(f, N));
}

}  // namespace

int EtagTagCells(Cell* const* cells, int count, const EtagTables& rules,
                 const EtagLexicon& lexicon, const EtagOptions& options) {
  EtagSentence s;
  std::vector<Cell*> tagged;
  for (int i = 0; i < count; ++i) {
    Cell* c = cells[i];
    EtagToken t;
    t.word = CellGetText(ATOM_LNGST_WORD, c);
    t.punct = CellGetText(ATOM_LNGST_PUNCT, c);
    t.tag = CellGetText(ATOM_LNGST_TAG, c);
    t.comment = CellGetText(ATOM_LNGST_COMMENT, c);
    // Only the cells whose token joined the sentence are kept, so tagged[i] and s.tags[i] are the
    // same token.
    if (EtagCollect(t, lexicon, options, &s)) tagged.push_back(c);
  }
  if (tagged.empty()) return 0;
  EtagTag(rules, lexicon, options, &s);
  if (s.size() != tagged.size())
    SycTrace(SYC_TRACE_ATTENTION, "%s (%d): something terrible has happened ...\n", kSrcTag,
             __LINE__);
  // Writing back only the shorter count keeps both indexes in range when the two sizes disagree.
  size_t n = std::min(s.size(), tagged.size());
  for (size_t i = 0; i < n; ++i) CellSetText(ATOM_LNGST_TAG, s.tags[i].c_str(), tagged[i]);
  return int(n);
}

bool EtagAttachException(Cell* const* cells, int count, const SycExcept& entry) {
  for (int i = count - 1; i >= 0; --i) {
    const char* word = CellGetText(ATOM_LNGST_WORD, cells[i]);
    if (!word) continue;
    // The first word met from the end decides the outcome: if it differs, earlier words are not
    // tried.
    if (Field(entry.ortho) != word) return false;
    std::string tag = Field(entry.gram), xsc = Field(entry.phone);
    if (!tag.empty()) CellSetText(ATOM_LNGST_TAG, tag.c_str(), cells[i]);
    if (!xsc.empty()) CellSetText(ATOM_LNGST_XSC, xsc.c_str(), cells[i]);
    return true;
  }
  return false;
}

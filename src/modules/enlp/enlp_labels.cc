/*
 * Reads the phrase-label model into a character trie with per-context rows, looks contexts up in
 * it, and labels a parse's brackets. EnlpReadLabels fills a LabelModel, whose vectors serve as the
 * LabelTable that EnlpFindContext and EnlpLabel read. EnlpLabel walks the items once with a stack.
 * Each inner phrase is closed and scored before the phrase around it, and its distribution is kept
 * at its "(" index for that parent to read.
 */
#include "modules/enlp/enlp_labels.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kernel/trace.h"

const char* const kLabels[kLabelCount] = {
    "(ADJP",      "(NP",          "(QP",         "nil-(QP",     "(NX",          "nil-(ADJP",   "nil-(NP",
    "(NAC",       "nil-(S",       "nil-(SBARQ",  "nil-(VP",     "nil-(PP",      "nil-(UCP",    "nil-(ADVP",
    "nil-(PRN",   "nil-(NX",      "nil-(SQ",     "nil-(FRAG",   "(VP",          "nil-(WHNP",   "(FRAG",
    "(PRN",       "(S",           "nil-(SBAR",   "nil-(SINV",   "(RRC",         "(ADVP",       "nil-(X",
    "(WHNP",      "(PP",          "(SINV",       "(UCP",        "(SBAR",        "(X",          "(SQ",
    "(SBARQ",     "(INTJ",        "nil-(INTJ",   "nil-(RRC",    "nil-(NAC",     "(WHADJP",     "(WHADVP",
    "(LST",       "nil-(WHADVP",  "nil-(WHADJP", "(CONJP",      "nil-(PRT",     "nil-(LST",    "(WHPP",
    "nil-(CONJP", "(PRT"};

int EnlpLabelIndex(std::string_view text) {
  for (int i = 0; i < kLabelCount; ++i)
    if (text == kLabels[i]) return i;
  return -1;
}

std::vector<std::string_view> EnlpSplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  // Each turn skips blanks to the next word and ends the word at the next blank or at the line's
  // end (min clamps npos). " a\tb\r" gives "a" and "b"; an all-blank line gives nothing.
  for (size_t i = 0; (i = line.find_first_not_of(" \t\r", i)) != std::string_view::npos;) {
    const size_t stop = std::min(line.find_first_of(" \t\r", i), line.size());
    words.push_back(line.substr(i, stop - i));
    i = stop;
  }
  return words;
}

namespace {

// The child of node n for character ch; made when make is set, else -1.
int Child(LabelModel& m, int n, char ch, bool make) {
  int last = -1;
  for (int c = m.nodes[static_cast<size_t>(n)].child; c >= 0; c = m.nodes[static_cast<size_t>(c)].sibling) {
    if (m.nodes[static_cast<size_t>(c)].ch == ch) return c;
    last = c;
  }
  if (!make) return -1;
  // The new node's index is the size before the push, so it always lies after its parent. The link
  // is written only after push_back, which may move the nodes.
  const int made = static_cast<int>(m.nodes.size());
  m.nodes.push_back({ch});
  (last < 0 ? m.nodes[static_cast<size_t>(n)].child : m.nodes[static_cast<size_t>(last)].sibling) = made;
  return made;
}

}  // namespace

bool EnlpReadLabels(std::string_view text, LabelModel* model, std::string* why) {
  // The model is built locally and moved out only on success, so a failure leaves *model as it
  // was. The root node and first_row[0] = 0 make contexts() start at 0.
  LabelModel m;
  m.nodes.push_back({'\0'});
  m.first_row.push_back(0);
  int number = 0;
  size_t at = 0;
  auto fail = [&](const std::string& reason) {
    *why = "line " + std::to_string(number) + ": " + reason;
    return false;
  };
  while (at < text.size()) {
    // A last line with no newline ends at the text's end; at then passes the size and the loop
    // stops.
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::vector<std::string_view> words = EnlpSplitWords(text.substr(at, end - at));
    at = end + 1;
    ++number;
    if (words.empty() || words[0].substr(0, 2) == "//") continue;
    if (words.size() < 4 || words.size() % 2 != 0) return fail("not \"FIRST LAST LABEL P LABEL P ...\"");
    double sum = 0;
    for (size_t w = 2; w < words.size(); w += 2) {
      const int label = EnlpLabelIndex(words[w]);
      if (label < 0) return fail("\"" + std::string(words[w]) + "\" is not a label");
      const std::string number_text(words[w + 1]);
      char* stop = nullptr;
      const double p = std::strtod(number_text.c_str(), &stop);
      // Rejects trailing characters, zero, values above 1 and NaN.
      if (*stop || !(p > 0 && p <= 1)) return fail("\"" + number_text + "\" is not a probability");
      sum += p;
      m.rows.push_back({static_cast<int16_t>(label), static_cast<float>(p)});
    }
    // "(NP 0.5" alone sums to 0.5 and fails; the tolerance is 0.001.
    if (std::fabs(sum - 1) > 1e-3) return fail("the probabilities sum to " + std::to_string(sum));
    int n = 0;
    // The key is FIRST, a blank, LAST. Words hold no blanks, so "DT NN" and "D TNN" reach
    // different nodes.
    for (char ch : std::string(words[0]) + ' ' + std::string(words[1])) n = Child(m, n, ch, true);
    if (m.nodes[static_cast<size_t>(n)].context >= 0) return fail("the context is given twice");
    m.nodes[static_cast<size_t>(n)].context = m.contexts();
    m.first_row.push_back(static_cast<int32_t>(m.rows.size()));
  }
  if (m.contexts() == 0) {
    *why = "no contexts";
    return false;
  }
  *model = std::move(m);
  return true;
}

namespace {

// A missing character gives -1, which the n < 0 test then carries through any later Walk.
int Walk(const LabelTable& m, int n, std::string_view text) {
  for (char ch : text) {
    if (n < 0) return -1;
    int c = m.nodes[n].child;
    while (c >= 0 && m.nodes[c].ch != ch) c = m.nodes[c].sibling;
    n = c;
  }
  return n;
}

}  // namespace

const LabelRow* EnlpFindContext(const LabelTable& model, std::string_view first, std::string_view last, int* count) {
  *count = 0;
  if (model.node_count == 0) return nullptr;
  int n = Walk(model, 0, first);
  n = Walk(model, n, " ");
  n = Walk(model, n, last);
  if (n < 0 || model.nodes[n].context < 0) return nullptr;
  const int c = model.nodes[n].context;
  *count = model.first_row[c + 1] - model.first_row[c];
  return model.rows + model.first_row[c];
}

void EnlpLabel(ParseItems& items, const LabelTable& model, std::vector<LabelDist>* dists) {
  const size_t n = items.size();
  // Entries must be empty on entry; the final loop leaves them so, and the vector only grows.
  if (dists->size() < n) dists->resize(n);
  std::vector<int> open_of(n, -1);  // for a ")": its "("
  std::vector<int> stack;
  for (size_t i = 0; i < n; ++i) {
    ParseItem& it = items[i];
    if (it.kind == PARSE_TAG) (*dists)[i].push_back({it.text, 1.0});
    if (it.kind == PARSE_OPEN) stack.push_back(static_cast<int>(i));
    if (it.kind != PARSE_CLOSE) continue;
    if (stack.empty()) {
      SycTrace(SYC_TRACE_ATTENTION, "%s (%d): FATAL - unbalanced parse generated\n", kLabelsSource, __LINE__);
      continue;
    }
    const size_t p = static_cast<size_t>(stack.back());
    stack.pop_back();
    open_of[i] = static_cast<int>(p);
    if (p + 1 == i) continue;  // an empty phrase has no children
    const LabelDist& first = (*dists)[p + 1];
    static const LabelDist kNone;
    // A last child that is a phrase is read at its "(" through open_of; an unmatched ")" there
    // leaves -1 and no score.
    const int last_at = items[i - 1].kind == PARSE_CLOSE ? open_of[i - 1] : static_cast<int>(i - 1);
    const LabelDist& last = last_at < 0 ? kNone : (*dists)[static_cast<size_t>(last_at)];
    // Each label keeps its best product, not a sum. For "( VB ( DT NN ) )" the child holds (NP
    // 0.9, and the context "VB (NP" gives both (VP and (S 0.45.
    double scores[kLabelCount] = {};
    for (const LabelScore& a : first)
      for (const LabelScore& b : last) {
        int count = 0;
        const LabelRow* rows = EnlpFindContext(model, a.label, b.label, &count);
        for (int r = 0; r < count; ++r) {
          const double score = a.p * b.p * rows[r].p;
          double& best = scores[rows[r].label];
          if (score > best) best = score;
        }
      }
    int chosen = -1;
    LabelDist& own = (*dists)[p];
    for (int l = 0; l < kLabelCount; ++l) {
      if (scores[l] <= 0) continue;
      own.push_back({kLabels[l], scores[l]});
      // With >=, the later label wins a tie, so (S beats (VP above. nil- labels also stay in own,
      // and a parent still reads them.
      if (chosen < 0 || scores[l] >= scores[chosen]) chosen = l;
    }
    // Only a "(" label renames the bracket, to the static label text. A nil- choice, or no score
    // at all, leaves "(".
    if (chosen >= 0 && kLabels[chosen][0] == '(' && kLabels[chosen][1]) items[p].text = kLabels[chosen];
  }
  for (size_t i = 0; i < n; ++i) (*dists)[i].clear();
}

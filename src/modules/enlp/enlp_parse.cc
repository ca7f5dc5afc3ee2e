/*
 * Builds the initial bracketing in two passes over the symbols, and converts items to and from
 * text. The first pass gives each symbol its group through a stack of the tokenizer's brackets and
 * counts each group's items. The final "." and the choice of a sentence bracket follow from those
 * counts. The second pass writes a "(" before each item of a group but its last, so the group
 * branches right. It closes the brackets a group wrote at that group's ")" or at the end.
 */
#include "modules/enlp/enlp_parse.h"

#include <algorithm>
#include <cstring>

#include "kernel/trace.h"

const char* const kEnlpSource = "KESTRANE3\\PARSER\\SYC_NLP";
const char* const kPreparseSource = "KESTRANE3\\PARSER\\INITIALP";
const char* const kLabelsSource = "KESTRANE3\\PARSER\\LABELS";

namespace {

constexpr ParseItem kOpen{PARSE_OPEN, "("};
constexpr ParseItem kClose{PARSE_CLOSE, ")"};

bool IsFinalDot(const ParseItem& s) { return s.kind == PARSE_TAG && std::strcmp(s.text, ".") == 0; }

// A group of the initial bracketing: the top level or the words between a
// pair of the tokenizer's brackets.
struct Group {
  int items = 0;    // items of the group (words and opening brackets)
  int left = 0;     // items still to place
  int written = 0;  // brackets written in it and not yet closed
};

}  // namespace

ParseItems EnlpPreparse(const std::vector<ParseItem>& symbols) {
  const int n = static_cast<int>(symbols.size());
  // The groups, and the group of every symbol: the group an item belongs
  // to, the group a closing bracket ends (-1 when none is open); an
  // opening bracket also opens the group in opens[].
  std::vector<Group> groups(1);
  std::vector<int> group_of(static_cast<size_t>(n), -1), opens(static_cast<size_t>(n), -1);
  // Group 0 is never popped, so a surplus ")" is reported and keeps group -1.
  std::vector<int> stack{0};
  for (int i = 0; i < n; ++i) {
    const ParseItem& s = symbols[static_cast<size_t>(i)];
    if (s.kind == PARSE_CLOSE) {
      if (stack.size() > 1) {
        group_of[static_cast<size_t>(i)] = stack.back();
        stack.pop_back();
      } else {
        SycTrace(SYC_TRACE_ATTENTION, "%s (%d): too many close brackets in pre-parse\n", kPreparseSource, __LINE__);
      }
      continue;
    }
    group_of[static_cast<size_t>(i)] = stack.back();
    // A nested "(" counts as one item of the enclosing group.
    ++groups[static_cast<size_t>(stack.back())].items;
    if (s.kind == PARSE_OPEN) {
      opens[static_cast<size_t>(i)] = static_cast<int>(groups.size());
      stack.push_back(static_cast<int>(groups.size()));
      groups.emplace_back();
    }
  }
  if (stack.size() > 1)
    SycTrace(SYC_TRACE_ATTENTION, "%s (%d): too many open brackets in pre-parse\n", kPreparseSource, __LINE__);
  for (Group& g : groups) g.left = g.items;

  // The final ".": followed by nothing but closing brackets.
  int final_dot = -1;
  // Only ")" may follow the final "."; in "( DT NN . )" the dot is at 3, in group 1.
  for (int i = n - 1; i >= 0; --i) {
    if (symbols[static_cast<size_t>(i)].kind == PARSE_CLOSE) continue;
    if (IsFinalDot(symbols[static_cast<size_t>(i)])) final_dot = i;
    break;
  }
  const int final_group = final_dot >= 0 ? group_of[static_cast<size_t>(final_dot)] : -1;
  int top_first = -1;  // the first item of the top level
  for (int i = 0; i < n && top_first < 0; ++i)
    if (group_of[static_cast<size_t>(i)] == 0 && symbols[static_cast<size_t>(i)].kind != PARSE_CLOSE) top_first = i;
  // With n 0 the first test fails, so top_first is read only when it is valid. "( NN )" gets no
  // sentence bracket, since its one top item is a "(" and its last symbol is ")".
  const bool sentence = (groups[0].items == 1 && symbols[static_cast<size_t>(top_first)].kind == PARSE_TAG) ||
                        (n > 0 && IsFinalDot(symbols[static_cast<size_t>(n - 1)]));

  ParseItems out;
  out.reserve(static_cast<size_t>(3 * n + 2));
  auto open = [&](int g) {
    out.push_back(kOpen);
    ++groups[static_cast<size_t>(g)].written;
  };
  auto close = [&](int g, int count) {
    for (int k = 0; k < count; ++k) out.push_back(kClose);
    groups[static_cast<size_t>(g)].written -= count;
  };
  if (sentence) open(0);
  stack.assign(1, 0);
  for (int i = 0; i < n; ++i) {
    const ParseItem& s = symbols[static_cast<size_t>(i)];
    const int g = group_of[static_cast<size_t>(i)];
    if (s.kind == PARSE_CLOSE) {
      if (g < 0) continue;  // reported above
      close(g, groups[static_cast<size_t>(g)].written);
      stack.pop_back();
      continue;
    }
    Group& group = groups[static_cast<size_t>(g)];
    const bool after_open = i > 0 && symbols[static_cast<size_t>(i - 1)].kind == PARSE_OPEN;
    const bool in_final = g == final_group && i < final_dot;
    const bool first = group.left == group.items;
    // The dot's group may have begun after a tokenizer "(", or at the start with no sentence
    // bracket. Then an extra bracket encloses the words before the dot, except when only one word
    // precedes it (left 2).
    if (in_final && first && (after_open || (i == 0 && !sentence)) && group.left != 2) open(g);
    // Skipped right after a tokenizer "(", whose bracket serves, and before the last word ahead of
    // the dot. "DT NN VBD DT NN ." opens at DT, NN, VBD and the first DT only.
    if (group.left > 1 && !after_open && !(in_final && group.left == 2)) open(g);
    --group.left;
    if (i == final_dot) {
      const int all = group.written;
      // The dot sits inside its group's outermost bracket and outside the rest: with 5 written, 4
      // close before it and 1 after.
      close(g, all > 0 ? all - 1 : 0);
      out.push_back(s);
      close(g, all > 0 ? 1 : 0);
    } else if (s.kind == PARSE_OPEN) {
      const int inner = opens[static_cast<size_t>(i)];
      stack.push_back(inner);
      // A group of one item gets no bracket, so "DT ( CD ) NN ." leaves CD bare.
      if (groups[static_cast<size_t>(inner)].items >= 2) open(inner);
    } else {
      out.push_back(s);
    }
  }
  // Groups still open close innermost first, so the output is balanced. These are the unclosed
  // tokenizer groups and group 0.
  for (int k = static_cast<int>(stack.size()) - 1; k >= 0; --k) close(stack[static_cast<size_t>(k)], groups[static_cast<size_t>(stack[static_cast<size_t>(k)])].written);
  return out;
}

std::string EnlpItemsText(const ParseItems& items) {
  std::string s;
  for (const ParseItem& it : items) {
    if (!s.empty()) s += ' ';
    s += it.text;
  }
  return s;
}

ParseItems EnlpItemsOf(std::string_view text, std::deque<std::string>* store) {
  ParseItems items;
  size_t i = 0;
  while ((i = text.find_first_not_of(' ', i)) != std::string_view::npos) {
    const size_t end = std::min(text.find(' ', i), text.size());
    // A deque keeps earlier strings in place as it grows, so earlier items' c_str pointers stay
    // valid.
    store->emplace_back(text.substr(i, end - i));
    const std::string& w = store->back();
    // Only a lone ")" closes; anything beginning "(" opens, "(NP" included.
    const ParseKind kind = w == ")" ? PARSE_CLOSE : w[0] == '(' ? PARSE_OPEN : PARSE_TAG;
    items.push_back({kind, w.c_str()});
    i = end;
  }
  return items;
}

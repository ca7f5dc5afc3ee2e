/*
 * Provides the small helpers that the number and word readings share: counting the words a reading
 * appends, collecting digits into fixed buffers, filtering one byte out of a text and stripping
 * bracket tokens from a reading.
 */
#include "modules/etkz/norm_util.h"

#include <cstring>

namespace etkz {

// Counts the runs of non-blank bytes written since construction, so the bracket tokens "(" and ")"
// count as words too.
int Counter::Words() const {
  int n = 0;
  bool in_word = false;
  for (size_t i = start_; i < out_.len; ++i) {
    bool blank = out_.text[i] == ' ';
    if (!blank && !in_word) ++n;
    in_word = !blank;
  }
  return n;
}

void DigitText::Take(const char* begin, const char* end) {
  n = 0;
  for (const char* p = begin; p < end && *p; ++p)
    if (*p >= '0' && *p <= '9' && n < static_cast<int>(sizeof d) - 1) d[n++] = *p;
  d[n] = '\0';
}

DigitGroups::DigitGroups(const char* text) {
  const char* p = text;
  // Digit runs after the fourth are ignored.
  while (*p && count < 4) {
    while (*p && (*p < '0' || *p > '9')) ++p;
    if (!*p) break;
    const char* start = p;
    while (*p >= '0' && *p <= '9') ++p;
    g[count++].Take(start, p);
  }
}

int DigitGroups::Value(int i) const {
  // A group longer than nine digits gives 0, which keeps the value within int.
  if (i >= count || g[i].n > 9) return 0;
  int v = 0;
  for (int k = 0; k < g[i].n; ++k) v = v * 10 + (g[i].d[k] - '0');
  return v;
}

void CopyWithout(char* buf, size_t size, const char* text, char drop) {
  size_t n = 0;
  for (; *text && n + 1 < size; ++text)
    if (*text != drop) buf[n++] = *text;
  buf[n] = '\0';
}

int CopyWordsWithoutBrackets(ling::WordOut& out, const char* reading) {
  int words = 0;
  const char* p = reading;
  while (*p) {
    while (*p == ' ') ++p;
    const char* start = p;
    while (*p && *p != ' ') ++p;
    if (p == start) break;
    // A token that starts with a bracket is dropped whole, and no blank is added for it.
    if (*start == '(' || *start == ')') continue;
    out.Append(start, static_cast<size_t>(p - start));
    out.Push(' ');
    ++words;
  }
  return words;
}

}  // namespace etkz

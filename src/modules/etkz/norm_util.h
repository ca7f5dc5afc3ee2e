// Small helpers shared by the normalisers.
#pragma once

#include <cstddef>

#include "ling/text_utils.h"

namespace etkz {

// Counts the words a normaliser appends (blank-separated).
class Counter {
 public:
  explicit Counter(const ling::WordOut& out) : out_(out), start_(out.len) {}
  int Words() const;

 private:
  const ling::WordOut& out_;
  size_t start_;
};

// The digits of a stretch of text, other characters dropped (at most 63).
struct DigitText {
  char d[64];
  int n = 0;
  void Take(const char* begin, const char* end);
};

// Up to four runs of digits of a text.
struct DigitGroups {
  DigitText g[4];
  int count = 0;
  explicit DigitGroups(const char* text);
  // The value of group i (0 when absent or too long).
  int Value(int i) const;
};

// Copies text into buf (cut to size - 1) without the byte drop.
void CopyWithout(char* buf, size_t size, const char* text, char drop);

// Appends the words of a reading with the bracket words left out.
// Returns the number of words kept.
int CopyWordsWithoutBrackets(ling::WordOut& out, const char* reading);

}  // namespace etkz

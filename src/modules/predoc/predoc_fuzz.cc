// Arbitrary text through predoc, in pieces of a size chosen by the first
// byte, then a flush and the end of the stream. Checks that no plain text
// is lost: every letter and digit of the input that is not part of an
// in-text command or of a notification comes out, in order, in the SYC_TXT
// items (see PlainLetters for the exact definition).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "modules/predoc/predoc_test_util.h"

namespace {

bool Alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool Space4(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The letters and digits that predoc must pass on, in order. The text is
// first stripped of the bytes 0x00, 0x03, 0x04 and 0x05 as predoc does. Left
// out are:
// - when the text holds "\proso" anywhere, everything from its first
//   backslash on (a prosody block takes in the text up to its closing brace,
//   one added at a cut or at the last line end included);
// - from each other backslash: the run of characters up to the next "{",
//   blank, tab, CR or LF, and when that is a "{" with a "}" somewhere after
//   it, everything up to that "}" (a command with its argument);
// - each notification marker byte 0x01 and the four bytes after it.
std::string PlainLetters(const std::string& raw) {
  std::string t;
  for (char c : raw)
    if (c != 0x00 && c != 0x03 && c != 0x04 && c != 0x05) t.push_back(c);
  const size_t n = t.size();
  std::vector<bool> out(n, false);
  size_t end = n;
  if (t.find("\\proso") != std::string::npos) end = t.find('\\');
  for (size_t i = end; i < n; ++i) out[i] = true;
  for (size_t i = 0; i < end; ++i) {
    if (t[i] == 0x01) {
      for (size_t k = i; k < n && k <= i + 4; ++k) out[k] = true;
    } else if (t[i] == '\\') {
      size_t j = i + 1;
      while (j < n && t[j] != '{' && !Space4(t[j])) ++j;
      size_t last = j;
      if (j < n && t[j] == '{') {
        const size_t close = t.find('}', j + 1);
        if (close != std::string::npos) last = close + 1;
      }
      for (size_t k = i; k < last && k < n; ++k) out[k] = true;
    }
  }
  std::string letters;
  for (size_t i = 0; i < n; ++i)
    if (!out[i] && Alnum(t[i])) letters.push_back(t[i]);
  return letters;
}

bool Subsequence(const std::string& small, const std::string& big) {
  size_t j = 0;
  for (char c : big)
    if (j < small.size() && c == small[j]) ++j;
  return j == small.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  static FILE* null_trace = std::fopen("/dev/null", "w");
  SycTraceToStream(null_trace);
  const int piece = 1 + data[0] * 8;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string spoken;
  {
    predoc_test::Harness h;
    h.Run();
    std::vector<predoc_test::Got> got;
    auto collect = [&] {
      for (const predoc_test::Got& g : h.Run())
        if (g.code == SYC_TXT) spoken += g.payload;
    };
    for (size_t i = 0; i < text.size(); i += static_cast<size_t>(piece)) {
      h.Text(text.substr(i, static_cast<size_t>(piece)));
      collect();
    }
    h.Flush();
    h.Item(SycImmediate(SYC_FIN, SYC_FIN_STREAM));
    collect();
    if (h.state().len != 0) {
      std::fprintf(stderr, "text left in the buffer after the end\n");
      std::abort();
    }
  }
  const std::string letters = PlainLetters(text);
  if (!Subsequence(letters, spoken)) {
    std::fprintf(stderr, "lost text:\n  plain letters: %s\n  spoken: %s\n", letters.c_str(), spoken.c_str());
    std::abort();
  }
  return 0;
}

// Fuzz target: a tagger rule block as read from an engine image (the first
// byte chooses the suffix, lexical or contextual block): the check refuses
// it, or gives tables that the tagger uses on a few sentences without
// reading outside the block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "modules/etag/etag_compiled.h"
#include "modules/etag/etag_tagger.h"

namespace {

bool Lookup(void*, const char* word, std::string* tags) {
  std::string_view w = word;
  *tags = w == "the" ? "DT" : w == "can" ? "MD/NN/VB" : w == "run" ? "VB/NN/VBP" : "";
  return !tags->empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Static data is 4-aligned; a buffer no longer than the block rounded
  // up, so that a read past its end is caught.
  std::vector<uint32_t> block((size - 1 + 3) / 4);
  if (size > 1) std::memcpy(block.data(), data + 1, size - 1);
  EtagTables tables;
  std::string why;
  const auto kind = EtagBlockKind(data[0] % 3);
  if (!EtagTablesOf(kind, reinterpret_cast<const uint8_t*>(block.data()), size - 1, &tables, &why))
    return 0;
  EtagLexicon lex{&Lookup, nullptr};
  EtagOptions options;
  options.verbose = data[0] & 4;
  for (const char* text : {"The blicks can run quickly .", "Unkempt 12th Zorbs runned , the run !"}) {
    EtagSentence s;
    std::string_view t = text;
    std::vector<std::string> words;
    while (!t.empty()) {
      size_t cut = t.find(' ');
      words.emplace_back(t.substr(0, cut));
      t = cut == t.npos ? std::string_view() : t.substr(cut + 1);
    }
    for (const std::string& w : words) {
      EtagToken token;
      if (w == "." || w == "," || w == "!") token.punct = w.c_str();
      else token.word = w.c_str();
      EtagCollect(token, lex, options, &s);
    }
    EtagTag(tables, lex, options, &s);
    if (s.tags.size() != s.text.size()) __builtin_trap();
  }
  return 0;
}

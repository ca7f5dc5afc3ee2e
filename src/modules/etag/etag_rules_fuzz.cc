// Any rule text is read or refused, and whatever was read tags any tokens
// without fault. The input holds four parts separated by \x01: suffix rows,
// lexical rules, contextual rules, then blank-separated tokens (a token
// beginning with "." is punctuation, one beginning with "=" has a fixed tag).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "modules/etag/etag_rules.h"
#include "modules/etag/etag_tagger.h"

namespace {

bool Lookup(void*, const char* word, std::string* tags) {
  std::string_view w = word;
  if (w.size() < 2) return false;
  *tags = w[0] == 'a' ? "DT" : w[0] == 'b' ? "NN/VB/VBP" : w[0] == 'c' ? "MD" : "";
  return !tags->empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string_view part[4];
  for (int i = 0; i < 3; ++i) {
    size_t cut = in.find('\x01');
    part[i] = in.substr(0, cut);
    in = cut == in.npos ? std::string_view() : in.substr(cut + 1);
  }
  part[3] = in;
  EtagRules rules;
  std::string error;
  EtagParseSuffixes(part[0], "s", &rules.suffixes, &error);
  EtagParseLexical(part[1], "l", &rules.lexical, &error);
  EtagParseContextual(part[2], "c", &rules.contextual, &error);

  std::vector<std::string> tokens;
  std::string_view t = part[3];
  while (!t.empty()) {
    size_t cut = t.find(' ');
    if (cut != 0) tokens.emplace_back(t.substr(0, cut));
    t = cut == t.npos ? std::string_view() : t.substr(cut + 1);
  }
  EtagLexicon lex{&Lookup, nullptr};
  EtagOptions options;
  options.check = !tokens.empty() && tokens[0].size() % 2 == 0;
  EtagSentence s;
  for (const std::string& tok : tokens) {
    EtagToken token;
    if (tok[0] == '.') token.punct = tok.c_str() + 1;
    else if (tok[0] == '=') token.tag = token.word = tok.c_str() + 1;
    else token.word = tok.c_str();
    EtagCollect(token, lex, options, &s);
  }
  EtagTag(rules, lex, options, &s);
  if (s.tags.size() != s.text.size()) __builtin_trap();
  return 0;
}

// Arbitrary words through ExscTranscribeWord, with a small lexicon (a word
// with an empty pronunciation, stems for clitics, compound parts) and a
// small rule set: no crash, no read outside, a transcription that fits its
// buffer. The first byte chooses the word's class, the second its accent.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "kernel/trace.h"
#include "ling/lexicon_test_util.h"
#include "modules/exsc/exsc.h"

namespace {

struct Data {
  MemLexicon lex;
  std::vector<uint8_t> rules;
  ExscData d;
};

const ExscData& Fixed() {
  static Data* data = [] {
    auto* x = new Data;
    std::string why;
    if (!x->lex.Build({{"blue", {{{"JJ", "NN"}, {"b l * uu"}}}},
                       {"dog", {{{"NN"}, {"d * oo g"}}}},
                       {"be-all", {{{"NN"}, {}}}},
                       {"a", {{{"DT"}, {"@", "* ei"}}}}},
                      &why))
      std::abort();
    xsc::RuleSet s;
    s.version = "fuzz";
    s.corr = {{" ", ""}, {"a", "a"}, {"b", "b"}, {"e", ""}, {"e", "ii"}, {"-", ""}};
    s.groups[0].push_back({1, {}, {}, 10});
    s.groups[0].push_back({6, {}, {}, 10});
    s.groups[1].push_back({2, {}, {}, 10});
    s.groups[2].push_back({3, {}, {}, 10});
    s.groups[5].push_back({4, {3}, {1}, 30});
    s.groups[5].push_back({5, {}, {}, 10});
    if (!xsc::CompileRules(xsc::WriteRules(s), &x->rules) ||
        !xsc::RulesOf(x->rules.data(), x->rules.size(), &x->d.rules))
      std::abort();
    x->d.lexicon.entries = reinterpret_cast<const LexiconEntryFile*>(x->lex.mem.entries.data());
    x->d.lexicon.model = &x->lex.mem.model;
    x->d.lexicon.groups = &x->lex.mem.groups;
    x->d.lexicon.offsets = reinterpret_cast<const LexiconOffsets*>(x->lex.mem.offsets.data());
    return x;
  }();
  return data->d;
}

constexpr const char* kComments[] = {"_WORD_", "_INITIALS_", "_UC_", "_NUMBER_"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SycTraceToStream(nullptr);
  if (size < 2) return 0;
  const char* comment = kComments[data[0] % 4];
  const int accent = data[1] & 1 ? 850 : 826;
  const std::string_view word(reinterpret_cast<const char*>(data + 2), std::min<size_t>(size - 2, 767));
  char out[EXSC_BUFFER];
  const int n = ExscTranscribeWord(Fixed(), word, comment, "NN", accent, false, out);
  if (n < 0 || n >= EXSC_BUFFER || std::strlen(out) != static_cast<size_t>(n)) std::abort();
  return 0;
}

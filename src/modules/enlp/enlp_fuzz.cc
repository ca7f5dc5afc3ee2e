// Fuzz target: arbitrary token sequences (tagged words, the tokenizer's
// brackets, sentence ends, other items, tokens with a bracket and a word)
// through the parser: no crash, and every word and punctuation token comes
// out once, in order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/trace.h"
#include "modules/enlp/enlp_test_util.h"

namespace {

// The byte's upper five bits, modulo the 25 entries, pick the tag: 0xF8 gives 31 % 25 = 6, "VBZ".
const char* const kTags[] = {"DT", "NN", "NNS", "NNP", "VB", "VBD", "VBZ", "IN", "TO", "JJ", "RB", "CC", "CD",
                             ",", ":", "POS", "PRP", "MD", "WDT", "(", ")", "``", "''", "XX", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs once per process. Trace goes to /dev/null, and a failed data load aborts before any input
  // is run.
  static const bool loaded = [] {
    static FILE* sink = std::fopen("/dev/null", "w");
    SycTraceToStream(sink);
    std::string why;
    if (!EnlpLoadBuildData(&why)) {
      std::fprintf(stderr, "enlp_fuzz: %s\n", why.c_str());
      std::abort();
    }
    return true;
  }();
  (void)loaded;
  // An odd input length runs the module with "/v", so the rebracketing trace is exercised too.
  EnlpHarness h(size % 2 ? std::vector<std::string>{"/v"} : std::vector<std::string>{});
  std::vector<std::string> sent;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    const char* tag = kTags[(b >> 3) % std::size(kTags)];
    // Each word is named by the count of words before it, which fixes the expected order.
    const std::string word = "w" + std::to_string(sent.size());
    // The low three bits pick the token shape. Cases 0, 1 and 3 add no word to the expected list.
    switch (b & 7) {
      case 0: h.Token(nullptr, nullptr, "("); break;
      case 1: h.Token(nullptr, nullptr, ")"); break;
      case 2:
        h.Token(nullptr, ".", nullptr, word.c_str());
        sent.push_back(word);
        if (b & 8) h.Sentence();
        break;
      case 3: h.Item(SYC_SIL, b); break;
      case 4:
        h.Token(word.c_str(), tag, b & 8 ? "(" : ")");
        sent.push_back(word);
        break;
      case 5:
        h.Token(word.c_str(), nullptr);
        sent.push_back(word);
        break;
      default:
        h.Token(word.c_str(), tag, nullptr, nullptr, b & 8 ? "_HYPHEN_" : nullptr);
        sent.push_back(word);
        break;
    }
  }
  h.Sentence();
  std::vector<std::string> got;
  for (const std::string& line : h.Run())
    if (line[0] == 'w') got.push_back(line.substr(0, line.find_first_of("/|")));
  // A lost, repeated or reordered word becomes a crash the fuzzer records.
  if (got != sent) {
    std::fprintf(stderr, "enlp_fuzz: %zu tokens in, %zu out\n", sent.size(), got.size());
    std::abort();
  }
  return 0;
}

// The tokenizer alone on a long English text: words per second through the
// whole module (stock, scan, normalisers, token writer, sentence marks).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "modules/etkz/etkz_test_util.h"

namespace {

// A text of ordinary prose with the usual share of numbers, titles and
// punctuation; each paragraph ends with a flush, as the text input does.
const char* const kParagraphs[] = {
    "The committee met on Tuesday morning to review the plans for the new "
    "library. Dr. Morgan explained that the building would open in 2005 and "
    "that it would hold about 120,000 books. Several members asked about the "
    "cost, which had grown from $4.5 million to nearly $6 million since the "
    "first estimate was made.",
    "After a short break, the discussion turned to the schedule. Work on the "
    "foundation was to begin on March 3, and the walls would be finished by "
    "the end of the summer. Mrs. Lee reminded everyone that the old road "
    "along Main St. would stay closed until the trucks were gone.",
    "Some of the questions were simple ones. Would there be a room for "
    "children? Yes, on the second floor, next to the reading hall. Could the "
    "library stay open after 9 PM? Perhaps, if enough volunteers signed up "
    "to help in the evenings.",
    "In the end the plan was approved by a vote of 7 to 2. The chairman "
    "thanked the members for their time, and the meeting ended at 11:45. A "
    "report will be sent to every household, and comments may be mailed to "
    "library@example.org before the 21st of the month.",
};

std::vector<std::vector<std::string>> Words() {
  std::vector<std::vector<std::string>> out;
  for (const char* p : kParagraphs) {
    std::vector<std::string> words;
    std::string w;
    for (const char* c = p;; ++c) {
      if (*c == ' ' || *c == '\0') {
        if (!w.empty()) words.push_back(w);
        w.clear();
        if (!*c) break;
      } else {
        w += *c;
      }
    }
    out.push_back(words);
  }
  return out;
}

void BM_TokenizerWords(benchmark::State& state) {
  const auto paragraphs = Words();
  etkz::Harness h;
  h.Quiet();
  long words = 0;
  for (auto _ : state) {
    for (const auto& p : paragraphs) {
      for (const std::string& w : p) h.Word(w);
      h.Flush();
      h.Run();
      words += static_cast<long>(p.size());
    }
  }
  state.counters["words/s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TokenizerWords);

}  // namespace

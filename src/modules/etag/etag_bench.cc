// Tokens per second through the tagger with the built lexicon: the
// hand-tagged sentences, and one long run of tokens, tagged from their text
// to their chosen tags.
#include <benchmark/benchmark.h>

#include "modules/etag/etag_test_util.h"

namespace {

struct Fixture {
  EtagTables rules{EtagShippedRules()};
  EtagBuiltLexicon lexicon{std::string(TALIVO_BINARY_DIR) + "/data"};
  std::vector<std::string> sentences;
  size_t tokens = 0;
  Fixture() {
    for (const EtagTagged& t : EtagTaggedSet()) {
      sentences.push_back(t.text);
      tokens += t.tags.size();
    }
  }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

void BM_TagSentences(benchmark::State& state) {
  Fixture& f = Data();
  if (!f.lexicon.ok) return state.SkipWithError("no lexicon in the build's data directory");
  EtagLexicon lex = f.lexicon.Lexicon();
  for (auto _ : state) {
    for (const std::string& text : f.sentences) {
      EtagSentence s = EtagSentenceOf(text, lex);
      EtagTag(f.rules, lex, EtagOptions{}, &s);
      benchmark::DoNotOptimize(s.tags.data());
    }
  }
  state.counters["tokens/s"] =
      benchmark::Counter(double(f.tokens) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TagSentences);

// All the sentences as one stretch of tokens (the stock of a text without
// sentence ends).
void BM_TagOneStretch(benchmark::State& state) {
  Fixture& f = Data();
  if (!f.lexicon.ok) return state.SkipWithError("no lexicon in the build's data directory");
  EtagLexicon lex = f.lexicon.Lexicon();
  std::string all;
  for (const std::string& text : f.sentences) all += text + " ";
  for (auto _ : state) {
    EtagSentence s = EtagSentenceOf(all, lex);
    EtagTag(f.rules, lex, EtagOptions{}, &s);
    benchmark::DoNotOptimize(s.tags.data());
  }
  state.counters["tokens/s"] =
      benchmark::Counter(double(f.tokens) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TagOneStretch);

}  // namespace

// Tokens per second through the tagger: the hand-tagged sentences, and one
// long run of tokens, tagged from their text to their chosen tags.
#include <benchmark/benchmark.h>

#include "modules/etag/etag_test_util.h"

namespace {

struct Fixture {
  EtagRules rules = EtagShippedRules();
  EtagWordList words = PoslexWords();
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
  EtagLexicon lex = f.words.Lexicon();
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
  EtagLexicon lex = f.words.Lexicon();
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

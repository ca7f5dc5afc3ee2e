// The tagger on the hand-tagged sentences of tests/etag/tagged.txt.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "modules/etag/etag_test_util.h"

namespace {

TEST(EtagAccuracy, HandTaggedSentencesWithFestivalsTaggedWords) {
  const std::vector<EtagTagged> set = EtagTaggedSet();
  ASSERT_GE(set.size(), 40u);
  const EtagRules rules = EtagShippedRules();
  EtagWordList words = PoslexWords();
  ASSERT_GT(words.words.size(), 30000u);
  EtagLexicon lex = words.Lexicon();
  int tokens = 0, right = 0;
  for (const EtagTagged& t : set) {
    EtagSentence s = EtagSentenceOf(t.text, lex);
    ASSERT_EQ(s.size(), t.tags.size()) << t.text;
    EtagTag(rules, lex, EtagOptions{}, &s);
    std::string wrong;
    for (size_t i = 0; i < s.size(); ++i) {
      ++tokens;
      if (s.tags[i] == t.tags[i]) ++right;
      else wrong += " " + s.text[i] + "/" + s.tags[i] + "(" + t.tags[i] + ")";
    }
    if (!wrong.empty()) std::printf("  %s\n", wrong.c_str());
  }
  double accuracy = double(right) / tokens;
  std::printf("tagger accuracy: %d of %d tokens, %.1f%%\n", right, tokens, 100 * accuracy);
  // Festival's list lacks PRP$ (possessives are "prp") and the number words,
  // and counts proper nouns of the newspaper (Park, House) with the nouns:
  // 361 of 405 tokens were right when this was written.
  EXPECT_GE(accuracy, 0.89);
}

}  // namespace

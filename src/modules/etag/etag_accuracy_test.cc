// The tagger on the hand-tagged sentences of tests/etag/tagged.txt.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "modules/etag/etag_test_util.h"

namespace {

// Tags the set with the lexicon; prints the wrong tags and the accuracy.
double Accuracy(const EtagLexicon& lex, const char* label) {
  const std::vector<EtagTagged> set = EtagTaggedSet();
  EXPECT_GE(set.size(), 40u);
  const EtagRules rules = EtagShippedRules();
  int tokens = 0, right = 0;
  for (const EtagTagged& t : set) {
    EtagSentence s = EtagSentenceOf(t.text, lex);
    EXPECT_EQ(s.size(), t.tags.size()) << t.text;
    EtagTag(rules, lex, EtagOptions{}, &s);
    std::string wrong;
    for (size_t i = 0; i < s.size() && i < t.tags.size(); ++i) {
      ++tokens;
      if (s.tags[i] == t.tags[i]) ++right;
      else wrong += " " + s.text[i] + "/" + s.tags[i] + "(" + t.tags[i] + ")";
    }
    if (!wrong.empty()) std::printf("  %s\n", wrong.c_str());
  }
  std::printf("tagger accuracy with %s: %d of %d tokens, %.1f%%\n", label, right, tokens,
              100.0 * right / tokens);
  return double(right) / tokens;
}

TEST(EtagAccuracy, HandTaggedSentencesWithTheLexicon) {
  EtagBuiltLexicon lexicon(std::string(TALIVO_BINARY_DIR) + "/data");
  ASSERT_TRUE(lexicon.ok);
  // 572 of 586 tokens (97.6%) were right when this was written; the 22
  // sentences written last, tagged before the rules were tuned for them,
  // had 169 of 181 right (93.4%). The misses are mostly words the word list
  // knows in one part of speech only (swim VBP, smell NN, mix NN). The four
  // last sentences came with the rules for a verb after a modal or "to" and
  // a participle after "be": 598 of 611 (97.9%), 594 without those rules.
  EXPECT_GE(Accuracy(lexicon.Lexicon(), "the lexicon"), 0.975);
}

TEST(EtagAccuracy, HandTaggedSentencesWithFestivalsTaggedWords) {
  EtagWordList words = PoslexWords();
  ASSERT_GT(words.words.size(), 30000u);
  // Festival's list lacks PRP$ (possessives are "prp") and the number words,
  // and counts proper nouns of the newspaper (Park, House) with the nouns:
  // 531 of 586 tokens (90.6%) were right when this was written.
  EXPECT_GE(Accuracy(words.Lexicon(), "Festival's tagged words"), 0.90);
}

}  // namespace

/*
 * These tests check that the label table is in strictly increasing byte order and that sample
 * labels give their padded codes, with nullptr for unknown ones. They also build phoneme sequences
 * from a small text notation through Sentence, rewrite them with EproAllophones through Rewrite,
 * and compare the joined labels for the American and British rules. The notation sets position,
 * word edges and the one-phoneme flag much as the output stage derives them from its trees.
 */
#include "modules/epro/epro_labels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "modules/epro/epro_classes.h"
#include "modules/epro/epro_state.h"

namespace {

TEST(EproLabels, TableIsSortedAndEveryLabelFound) {
  // This count must match the static_assert beside the table.
  ASSERT_EQ(EproPhoneCodeCount(), 150);
  for (int k = 0; k < EproPhoneCodeCount(); ++k) {
    const char* l = EproPhoneCodeLabel(k);
    // Strict less-than also rules out duplicate labels, which the binary search could not tell
    // apart.
    if (k) EXPECT_LT(std::strcmp(EproPhoneCodeLabel(k - 1), l), 0) << l;
    EXPECT_NE(EproPhoneCode(l), nullptr) << l;
  }
  const struct {
    const char* label;
    const char* code;
  } cases[] = {{"@", "a "},   {"aa", "ar"},  {"oo", "aw"},  {"u", "oo"},  {"jh", "j "}, {"#", "# "},
               {"|t", "|t"},  {"ll|", "lL"}, {"rr|", "rR"}, {"|ch", "Ch"}, {"d^|", "d^"}, {"l=", "L "},
               {"$t_", "tC"}, {"_k_", ":k"}, {"t$", "t$"},  {"xx", nullptr}, {"", nullptr}, {"|", nullptr}};
  for (const auto& c : cases) {
    const char* got = EproPhoneCode(c.label);
    if (!c.code) EXPECT_EQ(got, nullptr) << c.label;
    else EXPECT_EQ(std::string(got ? got : "?", 2), c.code) << c.label;
  }
}

// A sentence written as words separated by " / ", syllables by " . ",
// pauses "#" and "^" standing alone; positions from the first vowel.
std::vector<EproAllophone> Sentence(const std::string& text) {
  std::vector<EproAllophone> out;
  std::istringstream words(text);
  // These are words of syllables of labels. The sentence starts with one word holding one empty
  // syllable, so labels before the first "/" land there.
  std::vector<std::vector<std::vector<std::string>>> ws(1, std::vector<std::vector<std::string>>(1));
  for (std::string w; words >> w;) {
    if (w == "/") ws.emplace_back(1);
    else if (w == ".") ws.back().emplace_back();
    else ws.back().back().push_back(w);
  }
  for (const auto& word : ws) {
    // Pauses are left out of count, so word_last marks the last real phoneme even when a pause
    // follows it inside the word.
    size_t count = 0;
    for (const auto& s : word)
      for (const std::string& l : s) count += l != "#" && l != "^";
    size_t at = 0;
    for (const auto& syl : word) {
      // Position restarts at onset in each syllable. A vowel sets 2 and a later consonant sets 3:
      // in "f oo r", f is 1, oo is 2 and r is 3.
      int position = 1;
      for (const std::string& l : syl) {
        EproAllophone a;
        a.label = l;
        // Pauses keep position 0 and no word flags, as the header describes.
        if (l == "#" || l == "^") {
          out.push_back(a);
          continue;
        }
        if (EproPhoneVowel(l.c_str())) position = 2;
        else if (position == 2) position = 3;
        a.position = EproPhoneVowel(l.c_str()) ? 2 : position;
        a.word_first = at == 0;
        a.word_last = at + 1 == count;
        // Only a one-syllable word with one non-pause phoneme is alone; "m" therefore gets "|m"
        // but no final mark.
        a.alone = word.size() == 1 && count == 1;
        ++at;
        out.push_back(a);
      }
    }
  }
  return out;
}

std::string Rewrite(int country, const std::string& text) {
  std::vector<EproAllophone> s = Sentence(text);
  EproAllophones(country, &s);
  std::string out;
  // Labels are joined by single spaces, the form of the expected strings below.
  for (const EproAllophone& a : s) out += (out.empty() ? "" : " ") + a.label;
  return out;
}

TEST(EproLabels, AmericanRules) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"t e l", "|t e ll|"},
      {"f oo r", "|f oo rr|"},
      {"r e d", "|r e d|"},
      {"k a . l @", "|k a ll @"},           // l after a vowel in the next syllable
      {"b l uu", "|b l uu"},                // l after a consonant stays clear
      {"ii . r e", "ii r e"},               // onset r stays
      {"# s t oo r / ii t ^", "# |s t oo rr| ii t| ^"},
      {"m", "|m"},                          // a one-phoneme word: no final mark
  };
  // For each case the American rules run on the sentence, and the joined labels must equal out.
  for (const auto& c : cases) EXPECT_EQ(Rewrite(EPRO_COUNTRY_USA, c.in), c.out) << c.in;
}

TEST(EproLabels, BritishRules) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"f oo r #", "f oo @ #"},             // r before a pause
      {"f oo r / s ii", "f oo @ s ii"},     // r before a consonant
      {"f oo r / ii t", "f oo r ii t"},     // r before a vowel stays
      {"s i . t i", "s i t ii"},            // word-final vowels
      {"k o . m @ / s uh", "k o m @ s @"},
      {"k a t / ei t", "k a t$ ei t"},      // a stop before a word-initial vowel
      {"k a t / s ei", "k a t s ei"},
  };
  // The same check runs for the British rules, where the r, word-final vowel and stop rules depend
  // on the next phoneme.
  for (const auto& c : cases) EXPECT_EQ(Rewrite(EPRO_COUNTRY_GBR, c.in), c.out) << c.in;
}

}  // namespace

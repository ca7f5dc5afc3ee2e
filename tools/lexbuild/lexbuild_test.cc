/*
 * Tests the lexicon builder: parsing word-list lines and the suffix table, composing entries from
 * small inline CMU and word-list samples with hand-set tags, and checking the lexicon built into
 * the data folder. The helpers parse literal lines under gtest expectations, so a bad sample line
 * fails the test yet still yields a default entry. The BuiltLexicon fixture loads the resources
 * and the transcriber lexicon in SetUp and releases it in TearDown. Its tests read the installed
 * CMU dictionary for the pronunciations they expect.
 */
#include "lexbuild.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "appl/appl_test_util.h"
#include "ling/lexicon_load.h"

namespace {

const std::string kSource = TALIVO_SOURCE_DIR;

// A failed read is reported through EXPECT but the map is still returned, so the parses that use
// it then fail too.
CmuPhoneMap Phones() {
  CmuPhoneMap map;
  std::string error;
  EXPECT_TRUE(CmuReadPhoneMap(kSource + "/data/cmu_phones.txt", &map, &error)) << error;
  return map;
}

// Every line yields one entry, even one that failed to parse, so the result has as many entries as
// there are lines.
std::vector<CmuEntry> Cmu(const std::vector<std::string>& lines) {
  const CmuPhoneMap map = Phones();
  std::vector<CmuEntry> out;
  for (const std::string& l : lines) {
    CmuEntry e;
    std::string error;
    EXPECT_TRUE(CmuParseEntry(l, map, &e, &error)) << l << ": " << error;
    out.push_back(e);
  }
  return out;
}

// Like Cmu, one entry per line whether or not it parsed.
std::vector<PoslexEntry> Poslex(const std::vector<std::string>& lines) {
  std::vector<PoslexEntry> out;
  for (const std::string& l : lines) {
    PoslexEntry e;
    std::string error;
    EXPECT_TRUE(PoslexParseEntry(l, &e, &error)) << l << ": " << error;
    out.push_back(e);
  }
  return out;
}

SuffixTable Suffixes() {
  SuffixTable t;
  std::string error;
  EXPECT_TRUE(ReadSuffixes(kSource + "/data/lexicon_suffixes.txt", &t, &error)) << error;
  return t;
}

TEST(Poslex, LinesGiveTheWordAndItsTags) {
  PoslexEntry e;
  std::string error;
  // Tags keep their file order, so index 1 is the second pair, nn, with its log probability
  // unchanged.
  ASSERT_TRUE(PoslexParseEntry("(\"%\" ((jj -8.774) (nn -3.286) ) () )", &e, &error)) << error;
  EXPECT_EQ(e.word, "%");
  ASSERT_EQ(e.tags.size(), 2u);
  EXPECT_EQ(e.tags[1].tag, "nn");
  EXPECT_DOUBLE_EQ(e.tags[1].log_prob, -3.286);
  ASSERT_TRUE(PoslexParseEntry("(\"to\" ((to -0.000) ) () )", &e, &error)) << error;
  // Each bad line breaks one rule: no opening parenthesis, a pair without its number, a number
  // that is not one, a missing empty list, an empty word, and text after the entry.
  for (const char* bad : {"\"to\" ((to -0.000) ) () )", "(\"to\" ((to) ) () )",
                          "(\"to\" ((to x) ) () )", "(\"to\" ((to -1) ) )", "(\"\" ((to -1) ) () )",
                          "(\"to\" ((to -1) ) () ) x"})
    EXPECT_FALSE(PoslexParseEntry(bad, &e, &error)) << bad;
}

TEST(Suffixes, TheLongestEndingChoosesTheTags) {
  const SuffixTable t = Suffixes();
  struct Case {
    const char* word;
    std::vector<std::string> tags;
  } cases[] = {
      {"aaberg", {"NN"}},          {"analysis", {"NN"}},         {"blorfs", {"NNS", "VBZ"}}, {"glass", {"NN"}},
      {"blorfing", {"VBG", "NN"}}, {"quickly", {"RB"}},          {"magical", {"JJ"}},
      {"s", {"NN"}},
  };
  // The expected tags follow data/lexicon_suffixes.txt, so changing that file's endings changes
  // these results.
  for (const Case& c : cases) EXPECT_EQ(GuessTags(t, c.word), c.tags) << c.word;
  SuffixTable bad;
  std::string error;
  // Errors read "name:line: reason". Tags must be lexicon tags, so the lower-case "nn" is refused.
  EXPECT_FALSE(ParseSuffixes("ing VBG nn\n", "x", &bad, &error));
  EXPECT_EQ(error, "x:1: \"nn\" is not a lexicon tag");
  // The line count includes the empty first line, and "//" comments out the tags, leaving " ing"
  // with none.
  EXPECT_FALSE(ParseSuffixes("\n ing // VBG\n", "x", &bad, &error));
  EXPECT_EQ(error, "x:2: an ending without tags");
}

TEST(Compose, EntriesJoinTheTwoSources) {
  // lead has three CMU parts of speech, wind two, and toth two variants with the same nil part of
  // speech.
  const std::vector<CmuEntry> cmu = Cmu({
      "(\"lead\" n (((l eh d) 1)))",
      "(\"lead\" v (((l iy d) 1)))",
      "(\"lead\" v_p (((l eh d) 1)))",
      "(\"Zywicki\" nil (((z ih) 0) ((w ih) 1) ((k iy) 0)))",
      "(\"toth\" nil (((t aa th) 1)))",
      "(\"toth\" nil (((t ow th) 1)))",
      "(\"afrocentric\" n (((ae) 1) ((f r ax) 0) ((s eh n) 1) ((t r ax k) 0)))",
      "(\"that\" nil (((dh ae t) 1)))",
      "(\"wind\" n (((w ih n d) 1)))",
      "(\"wind\" v (((w ay n d) 1)))",
  });
  // "!" has only a punc tag and no pronunciation, so it gives no entry. "x" mixes six tags to test
  // their ordering.
  const std::vector<PoslexEntry> poslex = Poslex({
      "(\"lead\" ((jj -8.138) (nn -8.109) (vb -6.047) ) () )",
      "(\"that\" ((dt -3.988) (in -2.491) (punc -1.0) (wdt -0.758) ) () )",
      "(\"x\" ((dt -11.27) (in -10.96) (wdt -6.9) (nn -9.0) (jj -9.0) (vb -9.0) ) () )",
      "(\"%\" ((jj -8.774) (nn -3.286) ) () )",
      "(\"!\" ((punc -7.515) ) () )",
      "(\"park\" ((nn -8.0) (nnp -4.0) ) () )",
      "(\"boston\" ((nnp -7.0) ) () )",
      "(\"her\" ((prp -3.9) ) () )",
      "(\"wind\" ((nn -9.0) ) () )",
  });
  WordTags fixed;
  std::string error;
  // forty is in neither source and still gets an entry from its hand-set tag. her's hand-set tags
  // replace the word list's single prp.
  ASSERT_TRUE(ParseWordTags("her PRP$ PRP // possessive first\nforty CD\n", "t", &fixed, &error)) << error;
  BuildStats stats;
  // Compose returns entries sorted by word, which is why "%" comes first and the cases are listed
  // in that order.
  const std::vector<LexiconSource> out = Compose(cmu, poslex, Suffixes(), fixed, &stats);
  struct Case {
    const char* word;
    std::vector<LexiconReading> readings;
  } cases[] = {
      {"%", {{{"NN", "JJ"}, {}}}},
      {"afrocentric", {{{"NN"}, {"* a . f r @ . s * e n . t r @ k"}}}},
      {"boston", {{{"NNP"}, {}}}},
      {"forty", {{{"CD"}, {}}}},
      {"her", {{{"PRP$", "PRP"}, {}}}},
      // the verb's likeliest tag puts its reading first; JJ, of no part of
      // speech of the word, goes to the noun
      {"lead", {{{"VB"}, {"l * ii d"}}, {{"NN", "JJ"}, {"l * e d"}}}},
      // a lower-case word is a proper noun only when the list has no other tag
      {"park", {{{"NN"}, {}}}},
      // tags most likely first: P(word | tag) times the tag's count, the
      // inverse of P(rarest word | tag)
      {"that", {{{"IN", "DT", "WDT"}, {"dh * a t"}}}},
      {"toth", {{{"NN"}, {"t * aa th"}}}},
      // the verb's pronunciation, which no tag of the list fits, takes VB
      {"wind", {{{"NN"}, {"w * i n d"}}, {{"VB"}, {"w * ai n d"}}}},
      {"x", {{{"DT", "IN", "WDT", "NN", "JJ", "VB"}, {}}}},
      {"zywicki", {{{"NN"}, {"z i . w * i . k ii"}}}},
  };
  // Entries are compared index by index, so the case list must match the sorted output exactly.
  ASSERT_EQ(out.size(), std::size(cases));
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].word, cases[i].word);
    ASSERT_EQ(out[i].readings.size(), cases[i].readings.size()) << out[i].word;
    for (size_t r = 0; r < out[i].readings.size(); ++r) {
      EXPECT_EQ(out[i].readings[r].tags, cases[i].readings[r].tags) << out[i].word << " " << r;
      EXPECT_EQ(out[i].readings[r].prons, cases[i].readings[r].prons) << out[i].word << " " << r;
    }
  }
  // The 12 words split into 6 with a pronunciation (afrocentric, lead, that, toth, wind, zywicki)
  // and 6 with tags alone (%, boston, forty, her, park, x). "!" is the one no_data word, toth's
  // second variant is the dropped one, lead and wind are the homographs, and her and forty are the
  // hand-set words.
  EXPECT_EQ(stats.words, 12u);
  EXPECT_EQ(stats.from_cmu, 6u);
  EXPECT_EQ(stats.tags_only, 6u);
  EXPECT_EQ(stats.homographs, 2u);
  EXPECT_EQ(stats.variants_dropped, 1u);
  EXPECT_EQ(stats.no_data, 1u);
  EXPECT_EQ(stats.fixed, 2u);
  EXPECT_EQ(stats.tags_added, 1u);
  EXPECT_EQ(stats.prons_untagged, 0u);
  WordTags bad;
  // A word given twice is refused, and this error names the file without a line.
  EXPECT_FALSE(ParseWordTags("her PRP$\nher PRP\n", "t", &bad, &error));
  EXPECT_EQ(error, "t: \"her\" is given twice");
}

// The lexicon built into the data folder: for homographs of the CMU
// dictionary, each tag of a part of speech gives that part of speech's
// dictionary pronunciation (the tags the word list gives the word, or the
// first of the part of speech where the list misses it: "object" as NN).
class BuiltLexicon : public ApplTest {
 protected:
  // The resource description comes from the binary directory and must be loaded before
  // LexiconLoad. Trace() supplies the log when loading fails.
  void SetUp() override {
    ApplTest::SetUp();
    const std::string rsrc = std::string(TALIVO_BINARY_DIR) + "/data/rsrc.dsc";
    ASSERT_TRUE(SycLoadResources(rsrc.c_str()));
    ASSERT_TRUE(LexiconLoad(LEXICON_TRANSCRIBER, "exsc", &lex_)) << Trace();
  }
  // Releases the lexicon before the base fixture tears down, the reverse of SetUp.
  void TearDown() override {
    LexiconRelease(&lex_);
    ApplTest::TearDown();
  }
  Lexicon lex_;
};

TEST_F(BuiltLexicon, HomographsTakeThePronunciationOfTheirPartOfSpeech) {
  struct Case {
    const char* word;
    const char* pos;
    std::vector<std::string> tags;
  } cases[] = {
      {"record", "n", {"NN", "JJ"}},    {"record", "v", {"VB"}},
      {"lead", "n", {"NN", "JJ"}},      {"lead", "v", {"VB", "VBP"}},
      {"wind", "n", {"NN"}},
      {"wind", "v", {"VB"}},            {"live", "j", {"JJ"}},
      {"live", "v", {"VB", "VBP"}},     {"close", "n", {"NN"}},
      {"close", "v", {"VB"}},           {"object", "n", {"NN"}},
      {"object", "v", {"VB", "VBP"}},   {"present", "n", {"NN"}},
      {"present", "v", {"VB"}},         {"conduct", "n", {"NN"}},
      {"conduct", "v", {"VB"}},         {"conflict", "n", {"NN"}},
      {"conflict", "v", {"VB"}},        {"contest", "n", {"NN"}},
      {"contest", "v", {"VB"}},         {"convert", "n", {"NN"}},
      {"convert", "v", {"VB"}},         {"desert", "n", {"NN"}},
      {"desert", "v", {"VB"}},          {"permit", "n", {"NN"}},
      {"permit", "v", {"VB"}},          {"produce", "n", {"NN"}},
      {"produce", "v", {"VB"}},         {"progress", "n", {"NN"}},
      {"progress", "v", {"VB"}},        {"project", "n", {"NN"}},
      {"project", "v", {"VB"}},         {"protest", "n", {"NN"}},
      {"protest", "v", {"VB"}},         {"rebel", "n", {"NN"}},
      {"rebel", "v", {"VB"}},           {"subject", "n", {"NN"}},
      {"subject", "v", {"VB"}},         {"increase", "n", {"NN"}},
      {"increase", "v", {"VB"}},        {"excuse", "n", {"NN"}},
      {"excuse", "v", {"VB"}},          {"use", "n", {"NN"}},
      {"use", "v", {"VB"}},             {"minute", "n", {"NN"}},
      {"minute", "j", {"JJ"}},          {"contract", "j", {"JJ"}},
      {"contract", "n", {"NN"}},        {"contract", "v", {"VB"}},
      {"moderates", "n", {"NNS"}},
      {"affixes", "n", {"NNS"}},        {"affixes", "vl", {"VBZ"}},
      {"a", "dt", {"DT"}},              {"a", "n", {"NN"}},
  };
  // The dictionary's lines for these words.
  std::map<std::pair<std::string, std::string>, std::string> cmu;
  const CmuPhoneMap map = Phones();
  // words holds each case's line prefix `("word" `, so comparing everything up to and including
  // the first space matches the word exactly. "lead" does not match "leader".
  std::ifstream in(kCmuDictFile);
  std::set<std::string> words;
  for (const Case& c : cases) words.insert(std::string("(\"") + c.word + "\" ");
  for (std::string line; std::getline(in, line);) {
    // A line without a space gives npos + 1, which wraps to 0, so the empty prefix never matches.
    if (!words.count(line.substr(0, line.find(' ') + 1))) continue;
    CmuEntry e;
    std::string error;
    ASSERT_TRUE(CmuParseEntry(line, map, &e, &error)) << error;
    cmu[{e.word, e.pos}] = CmuPronunciation(e);
  }
  std::set<std::string> homographs;
  LexiconRecord rec;
  for (const Case& c : cases) {
    // operator[] yields an empty string for a pair the dictionary lacks, which the next assertion
    // catches.
    const std::string want = cmu[{c.word, c.pos}];
    ASSERT_FALSE(want.empty()) << c.word << " " << c.pos;
    // LexiconFind must return 1, meaning the word was found.
    ASSERT_EQ(LexiconFind(lex_, c.word, &rec), 1) << c.word;
    for (const std::string& tag : c.tags)
      for (int accent : {LEXICON_ACCENT_GB, LEXICON_ACCENT_US})
        EXPECT_EQ(LexiconPronunciation(&rec, tag.c_str(), accent), want) << c.word << " " << tag;
    homographs.insert(c.word);
  }
  // Counts distinct words, so the test keeps covering at least 20 homographs.
  EXPECT_GE(homographs.size(), 20u);
}

// The tag lists the tagger finds: the word list's tags most frequent first,
// without the proper-noun tags of common words, with the hand-set tags of
// data/lexicon_tags.txt, a homograph's missing part of speech last.
TEST_F(BuiltLexicon, TagListsAreTheWordListsMostFrequentFirst) {
  // Each expected string is compared as LexiconTags returns it, the tags in order joined as they
  // are stored.
  const struct {
    const char* word;
    const char* tags;
  } cases[] = {
      {"record", "NN/JJ/VB"}, {"wind", "NN/VBP/VB"}, {"object", "VBP/VB/NN"}, {"park", "NN/VB"},
      {"boston", "NNP"},      {"her", "PRP$/PRP"},   {"of", "IN"},           {"there", "EX/RB"},
      {"may", "MD/NNP"},      {"nineteen", "CD"},    {"don't", "VBP|RB"},
  };
  LexiconRecord rec;
  for (const auto& c : cases) {
    ASSERT_EQ(LexiconFind(lex_, c.word, &rec), 1) << c.word;
    EXPECT_STREQ(LexiconTags(&rec), c.tags) << c.word;
  }
}

}  // namespace

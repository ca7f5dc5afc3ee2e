/*
 * Tests the lexicon end to end: sources written by LexiconWrite are loaded into memory through
 * MemLexicon and looked up. It checks the choice of pronunciation by tag and accent, the tag union
 * and stored text, absent words, the key length limit and reports of empty readings. A search over
 * 3000 random words checks the blocks, and keys are compared with an independent range coder.
 * Model checks and the symbol table are also tested.
 */
#include "ling/lexicon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "appl/appl_test_util.h"
#include "kernel/trace_capture_test_util.h"
#include "ling/lexicon_symbols.h"
#include "ling/lexicon_test_util.h"

namespace {

// Long enough that its coded key passes LEXICON_MAX_KEY, so the writer lists it in long_keys and
// it is never found.
const char kLong[] = "pneumonoultramicroscopicsilicovolcanoconiosispneumonoultramicroscopic";

// One pronunciation, two pronunciations, a first reading with tags but no pronunciation, tags
// alone (xyzzy) and a pronunciation alone (mr.).
std::vector<LexiconSource> Sources() {
  return {
      {"a", {{{"DT"}, {"@"}}}},
      {"tomato", {{{"NN"}, {"t @ . m * ei . t ou", "t @ . m * aa . t ou"}}}},
      {"record",
       {{{"NN", "VB", "VBP", "JJ"}, {}},
        {{"NN", "NNS"}, {"r * e . k @ r d"}},
        {{"VB", "VBP"}, {"r @ . k * oo r d"}}}},
      {"read", {{{"VB", "VBP"}, {"r * ii d"}}, {{"VBD", "VBN"}, {"r * e d"}}}},
      {"xyzzy", {{{"NN", "VB"}, {}}}},
      {"mr.", {{{}, {"m * i . s t @ r"}}}},
      {kLong, {{{"NN"}, {"n uu"}}}},
  };
}

class Lexicon : public ::testing::Test {
 protected:
  // Every test starts from a freshly built lexicon; a failed build stops the test with the reason.
  void SetUp() override { ASSERT_TRUE(lex_.Build(Sources(), &why_)) << why_; }
  MemLexicon lex_;
  LexiconRecord rec_;
  std::string why_;
};

TEST_F(Lexicon, PronunciationsFollowTheTagAndTheAccent) {
  struct Case {
    const char* word;
    const char* tag;
    int accent;
    const char* pron;
  } cases[] = {
      // one pronunciation serves both accents
      {"a", "DT", 850, "@"},
      {"a", "DT", 826, "@"},
      // two: the second for 850, the first for any other accent
      {"tomato", "NN", 850, "t @ . m * aa . t ou"},
      {"tomato", "NN", 826, "t @ . m * ei . t ou"},
      {"tomato", "NN", 0, "t @ . m * ei . t ou"},
      // a tag the entry does not list, or none: the first pronunciation
      {"tomato", "VB", 850, "t @ . m * ei . t ou"},
      {"tomato", nullptr, 850, "t @ . m * ei . t ou"},
      {"tomato", "", 850, "t @ . m * ei . t ou"},
      // readings chosen by their tags
      {"record", "NN", 850, "r * e . k @ r d"},
      {"record", "NNS", 850, "r * e . k @ r d"},
      {"record", "VBP", 826, "r @ . k * oo r d"},
      {"read", "VBD", 850, "r * e d"},
      {"read", "VBN", 826, "r * e d"},
      {"read", "VB", 850, "r * ii d"},
      // a tag whose reading has no pronunciation of its own, a tag prefix
      {"record", "JJ", 850, "r * e . k @ r d"},
      {"read", "VBD|RB", 850, "r * ii d"},
      {"read", "V", 850, "r * ii d"},
      // tags and no pronunciation: the word goes to the rules
      {"xyzzy", "NN", 850, ""},
      {"xyzzy", nullptr, 850, ""},
      {"mr.", "NNP", 850, "m * i . s t @ r"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(lex_.Lookup(c.word, &rec_), 1) << c.word;
    // Tag matching is by whole tag: "VBD|RB" and the prefix "V" of "read" match no reading and
    // fall back to the first pronunciation, "r * ii d".
    const char* p = LexiconPronunciation(&rec_, c.tag, c.accent);
    ASSERT_NE(p, nullptr) << c.word;
    EXPECT_STREQ(p, c.pron) << c.word << " " << (c.tag ? c.tag : "(none)") << " " << c.accent;
  }
}

// "record" takes NN, VB, VBP and JJ from its first reading, then only NNS from the second, since
// NN is already listed.
TEST_F(Lexicon, TagsAreTheUnionOfTheReadingsInOrder) {
  struct Case {
    const char* word;
    const char* tags;
    const char* text;
  } cases[] = {
      {"a", "DT", "a/DT @"},
      {"tomato", "NN", "tomato/NN t @ . m * ei . t ou / t @ . m * aa . t ou"},
      {"record", "NN/VB/VBP/JJ/NNS",
       "record/NN/VB/VBP/JJ // /NN/NNS r * e . k @ r d // /VB/VBP r @ . k * oo r d"},
      {"read", "VB/VBP/VBD/VBN", "read/VB/VBP r * ii d // /VBD/VBN r * e d"},
      {"xyzzy", "NN/VB", "xyzzy/NN/VB"},
      {"mr.", "", "mr./ m * i . s t @ r"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(lex_.Lookup(c.word, &rec_), 1) << c.word;
    ASSERT_NE(LexiconTags(&rec_), nullptr);
    EXPECT_STREQ(LexiconTags(&rec_), c.tags) << c.word;
    EXPECT_EQ(lex_.Text(c.word), c.text);
  }
}

TEST_F(Lexicon, AbsentWordsLeaveAnEmptyRecord) {
  for (const char* word : {"recordx", "reco", "b", "", "Read", kLong}) {
    // Filling the record first shows that a failed lookup clears it rather than leaving the
    // previous entry in it.
    ASSERT_EQ(lex_.Lookup("read", &rec_), 1);
    EXPECT_EQ(lex_.Lookup(word, &rec_), 0) << word;
    EXPECT_EQ(LexiconTags(&rec_), nullptr) << word;
    EXPECT_EQ(LexiconPronunciation(&rec_, "VB", 850), nullptr) << word;
    EXPECT_EQ(lex_.Text(word), "");
  }
  // A null entry file makes the lookup fail instead of reading.
  EXPECT_EQ(LexiconLookup(nullptr, &lex_.mem.model, &lex_.mem.groups,
                          reinterpret_cast<const LexiconOffsets*>(lex_.mem.offsets.data()), "a", &rec_),
            0);
}

TEST_F(Lexicon, AWordWhoseKeyPassesTwentyBytesIsNotStored) {
  LexiconWriteReport report;
  LexiconFilesData files;
  ASSERT_TRUE(LexiconWrite(Sources(), &files, &report, &why_));
  EXPECT_EQ(report.long_keys, std::vector<std::string>{kLong});
  uint8_t key[LEXICON_MAX_KEY];
  // LexiconKey returns -1 when the key would pass LEXICON_MAX_KEY bytes.
  EXPECT_EQ(LexiconKey(files.model, kLong, key), -1);
  // Keys grow with the word up to 20 bytes, then the word has none.
  std::string w = "t";
  int len = 0;
  while (LexiconKey(files.model, w + "t", key) > 0) len = LexiconKey(files.model, (w += "t"), key);
  EXPECT_GE(len, LEXICON_MAX_KEY - 2);
  EXPECT_LE(len, LEXICON_MAX_KEY);
}

// The empty word, a reading with neither tags nor pronunciations, and an empty second reading are
// each reported; "half" is still found by its first reading.
TEST(LexiconParse, ReadingsWithNothingAreReportedAndLeftOut) {
  MemLexicon lex;
  std::string why;
  ASSERT_TRUE(lex.Build({{"", {{{"NN"}, {"n uu"}}}},
                         {"blank", {{{}, {}}}},
                         {"half", {{{"NN"}, {"h * aa f"}}, {{}, {}}}}},
                        &why))
      << why;
  TraceCapture trace;
  LexiconRecord rec;
  EXPECT_EQ(lex.Lookup("", &rec), 0);
  EXPECT_EQ(lex.Lookup("blank", &rec), 0);
  EXPECT_EQ(LexiconTags(&rec), nullptr);
  ASSERT_EQ(lex.Lookup("half", &rec), 1);
  EXPECT_STREQ(LexiconPronunciation(&rec, "NN", 850), "h * aa f");
  const std::string text = trace.Text();
  EXPECT_NE(text.find("): can't process \" /NN n uu\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("): no pronunciation or tags for \"blank\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("): no pronunciation or tags for \"half\"\n"), std::string::npos) << text;
}

// Many words of every length and first byte: each is found with its own
// pronunciation, and no near miss is found.
TEST(LexiconBlocks, EveryWordIsFoundInItsBlock) {
  // A fixed seed keeps the 3000 distinct words of 1 to 14 letters the same on every run.
  std::mt19937 rng(7);
  std::set<std::string> words;
  while (words.size() < 3000) {
    std::string w;
    const int n = 1 + int(rng() % 14);
    for (int i = 0; i < n; ++i) w += char('a' + rng() % 26);
    words.insert(w);
  }
  std::vector<LexiconSource> src;
  for (const std::string& w : words)
    src.push_back({w, {{{"NN"}, {"t * ii " + std::string(w.size() % 2 ? "k" : "g")}}}});
  MemLexicon lex;
  std::string why;
  ASSERT_TRUE(lex.Build(src, &why)) << why;
  // More than 100 blocks, so the bisection over blocks is really exercised.
  EXPECT_GT(lex.files.offsets.size(), 100u);
  LexiconRecord rec;
  int found = 0, misses = 0;
  for (const std::string& w : words) {
    found += lex.Lookup(w.c_str(), &rec) == 1 &&
             std::string(LexiconPronunciation(&rec, "NN", 850)) ==
                 (w.size() % 2 ? "t * ii k" : "t * ii g");
    // Near misses are the word plus "q", without its first letter and without its last letter; for
    // a one-letter word the last two are "", which must not be found.
    for (const std::string& near : {w + "q", w.substr(1), w.substr(0, w.size() - 1)})
      misses += !words.count(near) && lex.Lookup(near.c_str(), &rec) == 1;
  }
  EXPECT_EQ(found, 3000);
  EXPECT_EQ(misses, 0);
}

// The key as the published coder gives it: the word and the end symbol
// coded with plain divisions, the flush, 16 zero bits, bytes, the last two
// dropped; empty when it passes 20 bytes.
std::vector<uint8_t> ReferenceKey(const LexiconModel& m, const std::string& word) {
  std::vector<int> bits;
  uint32_t low = 0, high = 0xFFFF, pending = 0;
  // Each symbol s takes the slice from totals[s] to totals[s+1] of this total.
  const uint32_t total = uint32_t(m.totals[LEXICON_TOTALS - 1]);
  auto emit = [&](int bit) {
    bits.push_back(bit);
    // Deferred bits come out as the opposite of the bit that resolves them.
    for (; pending; --pending) bits.push_back(!bit);
  };
  std::vector<int> symbols(word.begin(), word.end());
  for (int& c : symbols) c = static_cast<unsigned char>(c);
  symbols.push_back(LEXICON_END);
  for (int s : symbols) {
    const uint32_t range = high - low + 1;
    // high is computed first because both lines need the old low; swapping them would narrow from
    // the new low.
    high = low + range * uint32_t(m.totals[s + 1]) / total - 1;
    low = low + range * uint32_t(m.totals[s]) / total;
    for (;;) {
      // Renormalising: both ends in the lower half emit 0, both in the upper half emit 1, and a
      // range straddling the middle quarter defers a bit and widens around 0x8000.
      if (high < 0x8000) {
        emit(0);
      } else if (low >= 0x8000) {
        emit(1);
        low -= 0x8000, high -= 0x8000;
      } else if (low >= 0x4000 && high < 0xC000) {
        ++pending;
        low -= 0x4000, high -= 0x4000;
      } else {
        break;
      }
      low = 2 * low, high = 2 * high + 1;
    }
  }
  // The flush: one more deferred bit, then a bit saying which quarter low lies in.
  ++pending;
  emit(low < 0x4000 ? 0 : 1);
  bits.insert(bits.end(), 16, 0);
  std::vector<uint8_t> bytes((bits.size() + 7) / 8, 0);
  // Bits fill each byte from its top bit down; for example 30 coded bits plus 16 padding bits make
  // 6 bytes, of which 4 are kept.
  for (size_t i = 0; i < bits.size(); ++i) bytes[i / 8] |= uint8_t(bits[i] << (7 - i % 8));
  bytes.resize(bytes.size() - 2);
  // An over-long key becomes empty, which is what a -1 from LexiconKey is compared with.
  if (bytes.size() > LEXICON_MAX_KEY) bytes.clear();
  return bytes;
}

TEST(LexiconCoder, KeysAreThoseOfThePublishedCoder) {
  std::mt19937 rng(11);
  for (int model = 0; model < 20; ++model) {
    LexiconModel m{};
    // Totals rise strictly, by 1 to 4 for the first ten models and by 1 to 100 for the others.
    for (int s = 0; s <= LEXICON_END; ++s)
      m.totals[s + 1] = m.totals[s] + 1 + int32_t(rng() % (model < 10 ? 4 : 100));
    ASSERT_LE(m.totals[LEXICON_TOTALS - 1], LEXICON_MAX_TOTAL);
    for (int w = 0; w < 200; ++w) {
      std::string word;
      // Words of 0 to 15 arbitrary bytes, including zero and high bytes.
      for (int n = int(rng() % 16); n > 0; --n) word += char(rng() % 256);
      uint8_t key[LEXICON_MAX_KEY];
      const int len = LexiconKey(m, word, key);
      const std::vector<uint8_t> want = ReferenceKey(m, word);
      ASSERT_EQ(len < 0 ? std::vector<uint8_t>() : std::vector<uint8_t>(key, key + len), want);
    }
  }
}

TEST(LexiconCoder, KeysDecodeToTheirWordsAndModelsAreChecked) {
  MemLexicon lex;
  std::string why;
  ASSERT_TRUE(lex.Build(Sources(), &why)) << why;
  const LexiconModel& m = lex.files.model;
  EXPECT_TRUE(LexiconModelCheck(m, &why)) << why;
  // The space and the byte 0xFF still code and decode because every byte gets a share of the
  // model.
  for (const char* word : {"a", "tomato", "zzzz", "x y\xff"}) {
    uint8_t key[LEXICON_MAX_KEY];
    const int len = LexiconKey(m, word, key);
    ASSERT_GT(len, 0) << word;
    uint8_t out[64];
    const int n = LexiconDecode(m, key, key + len, out, 64);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(std::max(n, 0))), word);
  }
  struct Bad {
    int symbol;
    int32_t value;
    const char* why;
  } bad[] = {
      {0, 1, "first total"},
      {100, 0, "decrease"},
      {LEXICON_END + 1, -1, "end symbol"},
      {LEXICON_TOTALS - 1, LEXICON_MAX_TOTAL + 1, "above"},
  };
  for (const Bad& b : bad) {
    LexiconModel w = m;
    // A value of -1 copies the end symbol's lower total into its upper one, giving the end symbol
    // no width.
    w.totals[b.symbol] = b.value < 0 ? w.totals[LEXICON_END] : b.value;
    EXPECT_FALSE(LexiconModelCheck(w, &why)) << b.why;
    EXPECT_NE(why.find(b.why), std::string::npos) << why;
  }
}

TEST(LexiconSymbols, CodesStandForTheirStrings) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {{1, "R"}, {3, "*"}, {8, "//"}, {10, "@@"}, {13, "a"}, {59, "NN"}, {81, "PRP$"},
               {119, "VBP|RB|VB"}, {131, "WP|VBP|PRP"}, {140, "zh"}, {2, ""}, {0, ""}, {141, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(LexiconSymbolText(c.code), c.text) << c.code;
    // Empty strings are checked in one direction only, since the code of "" is 0.
    if (*c.text) EXPECT_EQ(LexiconSymbolCode(c.text), c.code);
  }
  EXPECT_TRUE(LexiconSymbolIsUpper(59));
  EXPECT_FALSE(LexiconSymbolIsUpper(9));
  std::vector<int> syms;
  std::string why;
  // "x" is not a symbol, "nn" differs in case from "NN", and "ii" is a phone, not a capital tag.
  EXPECT_FALSE(LexiconEntrySymbols({{{"NN"}, {"r * x"}}}, &syms, &why));
  EXPECT_NE(why.find("\"x\""), std::string::npos);
  EXPECT_FALSE(LexiconEntrySymbols({{{"nn"}, {}}}, &syms, &why));
  EXPECT_FALSE(LexiconEntrySymbols({{{"ii"}, {}}}, &syms, &why));
}

}  // namespace

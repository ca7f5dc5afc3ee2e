/*
 * Exercises the letter-to-sound module end to end. A small rule set is written as text, compiled
 * into a block and viewed in place, and those rules then transcribe words framed by spaces.
 * Refusals are checked through the captured trace, both for malformed rule text and for damaged
 * compiled blocks, including damage that is only caught when a letter group is first used.
 * Syllabification, stress placement from a compiled stress table, and the whole-word path with
 * digits, spelling and numbers are each checked against expected phone strings. Tests that touch
 * the global static-data store reset it before and after use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "kernel/trace_capture_test_util.h"
#include "modules/exsc/xsc.h"
#include "modules/exsc/xsc_shipped_test_util.h"

namespace xsc {
namespace {

// A small rule set: " " boundary, a (ei before b + silent e + end; a),
// b, c (k; s before e), e (e; silent after ei b at the end), h, n, t, th.
RuleSet SmallSet() {
  // Correspondence numbers in rules and contexts count from 1 in s.corr, so 1 is the boundary, 3
  // is a read as ei, 8 is a silent e and 10 is th.
  RuleSet s;
  s.version = "test 1";
  s.corr = {{" ", ""}, {"a", "a"}, {"a", "ei"}, {"b", "b"}, {"c", "k"}, {"c", "s"}, {"e", "e"},
            {"e", ""}, {"t", "t"}, {"th", "th"}, {"h", "h"}, {"n", "n"}};
  // Group 0 holds the boundary rule and the letters a to z map to 1 to 26; within a group the
  // order of the add calls is the order the rules are written in. Each context is a list of
  // correspondence numbers.
  auto add = [&](char letter, uint32_t corr, std::vector<uint16_t> left, std::vector<uint16_t> right, int w) {
    s.groups[letter == ' ' ? 0 : letter - 'a' + 1].push_back({corr, std::move(left), std::move(right), w});
  };
  add(' ', 1, {}, {}, 10);
  // ei needs b, a silent e and the word's end to its right, and its weight of 30 beats the default
  // a at 10.
  add('a', 3, {}, {4, 8, 1}, 30);
  add('a', 2, {}, {}, 10);
  add('b', 4, {}, {}, 10);
  add('c', 5, {}, {}, 10);
  add('c', 6, {}, {7}, 30);
  add('e', 7, {}, {}, 10);
  // The silent e mirrors that rule from the other side: ei then b on its left, and the boundary on
  // its right.
  add('e', 8, {3, 4}, {1}, 30);
  add('h', 11, {}, {}, 10);
  add('n', 12, {}, {}, 10);
  // th sits in the t group and outweighs plain t (25 against 10), which is why " tha " reads as th
  // a rather than t h a.
  add('t', 10, {}, {}, 25);
  add('t', 9, {}, {}, 10);
  return s;
}

// Compiles rule text into block and views it in place; rules is read through pointers into block,
// so the object must outlive every use of rules.
struct Compiled {
  std::vector<uint8_t> block;
  Rules rules;
  explicit Compiled(const std::string& text) {
    EXPECT_TRUE(CompileRules(text, &block));
    EXPECT_TRUE(RulesOf(block.data(), block.size(), &rules));
  }
};

TEST(XscRules, TheWrittenSetReadsBackAndDrivesTheEngine) {
  TraceCapture trace;
  Compiled c(WriteRules(SmallSet()));
  ASSERT_TRUE(c.rules.head);
  EXPECT_STREQ(c.rules.head->version, "test 1");
  // The boundary is the first correspondence, number 1.
  EXPECT_EQ(c.rules.boundary, 1);
  const struct {
    const char* framed;
    const char* phones;
  } cases[] = {
      {" cab ", "k a b"},        // defaults
      {" babe ", "b ei b"},      // a right context with its silent e, which needs its left context
      {" babeb ", "b a b e b"},  // the e is not final: neither context holds
      {" cent ", "s e n t"},     // c before the e it names
      {" tha ", "th a"},         // the two-letter grapheme outweighs t + h
  };
  // The framing spaces go through the boundary rule, which yields no phone, so only the letters'
  // phones remain, joined by single blanks.
  for (const auto& k : cases) EXPECT_EQ(Lts(c.rules, k.framed), k.phones) << k.framed;
  // A clean transcription writes nothing to the trace.
  EXPECT_EQ(trace.Text(), "");
}

TEST(XscRules, AnUncoveredCharacterIsReportedAndLeftOut) {
  TraceCapture trace;
  Compiled c(WriteRules(SmallSet()));
  // The x has no rule in any group; it is reported with the two letters before it and the one
  // after, and the rest of the word is still read.
  EXPECT_EQ(Lts(c.rules, " caxb "), "k a b");
  EXPECT_NE(trace.Text().find(": can't find rule for: \"ca\" 'x' \"b\"\n"), std::string::npos) << trace.Text();
}

TEST(XscRules, LongWordsOfRepeatedLettersStayBounded) {
  Compiled c(WriteRules(SmallSet()));
  // kMaxPiece letters a with no b after any of them, so each takes the default a and the result
  // has exactly one phone per letter.
  const std::string word = " " + std::string(kMaxPiece, 'a') + " ";
  std::string want;
  for (int i = 0; i < kMaxPiece; ++i) want += i ? " a" : "a";
  EXPECT_EQ(Lts(c.rules, word), want);
}

TEST(XscRules, FormatErrorsAreRefusedWithTheirMessage) {
  const std::string good = WriteRules(SmallSet());
  // Only the first occurrence is replaced, and a missing pattern is flagged, so a case whose
  // pattern has vanished fails instead of silently testing the good text.
  auto replace_in = [](std::string s, const std::string& from, const std::string& to) {
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
  };
  auto replace = [&](const std::string& from, const std::string& to) { return replace_in(good, from, to); };
  // The text with a header size changed by delta.
  auto size = [&](const std::string& key, long delta) {
    // The 5 skips " = { ", so at points at the number; a delta of 1 makes the header claim one
    // unit more than the body uses, and -1 one unit less.
    const size_t at = good.find(key + " = { ") + key.size() + 5;
    const long v = std::stol(good.substr(at));
    return replace(key + " = { " + std::to_string(v) + " }", key + " = { " + std::to_string(v + delta) + " }");
  };
  // Sixteen slots for one context, enough to reach the reader's context limit.
  std::string many;
  for (int i = 0; i < 16; ++i) many += " 1";
  // The rule memory is enlarged first, so the oversized contexts below are refused for their
  // length rather than as a full block.
  const std::string roomy = size("Memory_size_Rules", 100);
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {replace("Num_Trans_Rules", "Num_Rules"), "format error (keyword)\n"},
      {replace("Rules = {", "Trans_Rules_Version = {"), "format error (keyword)\n"},
      {replace("{ 2 \"a\" \"a\" }", "{ 3 \"a\" \"a\" }"), "format error (Correspondences)\n"},
      {replace("B_graphemes", "A_graphemes"), "format error (Graphemes)\n"},
      {replace("B_graphemes", "b_graphemes"), "format error (Graphemes)\n"},
      {replace("Z_graphemes {\n}\n", ""), "format error (Graphemes)\n"},
      {size("Memory_size_Rules", 1), "format error (underspecified)\n"},
      {size("Memory_size_Correspondences", 1), "format error (underspecified)\n"},
      {replace("Num_Trans_Rules = { 12 } ;\n", ""), "format error (underspecified)\n"},
      {good.substr(0, good.size() - 30), "format error (underspecified)\n"},
      {size("Memory_size_Rules", -1), "memory block full\n"},
      {size("Memory_size_Correspondences", -1), "memory block full\n"},
      {replace_in(roomy, "{ { } { } 10 }", "{ {" + many + " } { } 10 }"), "CONTEXT_SIZE too small (< 16)\n"},
      {replace_in(roomy, "{ { } { } 10 }", "{ { } {" + many + " } 10 }"), "CONTEXT_SIZE too small(< &d)\n"},
  };
  // Each case has its own trace capture, so one case's messages cannot satisfy another case's
  // search.
  for (const auto& k : cases) {
    TraceCapture trace;
    std::vector<uint8_t> block;
    EXPECT_FALSE(CompileRules(k.text, &block)) << k.message;
    const std::string t = trace.Text();
    // Every refusal carries the reader's fixed prefix before its message.
    EXPECT_NE(t.find("KESTRANE3\\TRANSCRIBER\\XSCRULES ("), std::string::npos) << t;
    EXPECT_NE(t.find(k.message), std::string::npos) << k.message << " got " << t;
  }
}

TEST(XscRules, LoadedAsStaticDataFromDisk) {
  TraceCapture trace;
  // The static-data store is global: it is reset here so earlier tests leave nothing behind, and
  // again at the end.
  SycStaticDataReset();
  ASSERT_TRUE(SycStaticDataStart(nullptr, nullptr, 0, 0));
  const std::string dir = ::testing::TempDir();
  const struct {
    const char* name;
    std::string text;
    bool loads;
  } cases[] = {{"good_rules", WriteRules(SmallSet()), true}, {"bad_rules", "Num_Trans_Rules = { 1 } ;", false}};
  for (const auto& k : cases) {
    const std::string path = dir + "/" + k.name;
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(k.text.data(), 1, k.text.size(), f);
    std::fclose(f);
    // Each file is registered as is and loaded through LoadRules; a file that fails to load must
    // also fail to read back with RulesOfStad.
    SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, path.c_str(), {});
    ASSERT_TRUE(rec);
    EXPECT_EQ(SycLoadStad(LoadRules, nullptr, rec, nullptr) != 0, k.loads) << k.name;
    Rules r;
    EXPECT_EQ(RulesOfStad(rec, &r), k.loads) << k.name;
    if (k.loads) EXPECT_EQ(Lts(r, " babe "), "b ei b");
  }
  SycStaticDataReset();
}

TEST(XscRules, DamagedBlocksAreRefused) {
  std::vector<uint8_t> block;
  ASSERT_TRUE(CompileRules(WriteRules(SmallSet()), &block));
  Rules r;
  ASSERT_TRUE(RulesOf(block.data(), block.size(), &r));
  // A block four bytes short is refused even though its header is intact.
  EXPECT_FALSE(RulesOf(block.data(), block.size() - 4, &r));
  // One bit is flipped in the second byte of the rule count, of the correspondence offset and of a
  // group slot; the frame check alone must refuse each of them.
  for (size_t at : {offsetof(RulesHead, n_rules), offsetof(RulesHead, corr_off), offsetof(RulesHead, group) + 8}) {
    std::vector<uint8_t> bad = block;
    bad[at + 1] ^= 0x40;
    EXPECT_FALSE(RulesOf(bad.data(), bad.size(), &r)) << at;
  }
}

// A damaged rule of one letter group passes the frame check; it is found
// when the engine first needs that group, reported once, and never read,
// while the other groups still speak.
TEST(XscRules, DamagedGroupsAreRefusedOnFirstUse) {
  std::vector<uint8_t> good;
  ASSERT_TRUE(CompileRules(WriteRules(SmallSet()), &good));
  Rules view;
  ASSERT_TRUE(RulesOf(good.data(), good.size(), &view));
  // The group index of e: letters count from 1, after the boundary group 0.
  constexpr int kE = 'e' - 'a' + 1;
  const Entry& silent = view.entries[view.head->group[kE] + 1];  // e silent after "a b": a left context
  const Rule& rule = view.rules[silent.first];
  ASSERT_EQ(rule.nleft, 2);
  // Turns a pointer into the view back into an offset in good, so the same edits can be applied to
  // copies of the block.
  auto at = [&](const void* p) { return static_cast<size_t>(static_cast<const uint8_t*>(p) - good.data()); };
  // The bucket after the entry's own (the next group's): made empty and
  // given to the entry as well, with a key past the correspondences.
  const Bucket& next = view.buckets[silent.bucket_end];
  // bucket_end is an exclusive bound, so it must still name a real bucket for next to be editable.
  ASSERT_LT(silent.bucket_end, view.head->n_buckets);
  const struct {
    const char* what;
    std::vector<std::pair<size_t, uint16_t>> edits;  // 16-bit values written at offsets
  } cases[] = {
      {"a context naming no correspondence", {{at(view.ctx + rule.left), 0xffff}}},
      {"a context too long", {{at(&rule.nright), kMaxContext + 1}}},
      {"a context past the pool", {{at(&rule.right), 0xfff0}}},
      {"a bucket listing another entry's rule", {{at(view.index + view.buckets[silent.bucket_first].first), 0}}},
      {"an empty bucket naming no correspondence",
       {{at(&silent.bucket_end), static_cast<uint16_t>(silent.bucket_end + 1)},
        {at(&next.count), 0},
        {at(&next.key), 0xfff0},
        {at(&next.key) + 2, 0xffff}}},
  };
  for (const auto& k : cases) {
    std::vector<uint8_t> bad = good;
    // Values are written as native 16-bit words, the layout the view's fields are read with.
    for (const auto& [offset, value] : k.edits) std::memcpy(bad.data() + offset, &value, sizeof value);
    Rules r;
    // The frame check does not look inside a group's rules, so every damaged copy is still
    // accepted here.
    ASSERT_TRUE(RulesOf(bad.data(), bad.size(), &r)) << k.what;
    TraceCapture trace;
    // cab contains no e, so the damaged group is never opened and nothing is reported.
    EXPECT_EQ(Lts(r, " cab "), "k a b") << k.what;
    EXPECT_EQ(trace.Text(), "") << k.what;
    // With the e group refused, the e gets no phone and the a loses its ei rule, whose right
    // context needs a silent e; the second call shows that the damage is reported only once.
    EXPECT_EQ(Lts(r, " babe "), "b a b") << k.what;
    EXPECT_EQ(Lts(r, " babe "), "b a b") << k.what;
    const std::string t = trace.Text();
    const std::string damaged = "rules of E_graphemes damaged, not used\n";
    EXPECT_NE(t.find(damaged), std::string::npos) << k.what << ": " << t;
    EXPECT_EQ(t.find(damaged), t.rfind(damaged)) << k.what << ": reported twice";
    EXPECT_NE(t.find("can't find rule for: \"bab\" 'e' \"\""), std::string::npos) << k.what << ": " << t;
    // The a group opened normally, while e stays marked as unusable.
    EXPECT_TRUE(GroupReady(r, 'a' - 'a' + 1) && !GroupReady(r, kE)) << k.what;
  }
  // The untouched image is ready in every group, so the refusals above come from the edits alone.
  for (int g = 0; g < kGroups; ++g) EXPECT_TRUE(GroupReady(view, g)) << g;
}

TEST(XscSyllables, ClustersAreCutAtLegalOnsetsAndCodas) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"e k s t r @", "e k . s t r @"}, {"a n t r @", "a n . t r @"}, {"a ng k @", "a ng . k @"},
      {"i @", "i @"},                   {"@ i", "@ . i"},             {"b a t l= @", "b a . t l= . @"},
      {"a + t a", "a + t a"},           {"s t r i ng z", "s t r i ng z"}, {"p m t a", "p m . t a"},
      {"a l m n t", "a l . m . n t"},     {"k a t ", "k a t "},          {"a p k t a", "a . p k t a"},
  };
  // In "a p k t a" the cluster p k t is not a legal onset, none of its proper tails is one, and
  // neither p k nor p k t is a coda, so it is cut before its lowest-class consonant, the first of
  // three of class 1, giving ". p k t". In "p m t a" three initial consonants that form no onset
  // break after the inner m.
  for (const auto& k : cases) EXPECT_EQ(Syllabify(k.in), k.out) << k.in;
}

TEST(XscStress, DefaultRuleAndTableRows) {
  std::vector<uint8_t> block;
  // Each row is a tag, a syllable count, one weight letter per syllable, and a stress pattern as
  // long as the weights.
  ASSERT_TRUE(CompileStress("// test\nJJ 2 LH *.\nNN 2 H@ *.\n", &block));
  StressTable table;
  ASSERT_TRUE(StressOf(block.data(), block.size(), &table));
  const struct {
    const char* in;
    const char* tag;
    const char* out;
  } cases[] = {
      {"b ei b", "", "b ei * b"},                  // one heavy syllable
      {"@ . t @", "NN", "@ . t @"},                // all reduced: no stress
      {"b a . k a t", "", "b a . k a * t"},        // a final heavy syllable
      {"b a . k a t", "JJ", "b a * . k a t"},      // the tag's row
      {"k a t . @", "VB", "k a * t . @"},          // no row for the tag: before a final light one
      {"b a . @ . t @", "", "b a * . @ . t @"},   // the leftmost syllable that is not reduced
      {"k * a t . @ ~", "", "k a * t . @"},        // earlier marks go
      {"n a . sh @ n", "", "n a . sh @ * n"},       // a heavy reduced syllable keeps its stress
  };
  for (const auto& k : cases) EXPECT_EQ(Stress(k.in, k.tag, &table), k.out) << k.in;
  // One weight letter per syllable: five syllables give five letters.
  EXPECT_EQ(Weights("k a t . @ . b ii . n= . t i"), "H@H@L");
  TraceCapture trace;
  // The count of 3 does not match the two weight letters, so the row is refused and its line is
  // named.
  EXPECT_FALSE(CompileStress("NN 3 H@ *.\n", &block));
  EXPECT_NE(trace.Text().find("stress table line 1: bad row"), std::string::npos);
}

// A stress table from a damaged image is refused before it is searched.
TEST(XscStress, DamagedTablesAreRefused) {
  std::vector<uint8_t> good;
  ASSERT_TRUE(CompileStress("JJ 2 LH *.\nNN 2 H@ *.\nNN 1 H *\n", &good));
  // Rows start right after the header, so kRows is the offset of the first row.
  constexpr size_t kRows = sizeof(StressHead);
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>*)> damage;
    bool sound;
  } cases[] = {
      {"as built", nullptr, true},
      {"rows out of order",
       [](auto* b) { std::swap_ranges(b->begin() + kRows, b->begin() + kRows + sizeof(StressRow),
                                      b->begin() + kRows + sizeof(StressRow)); },
       false},
      {"a tag without its end", [](auto* b) { std::memset(b->data() + kRows, 'N', sizeof(StressRow::tag)); }, false},
      {"a pattern unlike its weights", [](auto* b) { (*b)[kRows + offsetof(StressRow, stress) + 2] = '.'; }, false},
      {"a count past the block", [](auto* b) { (*b)[offsetof(StressHead, rows)] += 1; }, false},
  };
  // The damage swaps the first two rows, which breaks their sorted order; fills a tag with N so it
  // has no end; turns byte 2 of the first pattern, the end of "*.", into a dot; or raises the
  // first byte of the row count.
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = good;
    if (c.damage) c.damage(&bad);
    StressTable t;
    EXPECT_EQ(StressOf(bad.data(), bad.size(), &t), c.sound) << c.what;
    // A refused table is left empty, with n at 0, so no lookup can read its rows.
    EXPECT_EQ(t.n, c.sound ? 3u : 0u) << c.what;
  }
}

TEST(XscWords, DigitsCharactersAndSpelling) {
  Compiled c(WriteRules(SmallSet()));
  const struct {
    const char* word;
    const char* comment;
    int accent;
    const char* out;
  } cases[] = {
      {"42", "", 0, "f * oo . t ii | t * uu"},
      {"042", "", 0, "z * i@ . r ou | f * oo r | t * uu"},
      {"042", "", 850, "z * i . r ou | f * oo r | t * uu"},
      {"40", "", 850, "f * oo r . t ii"},
      {"7a", "", 0, "s * e . v n | * ei"},
      {"cab", "_INITIALS_", 0, "s * ii | * ei | b * ii"},
      {"C.A.", "_UC_", 0, "s * ii | * ei"},
      {"cab", "", 0, "k a * b"},
      {"tha$", "", 850, "th a * | d * o . l @@"},
      {"a b", "", 0, "* ei | b * ii"},
  };
  // Digits become number words separated by |, a letter after digits is spelled, the _INITIALS_
  // and _UC_ comments spell the word letter by letter, $ adds its own word after a |, and accent
  // 850 changes some vowels of the number words.
  for (const auto& k : cases)
    EXPECT_EQ(RulesTranscription(c.rules, nullptr, k.word, k.comment, "", k.accent), k.out) << k.word;
}

TEST(XscWords, TheShippedRulesAndStressTable) {
  TraceCapture trace;
  // ok must be true before the shipped rules and stress table are used.
  const XscShipped shipped;
  ASSERT_TRUE(shipped.ok);
  // The shipped table has an NN row for a heavy syllable followed by a reduced one, and that row
  // stresses the first of the two.
  EXPECT_STREQ(shipped.stress.Find("NN", "H@"), "*.");
  const struct {
    const char* word;
    const char* tag;
    const char* out;
  } cases[] = {
      {"telephone", "NN", "t e * . l @ . f ou n"},
      {"telephone", "", "t e . l @ . f ou * n"},  // no tag: the last heavy syllable
      {"blinking", "NN", "b l i * ng . k i ng"},
      {"Quarterback", "NN", "k w oo r . t @ * r . b a k"},  // stress on a reduced vowel is kept
  };
  // With a tag, the table row decides where the stress goes; without one, the default puts it on
  // the last heavy syllable, as telephone shows.
  for (const auto& k : cases)
    EXPECT_EQ(RulesTranscription(shipped.rules, &shipped.stress, k.word, "", k.tag, 0), k.out)
        << k.word << " " << k.tag;
  EXPECT_EQ(trace.Text(), "");
}

TEST(XscWords, Numbers) {
  const struct {
    long v;
    int accent;
    const char* out;
  } cases[] = {
      {0, 0, "z * i@ . r ou | "},
      {17, 0, "s ~ e . v n . t * ii n | "},
      {105, 0, "w * uh n | h ~ uh n . d r @ d | @ n d | f * ai v | "},
      {1005, 0, "w * uh n | th ~ au . z n d | @ n d | f * ai v | "},
      {2000200, 850, "t * uu | m ~ i . l y @ n | t * uu | h ~ uh n . d r @ d | "},
      {-21, 0, "m * ai . n @ s | t w * e n . t ii | w * uh n | "},
  };
  for (const auto& k : cases) {
    std::string s;
    // NumberPron appends to s, ending each word with " | "; * and ~ are stress marks written among
    // the phones, and -21 starts with its minus word.
    NumberPron(k.v, k.accent, &s);
    EXPECT_EQ(s, k.out) << k.v;
  }
}

}  // namespace
}  // namespace xsc

/*
 * Checks the rule-table readers. The shipped data files must load with fixed row counts and
 * orderings, and a contextual row's "or" and "and" connectives must build the expected groups.
 * Each malformed line must be refused with a message naming its file and line, and an unreadable
 * file must leave the caller's tables empty. The first test ties its counts, indices and values to
 * the data files, so editing a table means updating it.
 */
#include "modules/etag/etag_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// TALIVO_SOURCE_DIR must be defined as a macro when this test is compiled, so that it can find the
// data directory.
const std::string kData = std::string(TALIVO_SOURCE_DIR) + "/data/";

TEST(EtagRules, TheShippedTablesLoadWhole) {
  EtagRules r;
  std::string error;
  ASSERT_TRUE(EtagReadRules((kData + "etag_suffixes.txt").c_str(),
                            (kData + "etag_lexical.txt").c_str(),
                            (kData + "etag_contextual.txt").c_str(), &r, &error))
      << error;
  // These counts fail whenever a row is added to or removed from a shipped table.
  ASSERT_EQ(r.suffixes.size(), 272u);
  ASSERT_EQ(r.lexical.size(), 85u);  // one rule of the 86 is switched off
  ASSERT_EQ(r.contextual.size(), 248u);  // 202, 37 for the lexicon's list shapes, 6 for verbs after a modal, "to" or "be", 3 for homographs
  // Longest suffixes come first, so that the first fitting row is the longest.
  for (size_t i = 1; i < r.suffixes.size(); ++i)
    EXPECT_LE(r.suffixes[i].suffix.size(), r.suffixes[i - 1].suffix.size()) << i;
  // The ordering loop above, together with these ends, fixes the table's first and last rows.
  // EtagGuessList takes the first matching row.
  EXPECT_EQ(r.suffixes.front().suffix, "ographically");
  EXPECT_EQ(r.suffixes.back().suffix, "ty");
  EXPECT_EQ(r.suffixes.back().tags, "NN/JJ");

  // Index 9 is the tenth lexical row in file order, so inserting a row above it breaks this test.
  // Its required list is stored without the brackets.
  const EtagLexicalRule& who = r.lexical[9];
  EXPECT_EQ(who.arg, "who'd");
  EXPECT_EQ(who.type, ETAG_LEX_IS);
  EXPECT_EQ(who.required, "NN|POS/NNS|POS/VBZ");
  EXPECT_EQ(who.tag, "WP|MD");
  EXPECT_EQ(r.lexical.back().arg, "than");
  EXPECT_EQ(r.lexical.back().type, ETAG_LEX_NEXT_IS);

  const EtagContextRule& first = r.contextual.front();
  EXPECT_EQ(first.kind, 'n');
  EXPECT_EQ(first.source, "SYM/$");
  EXPECT_EQ(first.target, "$");
  // Index 201 is the 202nd contextual row, the last of the 202 the comment above counts first.
  const EtagContextRule& last = r.contextual[201];
  EXPECT_EQ(last.source, "NNP|VBZ/NNP|POS");
  EXPECT_EQ(last.target, "NNP|POS");
  ASSERT_EQ(last.groups.size(), 1u);
  EXPECT_EQ(last.groups[0][0].arg, "NN/NNS");
  EXPECT_EQ(last.groups[0][0].pos, 1);
}

// The input shows that comment lines, blank lines, leading blanks and a trailing "\r" are all
// ignored. "or" joins the first two conditions into group 0, and each "and" opens groups 1 and 2.
// "+3" parses through the sign branch of ParseInt to 3.
TEST(EtagRules, ConditionsGroupByAndAlternateByOr) {
  std::vector<EtagContextRule> r;
  std::string error;
  ASSERT_TRUE(EtagParseContextual(
      "// comment\n\n  y NN->VB if 1:TO/MD@-1 or 2:n't@-3 and 4:STAART@-2 and 3:Up@+3\r\n", "c.txt",
      &r, &error))
      << error;
  ASSERT_EQ(r.size(), 1u);
  ASSERT_EQ(r[0].groups.size(), 3u);
  ASSERT_EQ(r[0].groups[0].size(), 2u);
  EXPECT_EQ(r[0].groups[0][0].arg, "TO/MD");
  EXPECT_EQ(r[0].groups[0][1].arg, "n't");
  EXPECT_EQ(r[0].groups[0][1].pos, -3);
  // Type 4 only checks whether the position lies before the first token. Its argument "STAART" is
  // stored but never validated.
  EXPECT_EQ(r[0].groups[1][0].type, ETAG_COND_BEFORE);
  EXPECT_EQ(r[0].groups[2][0].arg, "Up");
  EXPECT_EQ(r[0].groups[2][0].pos, 3);
}

// Every malformed line is refused with its file and line number.
TEST(EtagRules, MalformedLinesAreRefusedWithFileAndLine) {
  // Each case gives a table, a text and a part of the expected message. Matching by substring lets
  // later cases check only the distinctive part.
  enum Table { SUF, LEX, CTX };
  struct Case {
    Table table;
    const char* text;
    const char* error;
  } cases[] = {
      {SUF, "ness NN\nly\n", "s.txt, line 2: expected SUFFIX TAG-LIST"},
      {SUF, "ness NN JJ\n", "s.txt, line 1: expected SUFFIX TAG-LIST"},
      {SUF, "ness NN//JJ\n", "s.txt, line 1: bad tag list \"NN//JJ\""},
      {SUF, "ness /NN\n", "bad tag list"},
      {LEX, "// x\nthan 5\n", "s.txt, line 2: expected ARGUMENT TYPE"},
      {LEX, "than 12 RBR\n", "rule type \"12\" is not 0 to 9"},
      {LEX, "than x RBR\n", "rule type \"x\""},
      {LEX, "than 5 NN RBR\n", "required list \"NN\" is not [TAG/...]"},
      {LEX, "than 5 [] RBR\n", "required list \"[]\""},
      {LEX, "than 5 RBR/JJ\n", "bad new tag \"RBR/JJ\""},
      {LEX, "a b 1 2 3\n", "expected ARGUMENT"},
      {CTX, "n NN->VB\n", "expected KIND SOURCE->TARGET if"},
      {CTX, "n NN->VB when 1:TO@-1\n", "expected KIND"},
      {CTX, "x NN->VB if 1:TO@-1\n", "kind \"x\" is not n or y"},
      {CTX, "n NN-VB if 1:TO@-1\n", "\"NN-VB\" is not SOURCE-LIST->TARGET"},
      {CTX, "n NN->VB/NN if 1:TO@-1\n", "is not SOURCE-LIST->TARGET"},
      {CTX, "n ->VB if 1:TO@-1\n", "is not SOURCE-LIST->TARGET"},
      {CTX, "n NN->VB if 1:TO@-1 nor 1:MD@-1\n", "\"nor\" where \"or\" or \"and\" was expected"},
      {CTX, "n NN->VB if 1:TO@-1 or\n", "expected KIND"},
      {CTX, "n NN->VB if 6:TO@-1\n", "type is not 1 to 5"},
      {CTX, "n NN->VB if 1:TO@-4\n", "position is not -3 to +3"},
      {CTX, "n NN->VB if 1:TO@x\n", "position is not -3 to +3"},
      {CTX, "n NN->VB if 1TO@1\n", "is not TYPE:ARGUMENT@POSITION"},
      {CTX, "n NN->VB if 2:@1\n", "is not TYPE:ARGUMENT@POSITION"},
      {CTX, "n NN->VB if 1:TO/@1\n", "bad tag list"},
      {CTX, "n NN->VB if 2:a@0 and 2:b@0 and 2:c@0 and 2:d@0\n", "more than 3 groups"},
      {CTX, "n NN->VB if 2:a@0 or 2:b@0 or 2:c@0 or 2:d@0 or 2:e@0\n", "more than 3 groups"},
  };
  // The table in each case picks the parser. A line must fail, and its message must contain the
  // expected text.
  for (const Case& c : cases) {
    std::string error;
    bool ok = true;
    if (c.table == SUF) {
      std::vector<EtagSuffix> out;
      ok = EtagParseSuffixes(c.text, "s.txt", &out, &error);
    } else if (c.table == LEX) {
      std::vector<EtagLexicalRule> out;
      ok = EtagParseLexical(c.text, "s.txt", &out, &error);
    } else {
      std::vector<EtagContextRule> out;
      ok = EtagParseContextual(c.text, "s.txt", &out, &error);
    }
    EXPECT_FALSE(ok) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
  }
}

// The suffix row added first shows that the failure empties tables that were not empty beforehand.
// The suffix file is readable, so the error names the second file, and the contextual file is
// never read.
TEST(EtagRules, AnUnreadableFileLeavesNoTables) {
  EtagRules r;
  r.suffixes.push_back({"x", "NN"});
  std::string error;
  EXPECT_FALSE(EtagReadRules((kData + "etag_suffixes.txt").c_str(), "/nonexistent/lex.txt",
                             (kData + "etag_contextual.txt").c_str(), &r, &error));
  EXPECT_EQ(error, "cannot read \"/nonexistent/lex.txt\"");
  EXPECT_TRUE(r.suffixes.empty());
}

}  // namespace

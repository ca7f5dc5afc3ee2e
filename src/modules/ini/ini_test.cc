/*
 * Checks ini's output item by item. Each case runs ini on two voices of given languages with a
 * list of steps, then compares the text form of every item written, in order, with the expected
 * lines; an exception item shows by its name only.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/ini/ini_test_util.h"

namespace {

using ini_test::Except;
using ini_test::Imm;
using ini_test::Interrupt;
using ini_test::Lines;
using ini_test::RunIni;
using ini_test::Step;
using ini_test::Txt;

// These are the text forms as SycItemText writes them: the code name padded to a fixed column,
// then the payload in braces or the value.
std::string Word(const std::string& w) { return "SYC_PTM_WORD     {" + w + "}"; }
const std::string kSep = "SYC_PTM_SEPR     { }";
const std::string kFlush = "SYC_FLUSH        0";

TEST(Ini, WordsSeparatorsAndTheItemsBetweenThem) {
  constexpr int en = SYC_LANG_ENGLISH, dn = SYC_LANG_DANISH;
  // In the limit case, the Danish initial voice sets the limit to 25. The 30-character word
  // therefore gives its first 25 characters, a separator and the last 5, and the line break then
  // gives a second separator.
  const struct {
    const char* what;
    int language0, language1;
    std::vector<Step> steps;
    Lines want;
  } cases[] = {
      {"a pending word goes before an exception item, a separator after it", en, en,
       {Txt("one two"), Except("two"), Txt("three\n")},
       {Word("one"), kSep, Word("two"), kSep, "SYC_EXCEPT", kSep, Word("three"), kSep}},
      {"hyphens at line ends inside one text item join the word; the last waits for the flush", en, en,
       {Txt("in-\nside out-\r\nward last-\n"), Imm(SYC_FLUSH, 0)},
       {Word("inside"), kSep, Word("outward"), kSep, Word("last"), kSep, kFlush}},
      {"a hyphenated word before another item keeps its hyphen", en, en,
       {Txt("pre-\n"), Imm(SYC_SIL, 100), Txt("fix\n")},
       {Word("pre-"), kSep, "SYC_SIL          100 ms", Word("fix"), kSep}},
      {"a clear drops the pending word", en, en,
       {Txt("kept lost"), Interrupt(SYC_INT_CLEAR), Imm(SYC_FLUSH, 0)},
       {Word("kept"), kSep, kFlush}},
      {"a reset to a voice of another language lets its text pass", en, dn,
       {Interrupt(SYC_INT_RESET, 1), Txt("as  is\n")},
       {"SYC_TXT          {as  is}"}},
      {"the limit is the initial voice's: 25 when ini does not handle its language", dn, en,
       {Imm(SYC_VOX, 1), Txt("abcdefghijklmnopqrstuvwxyz0123\n")},
       {"SYC_VOX          second", Word("abcdefghijklmnopqrstuvwxy"), kSep, Word("z0123"), kSep}},
      {"a paragraph mark flushes the pending word, a sentence mark does not", en, en,
       {Txt("end"), Imm(SYC_SGM, SycMakeValue(1, SYC_SGM_PHR)), Txt("ing"), Imm(SYC_SGM, SycMakeValue(1, SYC_SGM_PRG))},
       {Word("end"), kSep, "SYC_SGM          PHR # 1", Word("ing"), kSep, "SYC_SGM          PRG # 1"}},
  };
  // Each case starts a fresh run, and its description names it when the lines differ.
  for (const auto& c : cases) EXPECT_EQ(RunIni(c.language0, c.language1, c.steps), c.want) << c.what;
}

}  // namespace

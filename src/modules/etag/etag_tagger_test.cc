/*
 * Unit tests of the tagger's steps on small made-up inputs: lexical rules parsed from one-line
 * texts, contextual conditions and offsets, the fixed punctuation and symbol lists, guesses by
 * form, the shipped rules on short sentences, exception and garbage tokens, and the verbose trace.
 * Most cases build a sentence with EtagSentenceOf over an in-memory word list. They then run
 * either the steps up to EtagApplyContextual or the whole of EtagTag, and compare the joined
 * lists. Made-up words such as "blick" are in none of the word lists, so they reach the guesses
 * and the rules rather than the lexicon.
 */
#include "modules/etag/etag_tagger.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/trace_capture_test_util.h"
#include "modules/etag/etag_test_util.h"

namespace {

// Lists with "_" for a token that has none yet.
std::string Lists(const EtagSentence& s) {
  std::string out;
  // An empty list is shown as "_" so that a token without a list still takes its place in the
  // output, e.g. tags {"", "NN"} give "_ NN" where EtagLists would give " NN".
  for (const std::string& t : s.tags) out += (out.empty() ? "" : " ") + (t.empty() ? "_" : t);
  return out;
}

EtagRules RulesOf(const char* lexical, const char* contextual) {
  EtagRules r;
  std::string error;
  // A parse failure is reported with the parser's message, but EXPECT does not stop the case, so
  // the case still runs on whatever tables were filled.
  EXPECT_TRUE(EtagParseLexical(lexical, "lexical", &r.lexical, &error)) << error;
  EXPECT_TRUE(EtagParseContextual(contextual, "contextual", &r.contextual, &error)) << error;
  return r;
}

// Everything before the choice of the first tag.
std::string ListsBeforeChoice(const EtagRules& rules, EtagWordList& words, const std::string& text) {
  // Runs EtagTag's steps in their order but stops before EtagChoose, so every candidate list stays
  // whole and the case can check the order the rules left. Default options mean no check and no
  // verbose trace.
  EtagLexicon lex = words.Lexicon();
  EtagSentence s = EtagSentenceOf(text, lex);
  EtagFixPunctuation(&s);
  EtagLookUp(lex, &s);
  EtagGuess(rules, &s);
  EtagApplyLexical(rules, lex, EtagOptions{}, &s);
  EtagApplyContextual(rules, &s);
  return Lists(s);
}

std::string Tagged(const EtagRules& rules, EtagWordList& words, const std::string& text) {
  EtagLexicon lex = words.Lexicon();
  EtagSentence s = EtagSentenceOf(text, lex);
  // The whole tagging with default options, so each token ends with one tag.
  EtagTag(rules, lex, EtagOptions{}, &s);
  return EtagLists(s);
}

// Each case is one lexical rule over made-up words. When the rule fires, its tag goes in front of
// the guessed list; when it does not, the list is unchanged, e.g. "Blick" stays "NN" while "blick"
// becomes "VB/NN".
TEST(EtagTagger, LexicalRuleTypes) {
  EtagWordList words{{{"the", "DT"}, {"than", "IN"}, {"reblick", "VB"}, {"blicking", "VBG"},
                      {"glarb", "NN"}}};
  struct Case {
    const char* rule;
    const char* text;
    const char* lists;
  } cases[] = {
      {"xz 0 JJ", "zorb borb", "JJ/NN NN"},
      {"blick 1 UH", "bLICK blicks", "UH/NN NNS/VBZ"},
      {"bl 2 VB", "Blick blick", "NN VB/NN"},  // begins, case counts
      {"ICK 3 RB", "blick blicky", "RB/NN NN"},
      {"fizz 4 JJ", "Fizz blick", "NN JJ/NN"},
      {"S-T-A-R-T 4 JJ", "blick zorp", "JJ/NN NN"},
      {"than 5 RBR", "blick than zorp", "RBR/NN IN NN"},
      {"e-n-d 5 UH", "blick zorp", "NN UH/NN"},
      {"re 6 VB", "blick zorp", "VB/NN NN"},
      {"ing 7 VBG", "BLICK zorp", "VBG/NN NN"},
      {"un 8 JJ", "unglarb Unglarb un", "JJ/NN NNP NN"},
      {"NESS 9 JJ", "GLARBness zorpness", "JJ/NN NN"},
      {"blick 1 [NNS/VBZ] UH", "blick", "NN"},
      {"blicks 1 [NNS/VBZ] UH", "blicks", "UH/NNS/VBZ"},
      {"blick 1 NN", "blick", "NN"},  // already first: not doubled
      {"the 1 UH", "the", "DT"},      // known words are left alone
      // A later rule sees what an earlier one did.
      {"blick 1 JJ\nk 3 RB", "blick", "RB/JJ/NN"},
      {"blick 1 JJ\nblick 1 [JJ/NN] VB", "blick", "VB/JJ/NN"},
      {"blick 1 [JJ/NN] VB\nblick 1 JJ", "blick", "JJ/NN"},
  };
  // Each case parses fresh tables but shares the word list. The rules apply in text order, as the
  // last three cases show: a rule that needs the list "JJ/NN" fires only when an earlier rule has
  // built that list.
  for (const Case& c : cases)
    EXPECT_EQ(ListsBeforeChoice(RulesOf(c.rule, ""), words, c.text), c.lists) << c.rule;
}

// A rule whose text, added to or cut from the word, would pass a length bound is skipped with a
// trace, and the word keeps its guess "NN". The word list holds some of the texts such rules would
// build, so a rule that fired anyway would show up as a lexicon hit.
TEST(EtagTagger, LexicalRulesThatWouldBuildTooLongATextDoNotFire) {
  EtagWordList words;
  const std::string w100(100, 'b'), w128(128, 'b'), a30(30, 'x'), a128(128, 'x');
  words.words[w100 + a30] = "VB";
  words.words[w128.substr(3)] = "VB";
  struct Case {
    std::string rule, word;
    const char* message;
  } cases[] = {
      {a128 + " 6 VB", "blick", "temporary prefix too long"},
      {a30 + " 6 VB", w100, "word plus temporary prefix too long"},
      {"x 7 VB", w128, "word too long"},
      {a30 + " 7 VB", w100, "word plus temporary suffix too long"},
      {"bbb 9 VB", w128, "word too long"},
      {"bbb 8 VB", w128, "word too long"},
  };
  for (const Case& c : cases) {
    TraceCapture trace;
    EXPECT_EQ(ListsBeforeChoice(RulesOf(c.rule.c_str(), ""), words, c.word), "NN") << c.message;
    // Each skipped rule leaves one trace line: the lexical rules' prefix, then the reason after
    // "): ", ending the line.
    EXPECT_NE(trace.Text().find(std::string("KESTRANE3\\TAGGER\\LEXICALS (")), std::string::npos);
    EXPECT_NE(trace.Text().find(std::string("): ") + c.message + "\n"), std::string::npos)
        << trace.Text();
  }
}

// Each contextual rule gives a token kind (y or n, as in the kind string), a source list, a target
// tag after "->" and condition groups after "if". Each condition is a number, a value and an
// offset from the token. The expected lists show which tokens got the target in front.
TEST(EtagTagger, ContextualConditionsAndPositions) {
  EtagWordList words{{{"the", "DT"}, {"a", "DT"}, {"will", "MD"}, {"record", "NN/VB/VBP"}}};
  struct Case {
    const char* rule;
    const char* text;
    const char* lists;
  } cases[] = {
      {"y NN->VB if 1:DT/MD@-1", "will blick the zorp", "MD VB/NN DT VB/NN"},
      {"y NN->VB if 1:DT@1", "blick the zorp", "VB/NN DT NN"},
      {"y NN->VB if 2:WILL@-2", "will the blick", "MD DT VB/NN"},
      {"y NN->VB if 3:Will@-2", "Will the blick", "MD DT VB/NN"},
      {"y NN->VB if 3:Will@-2", "will the blick", "MD DT NN"},
      {"y NN->VB if 2:blick@0", "blick zorp", "VB/NN NN"},
      {"y NN->VB if 1:.@-1", "blick . zorp", "NN . VB/NN"},
      // The edges: three positions beyond either end.
      {"y NN->VB if 4:x@-3", "blick zorp glarb florp", "VB/NN VB/NN VB/NN NN"},
      {"y NN->VB if 5:x@3", "blick zorp glarb florp", "NN VB/NN VB/NN VB/NN"},
      {"y NN->VB if 4:x@-1", "blick zorp", "VB/NN NN"},
      {"y NN->VB if 5:x@+1", "blick zorp", "NN VB/NN"},
      {"y NN->VB if 1:STAART@-2", "blick zorp glarb", "VB/NN VB/NN NN"},
      {"y NN->VB if 2:ennd@2", "blick zorp glarb", "NN VB/NN VB/NN"},
      {"y NN->VB if 1:ENND@3", "blick zorp glarb florp", "NN VB/NN VB/NN VB/NN"},
      {"y NN->VB if 3:STAART@-3", "blick zorp glarb florp", "VB/NN VB/NN VB/NN NN"},
      // Alternatives within a group, every group must hold.
      {"y NN->VB if 2:a@-1 or 2:the@-1 and 4:x@-2", "a blick the zorp", "DT VB/NN DT NN"},
      {"y NN->VB if 2:a@-1 and 2:zorp@1 or 2:glarb@1", "a blick zorp a blick glarb a blick",
       "DT VB/NN NN DT VB/NN NN DT NN"},
      // Settled tokens: the target moves to the front only when listed.
      {"n NN/VB/VBP->VBP if 1:MD@-1", "will record", "MD VBP/NN/VB"},
      {"n NN/VB/VBP->JJ if 1:MD@-1", "will record", "MD NN/VB/VBP"},
      {"n NN->VB if 4:x@-1", "blick", "NN"},      // a rule of the other kind
      {"y NN/VB->VB if 4:x@-1", "blick", "NN"},   // another source list
      // Later tokens see the lists already changed.
      {"y NN->VB if 4:x@-1 or 1:VB@-1", "blick zorp glarb", "VB/NN VB/NN VB/NN"},
      {"y NN->VB if 4:x@-1\ny VB/NN->JJ if 2:blick@0", "blick", "JJ/VB/NN"},
      {"y VB/NN->JJ if 2:blick@0\ny NN->VB if 4:x@-1", "blick", "VB/NN"},
  };
  // Only contextual rules are parsed, so before the contextual step each made-up word holds its
  // plain form guess, "NN".
  for (const Case& c : cases)
    EXPECT_EQ(ListsBeforeChoice(RulesOf("", c.rule), words, c.text), c.lists)
        << c.rule << " on " << c.text;
}

// EtagFixPunctuation alone: punctuation tokens get their fixed lists, and words stay empty ("_")
// unless they are one-character symbols. An apostrophe after a word ending in "s" lists both
// readings, the closing quote first while a backquote is open and POS first otherwise. After any
// other word it is only a closing quote.
TEST(EtagTagger, PunctuationAndSymbols) {
  EtagWordList none;
  struct Case {
    const char* text;
    const char* lists;
  } cases[] = {
      {". ! ? , - : ;", ". . . , : : :"},
      {"\" ( [ { ) ] }", "\" ( ( ( ) ) )"},
      {":- ... -- `` '' ::; ?!?", ": : : `` '' : ."},
      {"` James ' .", "`` _ ''/POS ."},
      {"James ' .", "_ POS/'' ."},
      {"Jim ' .", "_ '' ."},
      {"` Jim ' James '", "`` _ '' _ POS/''"},  // the first apostrophe ends the quotation
      {"# $ % / < > @ \\ & * =",
       "SYM/# SYM/$ SYM/NN SYM/NN SYM/NN SYM/NN SYM/NN SYM/NN SYM/CC SYM/VBZ/CC SYM/VBZ"},
      {"## $$", "_ _"},  // only one-character words are symbols
  };
  for (const Case& c : cases) {
    EtagSentence s = EtagSentenceOf(c.text, none.Lexicon());
    EtagFixPunctuation(&s);
    EXPECT_EQ(Lists(s), c.lists) << c.text;
  }
  // Other punctuation is tagged as a word, and then as a symbol if it is one.
  TraceCapture trace;
  // These tokens are collected directly because EtagSentenceOf would make "%" a word. The kind
  // "yny" shows "%" settled as a symbol, while "~" and "+-" stay words still to be tagged, each
  // with a trace line.
  EtagSentence s;
  for (const char* p : {"~", "%", "+-"}) {
    EtagToken t;
    t.punct = p;
    EtagCollect(t, none.Lexicon(), EtagOptions{}, &s);
  }
  EtagFixPunctuation(&s);
  EXPECT_EQ(Lists(s), "_ SYM/NN _");
  EXPECT_EQ(s.kind, "yny");
  EXPECT_NE(trace.Text().find("\"~\" punctuation treated as a word by tagger\n"), std::string::npos);
  EXPECT_NE(trace.Text().find("\"+-\" punctuation treated as a word by tagger\n"),
            std::string::npos);
}

// EtagGuessList with the shipped tables, one word at a time. inside decides whether an initial
// capital makes a proper noun, e.g. "Glorpingly" gives "RB" as a first word and "NNP" inside.
// Forms with "'s" give tags joined by "|", such as "NN|POS", and the empty word falls back to
// "NN".
TEST(EtagTagger, GuessesByForm) {
  const EtagRules rules = EtagShippedRules();
  struct Case {
    const char* word;
    bool inside;
    const char* list;
  } cases[] = {
      {"blixology", false, "NN"},
      {"blographically", false, "RB"},  // the longest suffix, not "ly"
      {"blorfly", false, "RB/JJ/NN"},
      {"xoable", false, "JJ/NN"},
      {"xable", false, "NN"},  // "able" does not lie after the first vowel
      {"blorfing", false, "VBG/NN/JJ"},
      {"bing", false, "NN"},
      {"1st", false, "JJ/NN/RB"},
      {"22nd", false, "JJ/NN/RB"},
      {"1,200", false, "CD/NN"},
      {"-3.5", false, "CD/NN"},
      {"1990s", false, "CD/NN"},
      {"12x", false, "NN"},
      {"zxss", false, "NN"},
      {"zxus", false, "NN"},
      {"bzx's", false, "NN|POS/NN|VBZ"},
      {"bzxs", false, "NNS/VBZ"},
      {"blorf's", false, "NN|POS/NNS|POS/VBZ"},
      {"Glorpingly", false, "RB"},
      {"Glorpingly", true, "NNP"},
      {"Kandra", true, "NNP"},
      {"Kandra's", true, "NNP|POS/NNP|VBZ"},
      {"kandra", true, "NN"},
      {"", false, "NN"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EtagGuessList(rules, c.word, c.inside), c.list) << c.word << " " << c.inside;
}

// The shipped rules on short sentences, with a small word list.
TEST(EtagTagger, ShippedRulesInContext) {
  // The shipped tables with a word list that gives homographs such as "record", "wind" and "saw"
  // several tags. The expected tags are each token's first tag after the whole tagging, so these
  // cases test the contextual reordering as well as the guesses for made-up words.
  const EtagRules rules = EtagShippedRules();
  EtagWordList words{{{"the", "DT"},        {"a", "DT"},        {"they", "PRP"},
                      {"it", "PRP"},        {"he", "PRP"},      {"will", "MD/NN"},
                      {"record", "NN/VB/VBP"}, {"was", "VBD"},  {"broken", "VBN/JJ"},
                      {"wind", "VBP/VB/NN"}, {"blew", "VBD"}, {"clock", "NN"},   {"than", "IN"},
                      {"is", "VBZ"},        {"of", "IN"},       {"saw", "VBD/NN"},
                      {"ran", "VBD"},       {"end", "NN/VB/VBP"}}};
  struct Case {
    const char* text;
    const char* tags;
  } cases[] = {
      {"They will record it .", "PRP MD VB PRP ."},
      {"The record was broken .", "DT NN VBD VBN ."},
      {"The wind blew .", "DT NN VBD ."},
      {"Wind the clock .", "VBP DT NN ."},  // a verb reading
      {"It is blick than it .", "PRP VBZ RBR IN PRP ."},
      {"He saw Glorpingly .", "PRP VBD NNP ."},
      {"Glorpingly he saw .", "RB PRP VBD ."},
      {"the 1st blick", "DT JJ NN"},
      {"1,200 blicks", "CD NNS"},
      {"$ 5", "$ CD"},
      // Made-up words take their ending's tags.
      {"The blorfness of it .", "DT NN IN PRP ."},
      {"The glarbness .", "DT NN ."},
      {"They blorfize it .", "PRP VB PRP ."},
      {"He ran blorfly .", "PRP VBD RB ."},
      {"It was blorfed .", "PRP VBD VBN ."},
      {"The blorf's end .", "DT NN|POS NN ."},
      {"He saw Kandra .", "PRP VBD NNP ."},
      {"Kandra saw it .", "NNP VBD PRP ."},
  };
  for (const Case& c : cases) EXPECT_EQ(Tagged(rules, words, c.text), c.tags) << c.text;
}

// With check on, collecting compares the exception's tag with the lexicon's list and traces one
// ATTENTION line. The token without word or punctuation adds nothing, so five of the six are
// collected. In "yynnp" the exception and the garbage token are settled at once, and the rest wait
// for the later steps.
TEST(EtagTagger, ExceptionTagsAndGarbageAreSettled) {
  const EtagRules rules = EtagShippedRules();
  EtagWordList words{{{"they", "PRP"}, {"will", "MD"}, {"record", "NN/VB/VBP"}}};
  EtagLexicon lex = words.Lexicon();
  TraceCapture trace;
  EtagSentence s;
  EtagOptions check;
  check.check = true;
  const EtagToken tokens[] = {
      {"They", nullptr, nullptr, "_WORD_"},
      {"will", nullptr, nullptr, "_WORD_"},
      {"Record", nullptr, "NN/JJ", "_EXCEPT_"},
      {"@@@", nullptr, nullptr, "_GARBAGE_"},
      {nullptr, nullptr, nullptr, "_WORD_"},  // neither word nor punctuation
      {nullptr, ".", nullptr, nullptr},
  };
  int collected = 0;
  for (const EtagToken& t : tokens) collected += EtagCollect(t, lex, check, &s);
  EXPECT_EQ(collected, 5);
  EXPECT_EQ(s.kind, "yynnp");
  EXPECT_EQ(trace.Text(),
            "\tATTENTION      \t\"Record\" tagged with \"JJ\" (not in lexicon tag list "
            "\"NN/VB/VBP\")\n");
  // Default options here, so no further trace. The exception keeps the first tag of its own list,
  // NN, and the garbage token comes out as SYM.
  EtagTag(rules, lex, EtagOptions{}, &s);
  // The rule that makes a verb of a listed noun after a modal cannot touch it.
  EXPECT_EQ(EtagLists(s), "PRP MD NN SYM .");
}

// One lexical rule on one made-up word. The verbose trace has the rule firing with the list it
// built, then one choice line per token with the list it held before its first tag was kept.
TEST(EtagTagger, VerboseTracesRulesAndChoices) {
  EtagWordList words{{{"the", "DT"}}};
  EtagRules rules = RulesOf("blick 1 UH\n", "");
  EtagLexicon lex = words.Lexicon();
  EtagSentence s = EtagSentenceOf("the blick", lex);
  EtagOptions verbose;
  verbose.verbose = true;
  TraceCapture trace;
  EtagTag(rules, lex, verbose, &s);
  EXPECT_EQ(trace.Text(),
            "Lexical Rule: blick blick  1 --> UH/NN\n"
            "\"the\" multiple tag  DT\n"
            "\"blick\" multiple tag /UH/NN\n");
  EXPECT_EQ(EtagLists(s), "DT UH");
}

}  // namespace

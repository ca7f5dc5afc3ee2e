#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "kernel/trace_capture_test_util.h"
#include "modules/enlp/enlp_test_util.h"
#include "modules/enlp/enlp_labels.h"
#include "modules/enlp/enlp_parse.h"
#include "modules/enlp/enlp_state.h"

namespace {

// The sentence mark after each sentence of the module's tests.
std::string Mark() { return SycItemText(SycImmediate(SYC_SGM, SycMakeValue(1, SYC_SGM_PHR)), true, true); }

// Items of a text; the texts live as long as the store.
struct Items {
  std::deque<std::string> store;
  ParseItems items;
  explicit Items(std::string_view text) : items(EnlpItemsOf(text, &store)) {}
};

TEST(EnlpPreparse, RightBranchingWithTheFinalPeriodOutside) {
  const struct {
    const char* symbols;
    const char* items;
    const char* message;  // a report expected, or ""
  } cases[] = {
      {"DT NN VBD DT NN .", "( ( DT ( NN ( VBD ( DT NN ) ) ) ) . )", ""},
      {"NN .", "( NN . )", ""},
      {"DT NN VBZ", "( DT ( NN VBZ ) )", ""},
      {"NN", "( NN )", ""},  // a single word gets the sentence bracket
      {"( NN )", "NN", ""},  // a single group does not, and a group of one item gets none
      {"( CD CD )", "( CD CD )", ""},
      {"DT ( CD ) NN .", "( ( DT ( CD NN ) ) . )", ""},
      {"DT ( CD CD ) NN .", "( ( DT ( ( CD CD ) NN ) ) . )", ""},
      {"( DT NN . )", "( ( DT NN ) . )", ""},  // the period inside a group
      {"IN ( DT NN ) , NN VBD .", "( ( IN ( ( DT NN ) ( , ( NN VBD ) ) ) ) . )", ""},
      {"", "", ""},
      {"DT ) NN .", "( ( DT NN ) . )", "too many close brackets in pre-parse"},
      {"DT NN . )", "( ( DT NN ) . )", "too many close brackets in pre-parse"},
      {"( DT NN", "( DT NN )", "too many open brackets in pre-parse"},
      {"( ( DT NN VBZ", "( DT ( NN VBZ ) )", "too many open brackets in pre-parse"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbols);
    TraceCapture trace;
    Items symbols(c.symbols);
    EXPECT_EQ(EnlpItemsText(EnlpPreparse(symbols.items)), c.items);
    const std::string said = trace.Text();
    if (*c.message)
      EXPECT_NE(said.find(std::string(kPreparseSource) + " ("), std::string::npos) << said;
    EXPECT_EQ(said.find(c.message) != std::string::npos, true) << said;
    if (!*c.message) EXPECT_EQ(said, "");
  }
}

TEST(EnlpRebracket, EachOperationMovesBrackets) {
  const char* const right = "( ( DT ( NN ( VBD ( DT NN ) ) ) ) . )";
  const char* const subject = "( ( ( DT NN ) ( VBD ( DT NN ) ) ) . )";
  const struct {
    const char* items;
    const char* rule;
    const char* result;  // the items unchanged when they are the same
  } cases[] = {
      {right, "+ ) NN VBD", subject},
      {right, "- ( DT NN", subject},
      {right, "+ ( VBD DT", right},
      {right, "- ) DT NN", right},
      {subject, "- ) NN VBD", right},
      {subject, "+ ( DT NN", right},
      {subject, "- ( VBD DT", "( ( ( DT NN ) ( ( VBD DT ) NN ) ) . )"},
      {subject, "+ ) VBD DT", "( ( ( ( DT NN ) VBD ) ( DT NN ) ) . )"},
      {subject, "+ ) any VBD", subject},  // the phrase open there has nothing before it
      {"( DT ( NN VBZ ) )", "- ) NN VBZ", "( DT ( NN VBZ ) )"},       // no ")" between them
      {"( ( ) DT NN )", "- ( DT NN", "( ( ) DT NN )"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " on " + c.items);
    std::vector<RebracketRule> rules;
    std::string why;
    ASSERT_TRUE(EnlpReadRules(c.rule, &rules, &why)) << why;
    Items items(c.items);
    TraceCapture trace;
    EnlpRebracket(items.items, rules, true);
    EXPECT_EQ(EnlpItemsText(items.items), c.result);
    const bool changed = std::string(c.items) != c.result;
    EXPECT_EQ(trace.Text().find("[rebracket] Rule: 0 matches the pattern, between ") != std::string::npos, changed)
        << trace.Text();
  }
}

TEST(EnlpRebracket, RuleFileAndTrace) {
  std::vector<RebracketRule> rules;
  std::string why;
  EXPECT_FALSE(EnlpReadRules("+ ) NN\n", &rules, &why));
  EXPECT_EQ(why, "line 1: not a rule \"+|- (|) LEFT RIGHT\"");
  EXPECT_FALSE(EnlpReadRules("// nothing\n\n", &rules, &why));
  ASSERT_TRUE(EnlpReadRules("// two\n+ ( VBD DT\n\n- ( DT NN\n", &rules, &why)) << why;
  ASSERT_EQ(rules.size(), 2u);
  // The second rule (number 1) fires on the first pair; the positions are
  // those of the two tags before the change.
  Items items("( ( DT ( NN ( VBD ( DT NN ) ) ) ) . )");
  TraceCapture trace;
  EnlpRebracket(items.items, rules, true);
  EXPECT_EQ(trace.Text(), "[rebracket] Rule: 1 matches the pattern, between 2 and 4\n");
  // Unbalanced items: the search for a matching bracket says so and the
  // rule does nothing.
  Items broken("( DT ( NN VBZ");
  const std::string before = EnlpItemsText(broken.items);
  EnlpRebracketAt(broken.items, {'-', '(', "", ""}, 1, 3);
  EXPECT_EQ(EnlpItemsText(broken.items), before);
  EXPECT_NE(trace.Text().find("[matching_bracket] Something is seriously wrong\n"), std::string::npos);
}

// A small model: ties, "nil-" labels, contexts of bracketed children.
constexpr const char* kModel =
    "// test model\n"
    "DT NN (NP 0.9 nil-(NP 0.1\n"
    "VB (NP (VP 0.5 (S 0.5\n"          // a tie: (S comes later in the label set
    ", NN nil-(NP 0.8 (NP 0.2\n"
    "(NP .  (S 1\n"
    "nil-(NP . (FRAG 1\n";

TEST(EnlpLabels, BestLabelOfTheChildrenContexts) {
  LabelModel model;
  std::string why;
  ASSERT_TRUE(EnlpReadLabels(kModel, &model, &why)) << why;
  EXPECT_EQ(model.contexts(), 5);
  const struct {
    const char* items;
    const char* labelled;
  } cases[] = {
      {"( ( DT NN ) . )", "(S (NP DT NN ) . )"},
      {"( VB ( DT NN ) )", "(S VB (NP DT NN ) )"},
      {"( ( , NN ) . )", "(FRAG ( , NN ) . )"},  // a "nil-" label leaves "(", the parent still sees it
      {"( ( XX NN ) . )", "( ( XX NN ) . )"},    // no context; nor then for the parent
      {"( )", "( )"},
      {"( DT NN ) )", "(NP DT NN ) )"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.items);
    Items items(c.items);
    std::vector<LabelDist> dists;
    TraceCapture trace;
    EnlpLabel(items.items, model, &dists);
    EXPECT_EQ(EnlpItemsText(items.items), c.labelled);
    const bool unbalanced = std::string(c.items) == "( DT NN ) )";
    EXPECT_EQ(trace.Text().find(std::string(kLabelsSource) + " (") != std::string::npos &&
                  trace.Text().find("): FATAL - unbalanced parse generated\n") != std::string::npos,
              unbalanced)
        << trace.Text();
  }
}

TEST(EnlpLabels, ModelFileIsChecked) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"DT NN (NP 0.5\n", "line 1: the probabilities sum to 0.500000"},
      {"DT NN NP 1\n", "line 1: \"NP\" is not a label"},
      {"DT NN (NP x\n", "line 1: \"x\" is not a probability"},
      {"DT NN (NP 1\nDT NN (NP 1\n", "line 2: the context is given twice"},
      {"DT (NP 1\n", "line 1: not \"FIRST LAST LABEL P LABEL P ...\""},
      {"// only a comment\n", "no contexts"},
  };
  for (const auto& c : cases) {
    LabelModel model;
    std::string why;
    EXPECT_FALSE(EnlpReadLabels(c.text, &model, &why)) << c.text;
    EXPECT_EQ(why, c.why);
  }
}

class EnlpModule : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(EnlpLoadBuildData(&why)) << why;
  }
  void TearDown() override { EnlpFreeData(); }
};

TEST_F(EnlpModule, SentencesComeOutBracketedAndLabelled) {
  const struct {
    const char* tokens;
    const char* out;
  } cases[] = {
      {"to/TO go/VB", "(VP to/TO go/VB )"},
      {"the/DT old/JJ man/NN", "(NP the/DT (NP old/JJ man/NN ) )"},
      {"in/IN the/DT house/NN", "(PP in/IN (NP the/DT house/NN ) )"},
      {"the/DT dog/NN saw/VBD a/DT cat/NN ./.",
       "(S (S (NP the/DT dog/NN ) (VP saw/VBD (NP a/DT cat/NN ) ) ) ./. )"},
      {"xx/XX yy/YY", "( xx/XX yy/YY )"},  // no context for these tags
      // The tokenizer's group of two words is one phrase; its bracket tokens
      // give way to the parser's.
      {"in/IN ( nineteen/CD ninety/CD ) ./.", "(S (PP in/IN (QP nineteen/CD ninety/CD ) ) ./. )"},
      {"( one/CD ) ./.", "(S one/CD ./. )"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tokens);
    EnlpHarness h;
    ASSERT_TRUE(h.ok());
    h.Tokens(c.tokens);
    h.Sentence();
    EXPECT_EQ(h.RunText(), c.out + (" " + Mark()));
  }
}

TEST_F(EnlpModule, OtherItemsAndUntaggedTokensKeepTheirPlace) {
  EnlpHarness h;
  h.Token("the", "DT");
  h.Item(SYC_SIL, 5);
  h.Token("cat", "NN");
  h.Token("uh", nullptr);  // no tag: no symbol
  h.Token(nullptr, "-LRB-", "(NP");  // a bracket the tokenizer does not write: kept as it is
  h.Token(nullptr, ".", nullptr, ".");
  h.Sentence();
  const std::string sil = SycItemText(SycImmediate(SYC_SIL, 5), true, true);
  EXPECT_EQ(h.RunText(), "(S (NP (NP the/DT " + sil + " cat/NN ) uh /-LRB-|(NP ) ./. ) " + Mark());
}

TEST_F(EnlpModule, BracketAndHyphenTagsAreRenamed) {
  // The tags "(" and ")" are the bracket tags of the rules and the model: a
  // parenthesis becomes a PRN phrase.
  EnlpHarness h;
  h.Tokens("the/DT dog/NN");
  h.Token(nullptr, "(", nullptr, "(");
  h.Tokens("big/JJ");
  h.Token(nullptr, ")", nullptr, ")");
  h.Tokens("ran/VBD ./.");
  h.Sentence();
  EXPECT_NE(h.RunText().find("(PRN (/("), std::string::npos);
  // A ":" between the parts of a hyphenated word is the hyphen tag: the
  // rules for hyphens apply to it, not to a dash.
  std::string parses[2];
  for (const char* comment : {"_HYPHEN_", "_PUNCT_"}) {
    EnlpHarness each;
    each.Tokens("a/DT well/RB");
    each.Token(nullptr, ":", nullptr, "-", comment);
    each.Tokens("known/VBN man/NN");
    each.Sentence();
    parses[comment[1] == 'P'] = each.RunText();
  }
  EXPECT_EQ(parses[0], "(NP a/DT (ADVP well/RB ( ( -/: known/VBN ) man/NN ) ) ) " + Mark());
  EXPECT_EQ(parses[1], "(NP (NP a/DT well/RB ) ( -/: (VP known/VBN man/NN ) ) ) " + Mark());
}

TEST_F(EnlpModule, TooLongASentenceIsPassedUnparsed) {
  // The stock is processed at 500 cells: 500 words make 1498 parse items,
  // still parsed. With the stock held longer, 600 words make 1798 and pass
  // unparsed.
  const struct {
    int words, stock_limit;
    bool parsed;
  } cases[] = {{500, 500, true}, {600, 600, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    TraceCapture trace;
    EnlpHarness h;
    h.state()->stock.sizes.stock_limit = c.stock_limit;
    for (int i = 0; i < c.words; ++i) h.Token("w", "NN");
    const std::vector<std::string> out = h.Run();
    const std::string message = "KESTRANE3\\PARSER\\SYC_NLP (";
    const std::string count = "): too many items (" + std::to_string(3 * c.words - 2) + " >= NLP_CELLS)\n";
    EXPECT_EQ(trace.Text().find(message) != std::string::npos && trace.Text().find(count) != std::string::npos,
              !c.parsed)
        << trace.Text();
    int brackets = 0, tokens = 0;
    for (const std::string& w : out) {
      brackets += w == ")";
      tokens += w == "w/NN";
    }
    EXPECT_EQ(tokens, c.words);
    EXPECT_EQ(brackets, c.parsed ? c.words - 1 : 0);
  }
}

TEST_F(EnlpModule, UnbalancedGroupsAreReportedAndTheStreamGoesOn) {
  TraceCapture trace;
  EnlpHarness h;
  h.Tokens("the/DT ) cat/NN ./.");
  h.Sentence();
  h.Tokens("( a/DT dog/NN");
  h.Sentence();
  const std::string out = h.RunText();
  EXPECT_NE(trace.Text().find("too many close brackets in pre-parse"), std::string::npos);
  EXPECT_NE(trace.Text().find("too many open brackets in pre-parse"), std::string::npos);
  EXPECT_NE(out.find("(S (NP the/DT cat/NN ) ./. )"), std::string::npos) << out;
  EXPECT_NE(out.find("(NP a/DT dog/NN )"), std::string::npos) << out;
}

TEST_F(EnlpModule, VerboseTraceAndInterrupt) {
  {
    TraceCapture trace;
    EnlpHarness h({"/v"});
    h.Tokens("the/DT dog/NN saw/VBD a/DT cat/NN ./.");
    h.Sentence();
    h.Run();
    EXPECT_NE(trace.Text().find("[rebracket] Rule: 0 matches the pattern, between 4 and 6\n"), std::string::npos)
        << trace.Text();
  }
  // An interrupt drops the sentence being parsed; the next one is whole.
  EnlpHarness h;
  h.Tokens("the/DT dog/NN");
  h.Sentence();
  h.task()->steps = 0;
  h.task()->mode = 1;
  h.task()->step_quota = 3;  // the two words, the sentence mark: a stage
  SycModule m = EnlpModuleEntry();
  m.go(h.task());
  EXPECT_EQ(h.state()->stage, 2);
  h.task()->step_quota = -1;
  EXPECT_EQ(m.interrupt(h.task(), SYC_INT_CLEAR, nullptr), 1);
  EXPECT_EQ(h.state()->stage, 0);
  EXPECT_EQ(h.state()->stock.count, 0);
  h.Tokens("to/TO go/VB");
  h.Sentence();
  const std::string out = h.RunText();
  EXPECT_EQ(out.find("dog"), std::string::npos) << out;
  EXPECT_NE(out.find("(VP to/TO go/VB )"), std::string::npos) << out;
}

}  // namespace

namespace {

TEST(EnlpLoad, DataAreLoadedForAChannelThatUsesTheModule) {
  const SycModule m = EnlpModuleEntry();
  int marks[MAX_SYC_VOX] = {};
  TraceCapture trace;
  EXPECT_EQ(m.load(marks, 0, nullptr, nullptr), 1);  // not used: nothing to load
  EXPECT_EQ(EnlpCurrentData(), nullptr);
  EXPECT_EQ(trace.Text(), "");
  // Used, in a directory without the data files: the start fails and says why.
  marks[0] = 1;
  EXPECT_EQ(m.load(marks, 0, nullptr, nullptr), 0);
  EXPECT_NE(trace.Text().find("): cannot find \"enlp_rules.txt\" (parser rules)\n"), std::string::npos) << trace.Text();
}

}  // namespace

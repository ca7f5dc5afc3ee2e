/*
 * Unit tests of the rule compiler and of the readers of a compiled set. The fixture writes a rule
 * text to a file, compiles it into block_ and routes syntax errors into a memory stream. Set()
 * then reads the start of the block as a RuleSet. Tests walk offsets with RuleRef and RuleText,
 * match nodes against arrays of phone numbers, and compare error numbers with the printed
 * messages. One test patches copies of a block and installs them as loaded static data to exercise
 * RuleSetOf.
 */
#include "appl/rules.h"

#include <cstring>

#include "appl/appl_test_util.h"

namespace {

// A dictionary of 30 phones: silence, five vowels, consonants.
DicoPhones TestPhones(int count = 30) {
  static const char* const kSymbols[] = {"_", "a",  "e",  "i",  "o", "u", "p", "t", "k", "b",
                                         "d", "g",  "m",  "n",  "l", "r", "s", "z", "f", "v",
                                         "ch", "sh", "j", "w",  "y", "h", "x", "th", "dh", "ng"};
  DicoPhones p{};
  p.count = count;
  for (int i = 0; i < count; ++i) {
    // Phones from 30 up are named after their index: 30 gives "Be" (30/26 = 1, 30%26 = 4), and 52
    // gives "Ca", the name the 128-phone case uses.
    char s0 = 'A' + static_cast<char>(i / 26), s1 = 'a' + static_cast<char>(i % 26);
    const char* s = i < 30 ? kSymbols[i] : nullptr;
    p.symbol[i][0] = s ? s[0] : s0;
    p.symbol[i][1] = s ? (s[1] ? s[1] : ' ') : s1;
    // Index 0 is silence, 1 to 5 are vowels and the rest are consonants, matching the names above.
    p.type[i] = i == 0 ? DICO_SILENCE : i <= 5 ? DICO_VOWEL : DICO_CONSONANT;
  }
  return p;
}

class RulesTest : public ApplTest {
 protected:
  void SetUp() override {
    ApplTest::SetUp();
    // Compiler messages go to err_ so Errors() can return them. TearDown hands null back.
    RuleSetErrorStream(err_.stream());
  }
  void TearDown() override {
    RuleSetErrorStream(nullptr);
    ApplTest::TearDown();
  }
  // Compiles a rule text; returns CompileRules' result.
  int Compile(const std::string& text, const DicoPhones& phones = TestPhones()) {
    FILE* f = std::fopen(Write("t.rgl", text).c_str(), "r");
    int r = CompileRules(&phones, f, &block_);
    std::fclose(f);
    return r;
  }
  const RuleSet* Set() const { return reinterpret_cast<const RuleSet*>(block_.data()); }
  const Rule* FirstRule(bool unites = false) const {
    return RuleRef<Rule>(Set(), unites ? Set()->unit_rules : Set()->phoneme_rules);
  }
  const RuleNode* Node(RuleOff o) const { return RuleRef<RuleNode>(Set(), o); }
  std::string Errors() { return err_.Text(); }
  // Repeats the matcher's lookup: FindGroup gives a position counted from the most recent group,
  // and that many next links are followed from the head.
  std::vector<int> Members(const char* name) {
    int pos = FindGroup(name, Set());
    const RuleGroup* g = RuleRef<RuleGroup>(Set(), Set()->groups);
    for (int i = 0; i < pos && g; ++i) g = RuleRef<RuleGroup>(Set(), g->next);
    const int16_t* m = RuleGroupMembers(Set(), g);
    return m ? std::vector<int>(m, m + g->count) : std::vector<int>{};
  }
  MemoryStream err_;
  std::vector<uint8_t> block_;
};

// Even a file with no sections defines TOUT, the group of every dictionary phone. So group_count
// is 1 and TOUT has all 30 members.
TEST_F(RulesTest, CommentsOnlyGiveAnEmptySet) {
  ASSERT_EQ(Compile("// nothing\n\n   // at all\n"), 0);
  EXPECT_EQ(Set()->group_count, 1);
  EXPECT_EQ(FindGroup("TOUT", Set()), 0);
  EXPECT_EQ(Members("TOUT").size(), 30u);
  EXPECT_EQ(Set()->phoneme_rules, 0u);
  EXPECT_EQ(Set()->unit_rules, 0u);
  ASSERT_EQ(Compile(""), 0);
}

// A set from a damaged image is refused when its group list loops or does
// not end after its group count: the matcher walks that list as far as a
// node's group position.
TEST_F(RulesTest, DamagedGroupListsAreRefused) {
  ASSERT_EQ(Compile("GROUPES\nVOY { a e i o u }\n"), 0);
  ASSERT_EQ(Set()->group_count, 2);
  // Groups are put at the head of the list, so the head is VOY and its next is TOUT.
  const RuleOff last = RuleRef<RuleGroup>(Set(), Set()->groups)->next;  // TOUT, defined first
  ASSERT_NE(last, 0u);
  // Byte offsets of group_count and of TOUT's next field, the two 32-bit words the cases
  // overwrite.
  auto at = [&](const void* p) { return static_cast<size_t>(static_cast<const uint8_t*>(p) - block_.data()); };
  const size_t count_at = at(&Set()->group_count);
  const size_t next_at = at(&RuleRef<RuleGroup>(Set(), last)->next);
  const struct {
    const char* what;
    size_t at;
    int32_t value;
    bool sound;
  } cases[] = {
      {"as built", count_at, 2, true},
      {"a list that loops", next_at, static_cast<int32_t>(Set()->groups), false},
      {"a count past the list", count_at, 3, false},
      {"a count short of the list", count_at, 1, false},
      {"a negative count", count_at, -1, false},
  };
  // Each case patches one word of a copy of the block and installs it in SYC_AREA_EXEC as a loaded
  // record. A looping list still has a group where the walk of group_count steps expects the end.
  // A count of 3 runs off the list. A count of 1 stops at TOUT, which is not the end.
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = block_;
    std::memcpy(bad.data() + c.at, &c.value, sizeof c.value);
    SycStadFile rec{};
    rec.state = SYC_STAD_LOADED;
    rec.data = SycStaticDataMalloc(SYC_AREA_EXEC, bad.size());
    ASSERT_NE(rec.data, 0u);
    std::memcpy(SycStaticPtr<uint8_t>(SYC_AREA_EXEC, rec.data), bad.data(), bad.size());
    EXPECT_EQ(RuleSetOf(&rec) != nullptr, c.sound) << c.what;
  }
}

// Commas between members are optional and a repeated GROUPES keyword is accepted. A group name
// expands to its members and SAUF removes members. Members are stored ascending without
// duplicates, so MIX { p VOY a } gives 1..6 even though a appears twice.
TEST_F(RulesTest, GroupsWithExclusions) {
  ASSERT_EQ(Compile("GROUPES\nVOY { a, e i o u }\nGROUPES CONS { TOUT SAUF VOY SAUF _ }\n"
                    "MIX { p VOY a }\n"),
            0);
  // TOUT minus the vowels 1..5 minus silence 0 leaves 6..29.
  std::vector<int> cons;
  for (int i = 6; i < 30; ++i) cons.push_back(i);
  EXPECT_EQ(Members("CONS"), cons);
  EXPECT_EQ(Members("MIX"), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(FindGroup("MIX", Set()), 0);  // the most recent first
  // Positions count from the most recent group: MIX 0, CONS 1, VOY 2, TOUT 3.
  EXPECT_EQ(FindGroup("TOUT", Set()), 3);
  EXPECT_EQ(FindGroup("NONE", Set()), -1);
}

// Each text stops at its first error, whose number is checked. Errors() accumulates over compiles,
// so only the text added by this compile is searched.
TEST_F(RulesTest, SyntaxErrors) {
  const struct {
    const char* text;
    int error;
  } cases[] = {
      {"a := e\n", 4},
      {"PHONEMES\nGROUPES X { a }\n", 4},  // sections in their order only
      {"GROUPES\n5 { a }\n", 5},
      {"GROUPES\nV a e\n", 6},
      {"GROUPES\nV { a e\n", 7},
      {"GROUPES\nV { a PHONEMES }\n", 18},
      {"GROUPES\nV { a SAUF 5 }\n", 22},
      {"GROUPES\nV { a }\nV { e }\n", 26},
      {"GROUPES\nV { a }\na { e }\n", 26},
      {"GROUPES\nV { a qq }\n", 27},
      {"GROUPES\nV { a e SAUF qq }\n", 27},
      {"GROUPES\nV { a SAUF a }\n", 28},
      {"PHONEMES\n> a := e\n", 8},
      {"PHONEMES\n< a := e\n", 9},
      {"PHONEMES\n:= e\n", 10},
      {"PHONEMES\na +\n:= e\n", 10},
      {"PHONEMES\na < e > i\n", 11},
      {"PHONEMES\na := 5\n", 12},
      {"PHONEMES\na := qq\n", 27},
      {"PHONEMES\na := e(5)\n", 23},
      {"PHONEMES\na := e([5 5])\n", 16},
      {"PHONEMES\na := e([5,5 5\n", 24},
      {"PHONEMES\na := e([+ x,5])\n", 14},
      {"PHONEMES\na := e([<,5])\n", 17},
      {"PHONEMES\na $1 := $1([_,_])\n", 33},
      {"PHONEMES\n< > a := e\n", 30},
      {"UNITES\na + e := 5\n", 12},
      {"GROUPES\nV { a }\n[\n", 5},
      {"EXTERNE_PHONEMES AX\n!\n", 4},
  };
  for (const auto& c : cases) {
    std::string before = Errors();
    EXPECT_EQ(Compile(c.text), -1) << c.text;
    EXPECT_EQ(RuleLastError(), c.error) << c.text;
    std::string said = Errors().substr(before.size());
    // The printed form the header gives: newline, ERR, number, the error's text, then " ! ".
    std::string expected = "\nERR" + std::to_string(c.error) + " " + RuleErrorText(c.error) + " ! \n";
    EXPECT_NE(said.find(expected), std::string::npos) << c.text << said;
  }
  EXPECT_STREQ(RuleErrorText(99), "non identifiee");
}

// The analyser names the logical line (2, after PHONEMES) and the bad token. It then reports ERR30
// for the object and ERR10 for the rule. RuleLastError keeps the later one.
TEST_F(RulesTest, MalformedObjectGivesThirtyThenTen) {
  EXPECT_EQ(Compile("PHONEMES\na + 5 := e\n"), -1);
  std::string said = Errors();
  EXPECT_NE(said.find("PSOLAV1\\APP\\ANALYSER (2): unrecognised token '5'\n"), std::string::npos);
  size_t e30 = said.find("ERR30"), e10 = said.find("ERR10");
  ASSERT_NE(e30, std::string::npos);
  ASSERT_NE(e10, std::string::npos);
  EXPECT_LT(e30, e10);
  EXPECT_EQ(RuleLastError(), 10);
}

// "a + e || i" parses as a + (e || i): a SEQ whose left is a phone and whose right is an ALT. On
// "a i" from 0, a matches and then the ALT falls back to i, length 2. The parenthesised rule is an
// ALT of (a+e) and i. From 0, a+e fails on i and i fails on a, giving -1. From 1, i matches with
// length 1.
TEST_F(RulesTest, OperatorsAreRightAssociative) {
  ASSERT_EQ(Compile("PHONEMES\na + e || i := o;\n(a + e) || i := u\n"), 0);
  const Rule* r = FirstRule();
  ASSERT_NE(r, nullptr);
  const RuleNode* root = Node(r->object);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->kind, RULE_SEQ);
  EXPECT_EQ(Node(root->left)->kind, RULE_PHONE);
  EXPECT_EQ(Node(root->right)->kind, RULE_ALT);
  const int16_t ai[] = {1, 3};  // a i
  EXPECT_EQ(RuleMatchNode(Set(), r->object, ai, 2, 0, false), 2);
  const Rule* r2 = RuleRef<Rule>(Set(), r->next);
  ASSERT_NE(r2, nullptr);
  EXPECT_EQ(Node(r2->object)->kind, RULE_ALT);
  EXPECT_EQ(RuleMatchNode(Set(), r2->object, ai, 2, 0, false), -1);
  EXPECT_EQ(RuleMatchNode(Set(), r2->object, ai, 2, 1, false), 1);
  // With two rules, the last-rule field points at the second one.
  EXPECT_EQ(Set()->current_phoneme_rule, r->next);
}

// The left context p + V, read backwards so it ends at position 1, covers "p a" (length 2). The
// object t $1 + k $2 covers "t k" from 2, and the right context V covers "e" at 4. Variable names
// are kept without "$". A prosody record of two entries leaves the position factor '_'
// (unchanged). A percentage before a bracket, as in 50%[...], becomes a relative '=' position
// factor.
TEST_F(RulesTest, ContextsVariablesAndGeneratedList) {
  ASSERT_EQ(Compile("GROUPES V { a e i o u }\nPHONEMES\n"
                    "< p + V > t $1 + k $2 < V > := $2 + _ + s([*110%, -10] 50%[120, /2]);\n"),
            0);
  const Rule* r = FirstRule();
  ASSERT_NE(r, nullptr);
  const int16_t seq[] = {6, 1, 7, 8, 2};  // p a t k e
  EXPECT_EQ(RuleMatchNode(Set(), r->left, seq, 5, 1, true), 2);  // p a, read backwards
  EXPECT_EQ(RuleMatchNode(Set(), r->object, seq, 5, 2, false), 2);
  EXPECT_EQ(RuleMatchNode(Set(), r->right, seq, 5, 4, false), 1);
  EXPECT_STREQ(RuleText(Set(), Node(Node(r->object)->left)->var), "1");
  const GenElement* g = RuleRef<GenElement>(Set(), r->gen);
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(RuleText(Set(), g->var), "2");
  g = RuleRef<GenElement>(Set(), g->next);
  EXPECT_STREQ(RuleText(Set(), g->name), "_");
  g = RuleRef<GenElement>(Set(), g->next);
  EXPECT_STREQ(RuleText(Set(), g->name), "s");
  const ProsoRecord* p = RuleRef<ProsoRecord>(Set(), g->proso);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->f[0].op, '_');
  EXPECT_EQ(p->f[1].op, '*');
  EXPECT_EQ(p->f[1].percent, 1);
  EXPECT_EQ(p->f[2].op, '-');
  EXPECT_EQ(p->f[2].value, 10.0f);
  p = RuleRef<ProsoRecord>(Set(), p->next);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->f[0].op, '=');
  EXPECT_EQ(p->f[0].percent, 1);
  EXPECT_EQ(p->f[1].value, 120.0f);
  EXPECT_EQ(p->f[2].op, '/');
  EXPECT_EQ(p->f[2].value, 2.0f);
  const RuleVar* v = RuleRef<RuleVar>(Set(), r->vars);
  ASSERT_NE(v, nullptr);
  EXPECT_NE(RuleRef<RuleVar>(Set(), v->next), nullptr);
}

// Worked cases: +10% on 200 is 200 + 200*10/100 = 220. /3 truncates to 66. Dividing by 0, with or
// without %, leaves 200. *1000 gives 200000, clamped to 32767. =50% gives 100. +2.9 is truncated
// to +2, giving 12.
TEST_F(RulesTest, FactorArithmetic) {
  const struct {
    char op;
    float value;
    bool percent;
    int16_t v, expected;
  } cases[] = {
      {'+', 10, true, 200, 220},  {'-', 10, false, 200, 190}, {'=', 120, false, 200, 120},
      {'-', 10, true, 200, 180},  {'*', 2, false, 200, 400},  {'/', 3, false, 200, 66},
      {'/', 0, false, 200, 200},  {'/', 0, true, 200, 200},   {'_', 5, false, 200, 200},
      {'*', 1000, false, 200, 32767}, {'=', 50, true, 200, 100}, {'+', 2.9f, false, 10, 12},
  };
  for (const auto& c : cases) {
    ProsoFactor f{c.op, static_cast<uint8_t>(c.percent), {0, 0}, c.value, 0};
    EXPECT_EQ(RuleApplyFactor(f, c.v, 0), c.expected) << c.op << c.value << (c.percent ? "%" : "");
  }
  // A nonzero var (here just the number 4) makes the factor use the bound value 150 instead of
  // value.
  ProsoFactor bound{'=', 0, {0, 0}, 0.0f, 4};
  EXPECT_EQ(RuleApplyFactor(bound, 200, 150), 150);
}

// The first text is refused with 27 because $1 in the generated list names no variable bound on
// the left. The second also shows that a final rule needs neither ";" nor a newline.
TEST_F(RulesTest, UnitRules) {
  ASSERT_EQ(Compile("GROUPES V { a e }\nUNITES\n< p a + t > V + t := a + d;\n"
                    "a + e := a i + $1\n"),
            -1);  // $1 is not bound in that rule
  EXPECT_EQ(RuleLastError(), 27);
  ASSERT_EQ(Compile("GROUPES V { a e }\nUNITES\n< p a + t > V $1 + t := $1 + d;\na + e := a i + e"),
            0);
  const Rule* r = FirstRule(true);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Node(Node(r->object)->left)->kind, RULE_GROUP);
  ASSERT_NE(Node(r->left), nullptr);  // "p a" is a unit name: compiled, never matched
  const Rule* r2 = RuleRef<Rule>(Set(), r->next);
  ASSERT_NE(r2, nullptr);
  const GenElement* g = RuleRef<GenElement>(Set(), r2->gen);
  // A two-word unit name is stored with each word followed by a blank ("a i "), while the one-word
  // name "e" is stored as is.
  EXPECT_STREQ(RuleText(Set(), g->name), "a i ");
  EXPECT_STREQ(RuleText(Set(), RuleRef<GenElement>(Set(), g->next)->name), "e");
}

TEST_F(RulesTest, ExternalPhonemes) {
  // External phonemes may follow the keyword and continue on later lines, separated by commas or
  // newlines. They are numbered from the dictionary's count: AX 30, EY 31, R 32. W = { AX EY a }
  // becomes {1, 30, 31}.
  ASSERT_EQ(Compile("EXTERNE_PHONEMES AX, EY\nR\nGROUPES W { AX EY a }\nPHONEMES\nAX := a\n"), 0);
  const DicoPhones* p = RuleRef<DicoPhones>(Set(), Set()->phones);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->count, 30);  // the dictionary's count is unchanged
  EXPECT_EQ(FindRulePhone("AX", p), 30);
  EXPECT_EQ(FindRulePhone("R", p), 32);
  EXPECT_EQ(FindRulePhone("EYE", p), -1);
  EXPECT_EQ(Members("W"), (std::vector<int>{1, 30, 31}));
  EXPECT_EQ(Set()->external_count, 3);

  // 127 dictionary phones plus AX make 128 and are refused with the trace message quoted. 128
  // phones with no external section still compile, with "Ca" and "Cb" as dictionary phones 52 and
  // 53.
  EXPECT_EQ(Compile("EXTERNE_PHONEMES AX\n", TestPhones(127)), -1);
  EXPECT_NE(Trace().find("Trop de phonemes : 128 (max MAX_NBPHON=128)\n"), std::string::npos);
  EXPECT_EQ(Compile("PHONEMES\nCa := Cb\n", TestPhones(128)), 0);
  // A full dictionary leaves no room: said before any name is read.
  std::string before = Trace();
  EXPECT_EQ(Compile("EXTERNE_PHONEMES\n", TestPhones(128)), -1);
  EXPECT_NE(Trace().find("Trop de phonemes : 128 (max MAX_NBPHON=128)\n", before.size()),
            std::string::npos);
}

// A phone named "1" clashes with the variable $1, which gives error 26, the same error as a
// duplicate group name. $2 has no such phone and compiles.
TEST_F(RulesTest, VariableNamedLikeAPhoneIsError26) {
  DicoPhones phones = TestPhones();
  phones.symbol[26][0] = '1';  // "x" becomes "1"
  phones.symbol[26][1] = ' ';
  EXPECT_EQ(Compile("PHONEMES\na $1 := e\n", phones), -1);
  EXPECT_EQ(RuleLastError(), 26);
  EXPECT_EQ(Compile("PHONEMES\na $2 := e\n", phones), 0);
}

TEST_F(RulesTest, LineReaderAndEndToken) {
  // A line of more than RULE_LINE bytes makes CompileRules return -1 through the line reader,
  // without a syntax error number.
  EXPECT_EQ(Compile("PHONEMES\na := e // " + std::string(200, 'x') + "\n"), -1);
  EXPECT_EQ(RuleLastError(), 0);  // refused by the line reader, which said so
  // The word EOF ends reading: the rule before it is kept and the line after it is never
  // tokenised.
  ASSERT_EQ(Compile("PHONEMES\na := e EOF\n!!! not read\n"), 0);
  EXPECT_NE(FirstRule(), nullptr);
}

}  // namespace

namespace {

// The fuzzer's seed file must compile with the test dictionary. The counts expected here are four
// phoneme rules, at least one unit rule, three external phonemes and four groups including TOUT.
TEST_F(RulesTest, FileWithEveryConstructCompiles) {
  std::string path = std::string(TALIVO_SOURCE_DIR) + "/src/appl/fuzz/rules_fuzz/full.rgl";
  FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  DicoPhones phones = TestPhones();
  int r = CompileRules(&phones, f, &block_);
  std::fclose(f);
  ASSERT_EQ(r, 0) << Errors();
  int rules = 0;
  for (const Rule* x = FirstRule(); x; x = RuleRef<Rule>(Set(), x->next)) ++rules;
  EXPECT_EQ(rules, 4);
  EXPECT_NE(FirstRule(true), nullptr);
  EXPECT_EQ(Set()->external_count, 3);
  EXPECT_EQ(Set()->group_count, 4);
}

}  // namespace

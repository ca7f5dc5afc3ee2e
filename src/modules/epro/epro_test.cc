/*
 * Exercises the prosody module end to end: building word and syllable structure from compact
 * fixture sentences, phrasing heads and breaks, accents, tones and pauses, the /V trace, the
 * module's stream handling (item order, voices, paragraph marks, interrupts, forced processing,
 * load failure) and the decision-tree reader, checker and walker. A global environment loads the
 * static data and every tree once, before any test runs. Each test builds a fresh Harness and then
 * either stocks a sentence and runs stages 1 to N, or sends tokens and items and runs the whole
 * task. It then compares text dumps of the structure, the output lines or the captured trace
 * against expected strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/static_data.h"
#include "kernel/trace.h"
#include "kernel/trace_capture_test_util.h"
#include "modules/epro/epro_classes.h"
#include "modules/epro/epro_f0tree.h"
#include "modules/epro/epro_test_util.h"
#include "modules/epro/epro_recent.h"
#include "modules/epro/epro_tree.h"

namespace {

using epro_test::Harness;
using Lines = std::vector<std::string>;

// The trees under data/, loaded once for the whole program.
class Trees : public testing::Environment {
 public:
  // The hand-written trees are read from the source data directory and the F0 tree from the build
  // directory's data. The two unused directory slots are empty strings. If any load fails, the
  // assertion stops the environment's setup.
  void SetUp() override {
    // Starts from empty static data so the trees loaded below are the only ones present.
    SycStaticDataReset();
    ASSERT_TRUE(SycStaticDataStart(nullptr, nullptr, 0, 0));
    const char* const dirs[3] = {TALIVO_SOURCE_DIR "/data", "", ""};
    ASSERT_TRUE(EproTreesLoad(dirs));
    const char* const built[3] = {TALIVO_BINARY_DIR "/data", "", ""};
    ASSERT_TRUE(EproF0TreeLoad(built));
  }
  // Runs once after every test has finished and clears the static data that SetUp loaded.
  void TearDown() override { SycStaticDataReset(); }
};
// gtest takes ownership of the environment and calls SetUp before the first test.
const testing::Environment* const kTrees = testing::AddGlobalTestEnvironment(new Trees);

// The expected line for a segment item, built with the same formatter the Harness uses for output,
// so comparisons never depend on the formatting itself.
std::string Sgm(int kind, int number = 1) {
  return SycItemText(SycImmediate(SYC_SGM, SycMakeValue(number, kind)), true, true);
}
// The expected line for a silence item of the given value, formatted like the Harness output.
std::string Sil(int value) { return SycItemText(SycImmediate(SYC_SIL, static_cast<uint32_t>(value)), true, true); }
// The pause phone of 20 ms that frames the silence of a long pause.
const std::string kPause = "SYC_PHO          #  [  0,0]  20 [  0,0]";
// The output without the phones of words (pauses kept).
Lines Unspoken(const Lines& out) {
  // rfind(prefix, 0) == 0 is a prefix test. A line is dropped only when it starts with "SYC_PHO"
  // and is not the pause phone, so items and pauses keep their order.
  Lines keep;
  for (const std::string& l : out)
    if (l.rfind("SYC_PHO", 0) != 0 || l.rfind("SYC_PHO          # ", 0) == 0) keep.push_back(l);
  return keep;
}

// Each case stocks one NN word with the given transcription and runs stage 1 only. The result is
// compared as "stress[label+position ...]" per syllable. For "k_a_t" the single syllable has onset
// k at 1, nucleus a at 2 and coda t at 3, and it takes stress 3.
TEST(EproStructure, SyllablesFromTranscriptions) {
  const struct {
    const char* xsc;
    const char* syllables;
  } cases[] = {
      {"k_a_t", "3[k1 a2 t3]"},                                      // no mark: the last full vowel
      {"dh_@", "0[dh1 @2]"},                                         // no full vowel: no stress
      {"b_@_._n_~_aa_._n_~_@", "0[b1 @2]2[n1 aa2]3[n1 @2]"},         // the last "~" becomes primary
      {"b_-_i_._t_-_@", "1[b1 i2]3[t1 @2]"},                         // else the last "-"
      {"b_*_o_._t_l=", "3[b1 o2]0[t1 l=2]"},                         // syllabic l
      {"b_l=", "0[b1 l=2]"},                                         // no full vowel: no stress
      {"b_*_e_l", "3[b1 e2 l3]"},                                    // a full vowel beats l
      {"s_@_n", "0[s1 @2 n3]"},                                      // @ beats n
      {"p_s_t", "0[p1 s1 t1]"},                                      // no nucleus at all
      {"r_*_ii_+_._d_i_ng", "3[r1 ii2]+0[d1 i2 ng3]"},               // a morpheme boundary in a run
      {"t_w_*_e_n_._t_ii_|_w_*_uh_n", "3[t1 w1 e2 n3]0[t1 ii2] | 3[w1 uh2 n3]"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.xsc);
    // A fresh harness per case, so neither the stock nor the recent-word stack carries over from
    // the previous case.
    Harness h;
    h.Stock(std::string("(S w-x/NN/") + k.xsc + " )");
    h.Stages(1);
    EXPECT_EQ(h.Syllables(), k.syllables);
  }
}

// The dump is "text:class:stack_pos". A stack position of -1 marks a word that was not looked up
// in the recent-word stack. Repeated nouns count up (dog 0, 1, then 2 after "cat"). A non-empty
// message must appear in the captured trace, and an empty one requires a silent trace.
TEST(EproStructure, WordsClassesAndRecentWords) {
  const struct {
    const char* sentence;
    const char* words;
    const char* message;  // part of the trace, or "" for none
  } cases[] = {
      {"(S It/PRP is/VBZ ./. )", "It:20:-1 is:26:-1 <.>", ""},
      {"(S He/PRP does/VBZ HAD/VBD )", "He:20:-1 does:25:0 HAD:26:-1", ""},
      {"(S twenty-one/CD/t_w_*_e_n_._t_ii_|_w_*_uh_n dogs/NNS )", "twenty:11:-1 <-> one:11:-1 dogs:17:0", ""},
      {"(S dog/NN dog/NN cat/NN dog/NN red/JJ cat/NN )", "dog:17:0 dog:17:1 cat:17:0 dog:17:2 red:9:0 cat:17:3", ""},
      {"(S x/VBZ|NNS y/ZZ )", "x:569:0 y:0:-1", "T_TAGS (line "},
      {"(S (NP a/DT ) ) b/NN", "a:13:-1 b:17:0", "word \"b\" outside syntactic tree"},
      {"(S a/DT ) ) b/NN", "a:13:-1 b:17:0", ") found with no corresponding ("},
      {"(S (NP a/DT b/NN", "a:13:-1 b:17:0", "2 ( found with no corresponding )"},
      {"(S [ a/DT )", "a:13:-1", "cannot interpret \"bracket=[\""},
      {"(ZZ a/DT )", "a:13:-1", "form \"ZZ\" not recognised"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.sentence);
    // Captures everything traced during this case only.
    TraceCapture trace;
    Harness h;
    std::string sentence = k.sentence;
    // Token() would turn "[" into a word or punctuation cell, because IsBracket only accepts ")"
    // or a leading "(". So the bracket cell is written by hand between two Stock calls.
    if (sentence.find("[ ") != std::string::npos) {  // a bracket value the fixture form cannot write
      h.Stock("(S");
      // Takes the next free stock slot directly and advances stock_count, as Stock does for each
      // token.
      CellSetText(ATOM_LNGST_BRACKET, "[", h.st()->stock[static_cast<size_t>(h.st()->stock_count++)]);
      h.Stock("a/DT )");
    } else {
      h.Stock(sentence);
    }
    h.Stages(1);
    EXPECT_EQ(h.Words(), k.words);
    const std::string said = trace.Text();
    // An empty expected message demands that nothing at all was traced.
    if (*k.message) EXPECT_NE(said.find(k.message), std::string::npos) << said;
    else EXPECT_EQ(said, "");
  }
}

// A lookup returns 0 for a word not in the stack, else its 1-based depth from the top, and moves
// the word to the top. Matching is case-sensitive. Traced: dog 0 [dog], dog 1, cat 0 [cat dog],
// dog 2 [dog cat], dog 1, cat 2 [cat dog], Dog 0 [Dog cat dog], dog 3.
TEST(EproStructure, RecentWordStack) {
  EproRecent r;
  const struct {
    const char* word;
    int distance;
  } steps[] = {{"dog", 0}, {"dog", 1}, {"cat", 0}, {"dog", 2}, {"dog", 1}, {"cat", 2}, {"Dog", 0}, {"dog", 3}};
  for (const auto& s : steps) EXPECT_EQ(EproRecentLookup(&r, s.word), s.distance) << s.word;
  // Twenty other words push "dog" out.
  for (int k = 0; k < EPRO_RECENT_WORDS; ++k) EproRecentLookup(&r, ("w" + std::to_string(k)).c_str());
  EXPECT_EQ(EproRecentLookup(&r, "dog"), 0);
  // The previous lookup pushed "dog" back on top, so "w19", the last filler, now sits second.
  EXPECT_EQ(EproRecentLookup(&r, "w19"), 2);
  EproRecentClear(&r);
  // After a clear every word is new again.
  EXPECT_EQ(EproRecentLookup(&r, "w19"), 0);
}

// Stage 2 runs after stage 1. Heads are dumped as "text/head" and breaks as
// "text(break_index,break_type)". A hyphenated word appears as its two parts.
TEST(EproPhrasing, HeadsAndBreaks) {
  const struct {
    const char* sentence;
    const char* heads;
    const char* breaks;
  } cases[] = {
      // A determiner, an adjective and a noun make one accentual group.
      {"(S (NP the/DT/dh_@ big/JJ/b_*_i_g dog/NN/d_*_o_g ) ./. )", "the/0 big/0 dog/1",
       "the(0,2) big(0,2) dog(1,0)"},
      // A preposition opening its PP leans on what follows.
      {"(S (VP sat/VBD/s_*_a_t (PP on/IN/o_n (NP mats/NNS/m_*_a_t_s ) ) ) )", "sat/2 on/-1 mats/1",
       "sat(3,0) on(0,2) mats(3,0)"},
      // A subordinating IN (head 0) leans on the word before it.
      {"(S (VP left/VBD/l_*_e_f_t (SBAR because/IN/b_i_._k_*_o_z (S (NP it/PRP/i_t ) (VP rained/VBD/r_*_ei_n_d ) ) ) ) )",
       "left/2 because/0 it/0 rained/2", "left(0,2) because(3,0) it(0,2) rained(3,0)"},
      // A preposition before punctuation stays alone, then leans on the
      // next group as a function group.
      {"(S (PP in/IN/i_n ,/, (NP fact/NN/f_*_a_k_t ) ) )", "in/-1 fact/1", "in(1,1) fact(1,0)"},
      // A hyphen joins its two words.
      {"(S (NP a/DT/@ well-known/JJ/w_*_e_l_|_n_*_ou_n fact/NN/f_*_a_k_t ) )", "a/0 well/0 known/0 fact/1",
       "a(0,2) well(0,2) known(0,2) fact(1,0)"},
      // One word.
      {"(S (NP dogs/NNS/d_*_o_g_z ) )", "dogs/1", "dogs(1,0)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.sentence);
    Harness h;
    h.Stock(k.sentence);
    h.Stages(2);
    EXPECT_EQ(h.Heads(), k.heads);
    EXPECT_EQ(h.Breaks(), k.breaks);
  }
}

// Stage 3 adds accents and phrase tones. In "barked*1%4", accent 1 is "H*" and tone 4 is "L-L%",
// per EproAccentName and EproToneName. Pauses show their duration: a final "#500", or "^500" after
// a rising question. The comma pause "^119" is one of the pause tree's allowed leaves.
TEST(EproAccents, PhrasesTonesAndPauses) {
  const struct {
    const char* sentence;
    const char* intonation;
    const char* phonemes;
  } cases[] = {
      {"(S (NP the/DT/dh_@ big/JJ/b_*_i_g dog/NN/d_*_o_g ) (VP barked/VBD/b_*_aa_k_t ) ./. )",
       "the big*1 dog*1 barked*1%4", "#50 dh @ b i g d o g b aa k t #500"},
      // A yes/no question rises; its strongest syllable takes "L*".
      {"(SQ is/VBZ/i_z (NP it/PRP/i_t ) (VP raining/VBG/r_*_ei_._n_i_ng ) ?/. )", "is it raining*2%5",
       "#50 i z i t r ei n i ng ^500"},
      // A wh-question falls.
      {"(SBARQ (WHNP who/WP/h_uu ) (VP came/VBD/k_*_ei_m ) ?/. )", "who came*1%4", "#50 h uu k ei m #500"},
      // Commas: a list item rises a little, a long clause more, with a longer pause.
      {"(S (NP red/JJ/r_*_e_d ,/, green/JJ/g_r_*_ii_n and/CC/a_n_d blue/JJ/b_l_*_uu ) ./. )",
       "red*1%1 green*1 and blue*1%4", "#50 r e d ^119 g r ii n a n d b l uu #500"},
      // No accent from the trees: the phrase's strongest syllable gets one.
      {"(S (NP it/PRP/i_t ) (VP was/VBD/w_o_z ) ./. )", "it was*1%4", "#50 i t w o z #500"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.sentence);
    Harness h;
    h.Stock(k.sentence);
    h.Stages(3);
    EXPECT_EQ(h.Intonation(), k.intonation);
    EXPECT_EQ(h.Phonemes(), k.phonemes);
  }
}

// The "/V" option turns on the per-sentence trace. Punctuation "." shows as "punc(I.I, 1, 2)": tag
// 1, and 2 because the token carries end of sentence "yes".
TEST(EproAccents, Trace) {
  TraceCapture trace;
  Harness h({"/V"});
  h.Stock("(S (NP the/DT/dh_@ dog/NN/d_*_o_g ) ./. )");
  h.Stages(3);
  const std::string said = trace.Text();
  EXPECT_NE(said.find(">>>KESTRANE3\\PROSODY\\PHRASER<<<\n"), std::string::npos) << said;
  EXPECT_NE(said.find("the -1 bi(0,2) si(3) DT(13) head(0) (s:12) pform(3) dh @ (l:-0.300) (s:-0.750) "
                      "lex_stress(0) \n"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("dog 0 bi(1,0) si(3) NN(17) head(1) (s:23) pform(3) d o g (l:1.200) (s:1.100) "
                      "lex_stress(3) H* 1 L-L% 4 \n"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("punc(I.I, 1, 2)\n"), std::string::npos) << said;
}

TEST(EproModule, ItemsKeepTheirPlace) {
  Harness h;
  // init() is 1 only when the rig initialised the task.
  ASSERT_EQ(h.init(), 1);
  // Between sentences other items leave at once.
  h.Item(SYC_SIL, 1);
  h.Item(SYC_SGM, SycMakeValue(3, SYC_SGM_MOT));
  // With no sentence pending, items go out at once and in the order they came.
  EXPECT_EQ(h.Run(), (Lines{Sil(1), Sgm(SYC_SGM_MOT, 3)}));
  // Among tokens they wait for the sentence and keep their place.
  h.Send("(S dog/NN/d_*_o_g");
  h.Item(SYC_SIL, 2);
  h.Send("barks/VBZ/b_*_aa_k_s ) ./.");
  // An unfinished sentence holds the silence item among its tokens, so nothing is written yet.
  EXPECT_EQ(h.Run(), Lines{});
  h.Item(SYC_SGM, SycMakeValue(1, SYC_SGM_PHR));
  // The phrase segment releases the sentence. The held silence 2 comes out at its place between
  // the pauses, followed by the segment item.
  EXPECT_EQ(Unspoken(h.Run()), (Lines{Sil(30), kPause, Sil(2), kPause, Sil(480), Sgm(SYC_SGM_PHR)}));
  // The end of the stream ends the task with its value.
  h.Send("(S end/NN )");
  h.Item(SYC_FIN, 4);
  // SYC_FIN flushes the pending sentence before the end item itself is written.
  EXPECT_EQ(Unspoken(h.Run()), (Lines{kPause, Sil(30), SycItemText(SycImmediate(SYC_FIN, 4), true, true)}));
  // The task's status is the value carried by SYC_FIN.
  EXPECT_EQ(h.statuses(), 4);
}

// "/V" traces each word as "dog <stack_pos>", which is read back below to follow the recent-word
// stack across sentences.
TEST(EproModule, VoicesParagraphsAndInterrupts) {
  TraceCapture trace;
  Harness h({"/V"});
  // The recent-word stack lives across sentences, not across a paragraph mark.
  h.Send("(S dog/NN/d_*_o_g ) ./.");
  h.Item(SYC_SGM, SycMakeValue(1, SYC_SGM_PHR));
  h.Send("(S dog/NN/d_*_o_g ) ./.");
  h.Item(SYC_SGM, SycMakeValue(1, SYC_SGM_PRG));
  h.Send("(S dog/NN/d_*_o_g ) ./.");
  h.Item(SYC_SGM, SycMakeValue(2, SYC_SGM_PHR));
  h.Run();
  const std::string said = trace.Take();
  std::vector<std::string> stack;
  // Takes the single character after each "dog " in the trace, which is the word's stack position.
  for (size_t at = 0; (at = said.find("dog ", at)) != std::string::npos; at += 4) stack.push_back(said.substr(at + 4, 1));
  // The second sentence finds "dog" at depth 1. After the paragraph segment (SYC_SGM_PRG) the
  // stack starts empty, so the third gives 0.
  EXPECT_EQ(stack, (Lines{"0", "1", "0"})) << said;
  // A voice that is not English lets everything through, tokens included.
  h.Item(SYC_VOX, 2);
  h.Send("hund/NN");
  h.Item(SYC_SIL, 5);
  EXPECT_EQ(h.Run(), (Lines{SycItemText(SycImmediate(SYC_VOX, 2), true, true), "hund", Sil(5)}));
  // An interrupt drops what is held and may change the voice.
  int voice = 1;
  h.Item(SYC_VOX, 0);
  h.Send("(S held/VBN");
  h.Run();
  // The sentence has no closing punctuation, so it stays held at stage 1.
  EXPECT_EQ(h.st()->stage, 1);
  // Raises the trace level so the interrupt handler's messages are captured.
  SycTraceSetLevel(8);
  // A reset with voice 1 is handled and returns 1. A parameter interrupt is not handled and
  // returns 0.
  EXPECT_EQ(EproModuleEntry().interrupt(&h.task(), SYC_INT_RESET, &voice), 1);
  EXPECT_EQ(EproModuleEntry().interrupt(&h.task(), SYC_INT_PARAM, nullptr), 0);
  SycTraceSetLevel(0);
  // All four counters are non-negative, so a zero sum means the reset cleared each one.
  EXPECT_EQ(h.st()->stage + h.st()->stock_count + h.st()->side_count + h.st()->process_now, 0);
  // Voice 1 is the British voice set up by the Harness.
  EXPECT_EQ(h.st()->country, EPRO_COUNTRY_GBR);
  EXPECT_NE(trace.Text().find("interruption requete SYC_INT_RESET\n"), std::string::npos);
  EXPECT_NE(trace.Text().find("interruption requete non traitee\n"), std::string::npos);
}

// Every case is parsed as a pause tree. A null message means the text must parse. Otherwise
// parsing must fail and the message must appear in the trace, with the line number counting
// comment lines.
TEST(EproTrees, ReaderRefusals) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"tree pause\nif words_to_punct > 0.5\n  leaf 0\nelse\n  leaf 430\n", nullptr},
      {"tree pause\nif wordz > 0.5\n  leaf 0\nelse\n  leaf 0\n", "t.tree (line 2): unknown feature \"wordz\""},
      {"tree pause\nif words_to_punct >= 0.5\n  leaf 0\nelse\n  leaf 0\n", "t.tree (line 2): malformed test \">=\""},
      {"tree pause\nif words_to_punct > 1\n  leaf 0\nelse\n  leaf 0\n", "t.tree (line 2): malformed threshold \"1\""},
      {"tree pause\nif words_to_punct in 1 2\n  leaf 0\nelse\n  leaf 0\n", "(line 2): set test on a numeric feature"},
      {"tree pause\nif tag0 > 1.5\n  leaf 0\nelse\n  leaf 0\n", "(line 2): threshold on a class feature"},
      {"tree pause\nif tag0 in 1 x\n  leaf 0\nelse\n  leaf 0\n", "(line 2): malformed class value \"x\""},
      {"tree pause\n# comment\nif tag0 in 1\n  leaf 0\n  leaf 0\n", "t.tree (line 5): \"else\" expected"},
      {"tree pause\nif tag0 in 1\n  leaf 0\nelse\n  leaf 120\n", "t.tree (line 5): leaf out of range \"120\""},
      {"tree pause\nleaf 0\nleaf 0\n", "t.tree (line 3): text after the tree"},
      {"tree pause\nif tag0 in 1\n  leaf 0\nelse\n", "node missing"},
      {"tree tone\nleaf 1\n", "t.tree (line 1): unknown tree \"tone\""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    TraceCapture trace;
    std::vector<EproTreeNode> nodes;
    // EproTreeParse returns true exactly when no message is expected.
    EXPECT_EQ(EproTreeParse("t.tree", k.text, TREE_PAUSE, &nodes), k.message == nullptr);
    if (k.message) EXPECT_NE(trace.Text().find(k.message), std::string::npos) << trace.Text();
  }
  // Leaves of reals and pairs keep to their ranges.
  const struct {
    int kind;
    const char* leaf;
    bool ok;
  } leaves[] = {{TREE_STRENGTH, "1.216", true}, {TREE_STRENGTH, "1.3", false}, {TREE_FINAL, "1.593 -0.6362", true},
                {TREE_FINAL, "0 1.3", false},   {TREE_FINAL, "0", false},      {TREE_TONE, "3", false}};
  // Strength allows reals in [-1.13, 1.216], so 1.3 is refused. Final takes two reals, and its
  // second value must lie in [-0.6362, 1.259], so "0 1.3" fails and a lone "0" has the wrong
  // count. Tone only allows 1, 2, 4 or 6, so 3 fails.
  for (const auto& k : leaves) {
    TraceCapture trace;
    std::vector<EproTreeNode> nodes;
    const std::string text = std::string("tree ") + EproTreeName(k.kind) + "\nleaf " + k.leaf + "\n";
    EXPECT_EQ(EproTreeParse("t.tree", text, k.kind, &nodes), k.ok) << text;
  }
  // Too deep a tree is refused rather than walked.
  std::string deep = "tree accent\n";
  // Each "if" nests the next one in its else branch, one level deeper. The "leaf 1" of the "if" at
  // depth EPRO_TREE_DEPTH sits one level too deep, so Node fails before reading the final leaf.
  for (int d = 0; d <= EPRO_TREE_DEPTH + 1; ++d) deep += "if tag0 in 1\nleaf 1\nelse\n";
  deep += "leaf 2\n";
  TraceCapture trace;
  std::vector<EproTreeNode> nodes;
  EXPECT_FALSE(EproTreeParse("t.tree", deep, TREE_ACCENT, &nodes));
}

TEST(EproTrees, WalkAndFeatureNames) {
  std::vector<EproTreeNode> nodes;
  // Tone tree: "tag-1" in {-1000, 19} gives 6. Otherwise "stress+7" > -0.5 gives 4, else 2.
  ASSERT_TRUE(EproTreeParse("t", "tree tone\nif tag-1 in -1000 19\n leaf 6\nelse\n if stress+7 > -0.5\n  leaf 4\n else\n  leaf 2\n",
                            TREE_TONE, &nodes));
  std::vector<uint8_t> block;
  EproTreeCompile(TREE_TONE, nodes, &block);
  std::string why;
  const EproTree* t = EproTreeView(block.data(), block.size(), TREE_TONE, &why);
  ASSERT_NE(t, nullptr) << why;
  // All features start at zero, and only the two tested ones are set per case.
  int32_t f[EPRO_FEATURES] = {};
  const struct {
    int32_t tag_before, stress_last;
    double leaf;
  } cases[] = {{EPRO_OUTSIDE, 0, 6}, {19, 0, 6}, {17, 0, 4}, {17, -1, 2}, {17, EPRO_OUTSIDE, 2}};
  for (const auto& k : cases) {
    f[EproFeatureFind("tag-1")] = k.tag_before;
    f[EproFeatureFind("stress+7")] = k.stress_last;
    EXPECT_EQ(EproTreeWalk(t, f)[0], k.leaf);
  }
  // Round trip over every feature number, which also requires every generated name to be distinct.
  for (int feature = 0; feature < EPRO_FEATURES; ++feature)
    EXPECT_EQ(EproFeatureFind(EproFeatureName(feature).c_str()), feature);
}

}  // namespace

namespace {

// The words count includes the opening "(S", so words = 1500 sends 1500 tokens. The sentence is
// never closed, so only the limits can release it. Below the limits nothing is written and nothing
// mentions "forcing".
TEST(EproModule, LimitsForceProcessing) {
  const struct {
    int words;
    int others;
    const char* message;  // nullptr: nothing forced
  } cases[] = {
      {1, 298, nullptr},
      {1, 299 + 1, "GET_STRM (%d): too many other items, forcing processing\n"},
      {1498, 0, nullptr},
      {1500, 0, "GET_STRM (%d): too many items stocked, forcing processing\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.words << " words, " << k.others << " others");
    TraceCapture trace;
    Harness h;
    std::string words = "(S";
    for (int i = 1; i < k.words; ++i) words += " w/NN/w_*_i";
    h.Send(words);
    for (int i = 0; i < k.others; ++i) h.Item(SYC_SIL, static_cast<uint32_t>(i));
    const Lines out = h.Run();
    const std::string said = trace.Text();
    const std::string m = k.message ? k.message : "";
    if (!k.message) {
      EXPECT_EQ(out, Lines{});
      EXPECT_EQ(said.find("forcing"), std::string::npos) << said;
      continue;
    }
    // Every other item is written, in order, among the sentence's phones.
    size_t found = 0;
    // A line counts only when it is the next expected silence, so the total reaches k.others only
    // if every item appears and in order.
    for (const std::string& l : out) found += found < static_cast<size_t>(k.others) && l == Sil(static_cast<int>(found));
    EXPECT_EQ(found, static_cast<size_t>(k.others));
    // The expected message is checked in two parts, before the "%d" and from the ")" on, because
    // the traced count varies.
    EXPECT_NE(said.find(m.substr(0, m.find('%'))), std::string::npos) << said;
    EXPECT_NE(said.find(m.substr(m.find(')'))), std::string::npos) << said;
  }
}

TEST(EproModule, LoadNeedsTheDurationModels) {
  TraceCapture trace;
  // With no data directories the load fails and returns 0, and the trace names the British
  // duration model it could not read.
  EXPECT_EQ(EproModuleEntry().load(nullptr, 0, nullptr, nullptr), 0);
  const std::string said = trace.Text();
  EXPECT_NE(said.find("Module epro, Acces et chargements globaux:\n"), std::string::npos) << said;
  EXPECT_NE(said.find("\tBritish durations:\t"), std::string::npos) << said;
  EXPECT_NE(said.find("): cannot load duration parameters from \"british_duration.mdl\"\n"), std::string::npos)
      << said;
}

}  // namespace

namespace {

// Boundary root: "head0" in {0, 4, -1}, where -1 maps to bit 62 in SetBit. A set test leaves the
// threshold at 0, and a threshold test leaves the set at 0.
TEST(EproTrees, HandWrittenTreesKeepTheirFirstTests) {
  const struct {
    int kind;
    const char* feature;
    double threshold;  // or the set's bits
    uint64_t set;
  } roots[] = {
      {TREE_BOUNDARY, "head0", 0, (1u << 0) | (1u << 4) | (uint64_t{1} << 62)},
      {TREE_PAUSE, "words_to_punct", 0.5, 0},
      {TREE_ACCENT_TYPE, "syls_since_boundary", 3.5, 0},
  };
  for (const auto& r : roots) {
    const EproTree* t = EproTreeOf(r.kind);
    ASSERT_NE(t, nullptr) << EproTreeName(r.kind);
    EXPECT_EQ(EproFeatureName(t->nodes[0].feature), r.feature);
    EXPECT_EQ(t->nodes[0].threshold, r.threshold);
    EXPECT_EQ(t->nodes[0].set, r.set);
  }
}

}  // namespace

namespace {

// The other item is a stock cell with a side index and an item code instead of token text. After
// stage 1 it stays between the phones of the words on either side.
TEST(EproStructure, OtherItemsStayBetweenThePhonemesAroundThem) {
  Harness h;
  h.Stock("(S dog/NN/d_*_o_g");
  // Takes the next stock slot directly, between the two Stock calls, just as the bracket case
  // above does.
  Cell* other = h.st()->stock[static_cast<size_t>(h.st()->stock_count++)];
  CellSetInt(EPRO_ATOM_SIDE_INDEX, 0, other);
  CellSetInt(EPRO_ATOM_ITEM_CODE, SYC_SIL, other);
  h.Stock("barks/VBZ/b_*_aa_k_s ) ./.");
  h.Stages(1);
  EXPECT_EQ(h.Phonemes(), "d o g item b aa k s");
}

}  // namespace

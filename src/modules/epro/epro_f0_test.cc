#include "modules/epro/epro_f0.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/trace_capture_test_util.h"
#include "modules/epro/epro_f0tree.h"
#include "modules/epro/epro_test_util.h"

namespace {

using epro_test::Harness;

// A tree of one leaf, compiled into its block.
struct OneLeaf {
  std::vector<uint8_t> block;
  const EproF0Tree* tree = nullptr;
  explicit OneLeaf(std::initializer_list<int32_t> t) {
    EproF0Node leaf{-1, 0, -1, -1, {}};
    std::copy(t.begin(), t.end(), leaf.target);
    EproF0TreeCompile({leaf}, &block);
    std::string why;
    tree = EproF0TreeView(block.data(), block.size(), &why);
    EXPECT_NE(tree, nullptr) << why;
  }
};

std::string Show(const std::vector<EproF0Segment>& s) {
  std::string out;
  for (const EproF0Segment& g : s) {
    char b[64];
    std::snprintf(b, sizeof b, "%s%g:%g-%g:%g", out.empty() ? "" : " ", g.ts, g.fs, g.te, g.fe);
    out += b;
  }
  return out;
}

TEST(EproF0, TargetsHalvedForAMaleVoiceAndJoined) {
  OneLeaf leaf{100, 110, 200, 130, 140};
  EproSyllableTiming a;
  a.end = 100, a.nucleus_start = 20, a.nucleus_end = 80, a.voiced_end = 100;
  EproSyllableTiming b = a;
  b.start = 100, b.end = 200, b.nucleus_start = 100, b.nucleus_end = 160, b.voiced_end = 200;
  const struct {
    bool male;
    std::vector<EproSyllableTiming> r;
    const char* segments;
  } cases[] = {
      {false, {a}, "0:100-20:110 20:110-50:200 50:200-80:130 80:130-100:140"},
      {true, {a}, "0:55-20:60 20:60-50:105 50:105-80:70 80:70-100:75"},  // 200 Hz gives 105 Hz
      // The second record starts where the first ends: the junction takes
      // the mean; no segment before a nucleus that starts the syllable.
      {false, {a, b}, "0:100-20:110 20:110-50:200 50:200-80:130 80:130-100:125 100:125-130:200 "
                      "130:200-160:130 160:130-200:140"},
  };
  for (const auto& c : cases) {
    std::vector<EproF0Segment> s;
    EproF0Targets(leaf.tree, c.r, c.male, &s);
    EXPECT_EQ(Show(s), c.segments);
  }
}

TEST(EproF0, Features) {
  auto set = [](const std::vector<EproSyllableTiming>& r, size_t i) {
    int8_t f[EPRO_F0_FEATURES];
    EproF0Features(r, i, f);
    std::string out;
    for (int k = 0; k < EPRO_F0_FEATURES; ++k)
      if (f[k]) out += (out.empty() ? "" : " ") + std::to_string(k);
    return out;
  };
  EproSyllableTiming last;
  last.boundary = 3;
  EproSyllableTiming h;
  h.accent = 1;
  h.lengthened = 1;
  EproSyllableTiming after = h;
  after.pause_before = 60;
  after.accent = 3;
  after.boundary = 6;
  // Outside the sentence: no accent (a3), no tone not lengthened (b1).
  EXPECT_EQ(set({last}, 0), "0 3 9 15 16 24 25 33 34 42 46 48 51 52 60 61 69 70 78 79 87 88 96 97");
  // H* lengthened, followed after a long pause by L+H* with L-H%.
  EXPECT_EQ(set({h, after}, 0), "0 12 15 16 24 25 33 34 41 44 49 50 55 56 60 61 69 70 78 79 87 88 96 97");
}

TEST(EproF0, BadBoundsAreReported) {
  TraceCapture trace;
  EproSyllableTiming r;
  r.boundary = 9;
  int8_t f[EPRO_F0_FEATURES];
  EproF0Features({r}, 0, f);
  const std::string said = trace.Text();
  EXPECT_NE(said.find("F0 ("), std::string::npos);
  EXPECT_NE(said.find("Previous significant bound (value, 9) INCORRECTLY identified!\n"), std::string::npos) << said;
  EXPECT_NE(said.find("Next significant bound (value, 9) INCORRECTLY identified!\n"), std::string::npos) << said;
  for (int k = 1; k <= 12; ++k) EXPECT_EQ(f[k], 0) << k;
}

TEST(EproF0, Sampling) {
  // A syllable 0..200 with its nucleus 50..150, a pause, a syllable 300..400.
  const std::vector<EproF0Segment> s = {{0, 100, 50, 110},   {50, 110, 100, 130}, {100, 130, 150, 120},
                                        {150, 120, 200, 120}, {300, 140, 400, 130}};
  const struct {
    double t0, d;
    const char* samples;  // f0, then pos:f per point
  } cases[] = {
      {10, 30, "102 1:108"},                 // inside one segment: its end only
      {50, 100, "110 0.5:130 1:120"},        // the nucleus: a turning point at m
      {200, 100, "120 1:140"},               // a pause bridges the two syllables
      {0, 400, "100 0.125:110 0.25:130 0.375:120 0.5:120 0.75:140 1:130"},
      {400, 50, "130 1:130"},                // after the last segment
  };
  for (const auto& c : cases) {
    double f0;
    EproPoint p[10];
    const int n = EproF0Sample(s, c.t0, c.d, &f0, p);
    char b[32];
    std::snprintf(b, sizeof b, "%g", f0);
    std::string out = b;
    for (int k = 0; k < n; ++k) {
      std::snprintf(b, sizeof b, " %g:%g", p[k].pos, p[k].f);
      out += b;
    }
    EXPECT_EQ(out, c.samples);
  }
  EXPECT_EQ(EproF0Value(s, 250), 130);
}

// Every phoneme of the sentence gets a duration (pauses keep theirs).
void Durations(Harness& h, double ms) {
  std::vector<DlistNode*> ph;
  EproChildren(h.st()->phonemes->root, &ph);
  for (DlistNode* n : ph) {
    if (n->owner != h.st()->phonemes) continue;
    const std::string l = CellGetText(ATOM_LABEL, n->data);
    if (l != "#" && l != "^") CellSetDouble(ATOM_DURATION, ms, n->data);
  }
}

TEST(EproF0, RecordsOfTheSentence) {
  Harness h;
  h.Stock("(S (NP dog/NN/d_*_o_g ) ./. )");
  h.Stages(3);
  Durations(h, 80);
  std::vector<DlistNode*> syl;
  EproChildren(h.st()->syllables->root, &syl);
  ASSERT_EQ(syl.size(), 1u);
  CellSetInt(ATOM_BOUNDARY, 0, syl[0]->data);
  std::vector<EproSyllableTiming> r;
  EproF0Records(h.st(), &r);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].start, 50);
  EXPECT_EQ(r[0].end, 290);
  EXPECT_EQ(r[0].nucleus_start, 130);
  EXPECT_EQ(r[0].nucleus_end, 210);
  EXPECT_EQ(r[0].voiced_end, 290);
  EXPECT_EQ(r[0].pause_before, 50);
  EXPECT_EQ(r[0].boundary, 3);  // the last syllable ends a phrase
}

// The pitch at the start and at the end of the last syllable.
std::pair<double, double> LastSyllable(const char* sentence) {
  Harness h;
  h.Stock(sentence);
  h.Stages(3);
  Durations(h, 80);
  EproPitchTargets(h.st());
  std::vector<DlistNode*> syl, ph;
  EproChildren(h.st()->syllables->root, &syl);
  EproLinkedAll(syl.back(), h.st()->phonemes, &ph);
  Cell* first = ph.front()->data;
  Cell* last = ph.back()->data;
  const double end = CellValueType(ATOM_F3, last) ? CellGetDouble(ATOM_F3, last)
                     : CellValueType(ATOM_F2, last) ? CellGetDouble(ATOM_F2, last)
                                                          : CellGetDouble(ATOM_F1, last);
  return {CellGetDouble(ATOM_F0, first), end};
}

TEST(EproF0, QuestionsRiseStatementsFall) {
  ASSERT_NE(EproF0TreeLoaded(), nullptr);
  const auto q = LastSyllable("(SQ is/VBZ/i_z (NP it/PRP/i_t ) (VP raining/VBG/r_*_ei_._n_i_ng ) ?/. )");
  const auto s = LastSyllable("(S (NP it/PRP/i_t ) (VP is/VBZ/i_z (VP raining/VBG/r_*_ei_._n_i_ng ) ) ./. )");
  EXPECT_GT(q.second, q.first + 5) << q.first << " " << q.second;
  EXPECT_LT(s.second, s.first - 5) << s.first << " " << s.second;
  // The male voice's range of the kal speaker.
  for (double v : {q.first, q.second, s.first, s.second}) {
    EXPECT_GE(v, 75);
    EXPECT_LE(v, 145);
  }
}

}  // namespace

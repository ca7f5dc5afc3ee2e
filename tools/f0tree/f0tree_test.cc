/*
 * Tests the pitch target tree generator against the installed Festival model file. It covers
 * reading the three models, rejecting text missing one, the models' direction for accents and
 * phrase tones, and the built tree's soundness, Hz range and round trip through EproF0TreeParse.
 * It also checks that Targets scales only the non-tone share around Centre. Models() marks the
 * test failed when reading fails but still returns whatever it read.
 */
#include "f0tree/f0tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

const char* const kModels = "/usr/share/festival/f2bf0lr.scm";

f0tree::Model Models() {
  std::ifstream in(kModels);
  std::stringstream text;
  text << in.rdbuf();
  f0tree::Model m;
  std::string error;
  EXPECT_TRUE(f0tree::ReadModels(text.str(), &m, &error)) << error;
  return m;
}

TEST(F0Tree, ReadsTheThreeModels) {
  const f0tree::Model m = Models();
  for (const auto& terms : m.terms) {
    ASSERT_FALSE(terms.empty());
    EXPECT_EQ(terms[0].kind, "Intercept");
    EXPECT_GT(terms[0].weight, 150);
    EXPECT_GE(terms.size(), 60u);  // 50 label terms, 5 stress terms and more
  }
  f0tree::Model bad;
  std::string error;
  // The start model is present, so the error names the mid model, the first one missing.
  EXPECT_FALSE(f0tree::ReadModels("(set! f2b_f0_lr_start\n'(\n( Intercept 160 )\n))\n", &bad, &error));
  EXPECT_EQ(error, "no model f2b_f0_lr_mid");
}

TEST(F0Tree, ModelsRaiseAccentsAndQuestionEnds) {
  const f0tree::Model m = Models();
  auto eval = [&](const char* accent, const char* tone) {
    f0tree::Context c;
    c.accent[2] = accent;
    c.tone[2] = tone;
    std::array<double, 3> v;
    f0tree::Evaluate(m, c, v.data());
    return v;
  };
  EXPECT_GT(eval("H*", "")[1], eval("", "")[1] + 20);          // an accent lifts the middle
  EXPECT_GT(eval("", "H-H%")[2], eval("", "L-L%")[2] + 30);    // a question ends high
  EXPECT_LT(eval("", "L-L%")[2], eval("", "")[2]);             // a statement ends low
}

TEST(F0Tree, TreeIsSoundAndInTheFemaleRange) {
  // Shift 30 Hz with the default scale 1.
  const std::vector<EproF0Node> nodes = f0tree::Build(Models(), 30);
  std::string error;
  ASSERT_TRUE(EproF0TreeCheck(nodes.data(), static_cast<int>(nodes.size()), &error)) << error;
  // The root is last, and its question is the current syllable's first accent feature, cur + 1 =
  // 41.
  EXPECT_EQ(nodes.back().feature, 41);
  for (const EproF0Node& n : nodes)
    for (int t : n.target)
      if (n.feature < 0) {
        EXPECT_GE(t, 93);
        EXPECT_LE(t, 266);
      }
  std::vector<EproF0Node> again;
  ASSERT_TRUE(EproF0TreeParse(f0tree::Write(nodes, 30), &again, &error)) << error;
  ASSERT_EQ(again.size(), nodes.size());
  EXPECT_EQ(again.back().below, nodes.back().below);
  EXPECT_EQ(again.front().target[4], nodes.front().target[4]);
}

// The scale narrows the accents' share of the targets around the plain
// syllable's pitch; the tones' share keeps its size; the shift moves all.
TEST(F0Tree, ScaleNarrowsTheAccentsNotTheTones) {
  const f0tree::Model m = Models();
  const double centre = f0tree::Centre(m);
  EXPECT_NEAR(centre, 165, 1);
  const struct {
    const char* accent;
    const char* tone;
  } cases[] = {{"", ""}, {"H*", ""}, {"L*", ""}, {"", "L-L%"}, {"", "H-H%"}, {"H*", "L-L%"}};
  for (const auto& c : cases) {
    f0tree::Context ctx, plain;
    ctx.accent[2] = plain.accent[2] = c.accent;
    ctx.tone[2] = c.tone;
    double model[3], untoned[3], out[3];
    f0tree::Evaluate(m, ctx, model);
    f0tree::Evaluate(m, plain, untoned);
    f0tree::Targets(m, ctx, centre, -10, 0.5, out);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(out[k], centre - 10 + (untoned[k] - centre) / 2 + (model[k] - untoned[k]), 1e-9)
          << c.accent << " " << c.tone << " " << k;
  }
  // Nothing changes with scale 1 and no shift; an accent's rise is halved.
  f0tree::Context accent;
  accent.accent[2] = "H*";
  double one[3], model[3], half[3];
  f0tree::Targets(m, accent, centre, 0, 1, one);
  f0tree::Evaluate(m, accent, model);
  f0tree::Targets(m, accent, centre, 0, 0.5, half);
  // With scale 1 and no shift, centre + (u - centre) + (out - u) collapses to the model value.
  EXPECT_DOUBLE_EQ(one[1], model[1]);
  EXPECT_NEAR(half[1] - centre, (model[1] - centre) / 2, 1e-9);
  EXPECT_GT(model[1] - centre, 20);
}

}  // namespace

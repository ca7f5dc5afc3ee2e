#include "f0tree/f0tree.h"

#include <gtest/gtest.h>

#include <array>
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
  const std::vector<EproF0Node> nodes = f0tree::Build(Models(), 30);
  std::string error;
  ASSERT_TRUE(epro_f0tree_check(nodes.data(), static_cast<int>(nodes.size()), &error)) << error;
  EXPECT_EQ(nodes.back().feature, 41);
  for (const EproF0Node& n : nodes)
    for (int t : n.target)
      if (n.feature < 0) {
        EXPECT_GE(t, 93);
        EXPECT_LE(t, 266);
      }
  std::vector<EproF0Node> again;
  ASSERT_TRUE(epro_f0tree_parse(f0tree::Write(nodes, 30), &again, &error)) << error;
  ASSERT_EQ(again.size(), nodes.size());
  EXPECT_EQ(again.back().below, nodes.back().below);
  EXPECT_EQ(again.front().target[4], nodes.front().target[4]);
}

}  // namespace

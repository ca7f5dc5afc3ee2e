// f0tree F2BF0LR.SCM OUTPUT [SHIFT_HZ [SCALE]]: writes the pitch target tree.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "f0tree/f0tree.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: f0tree F2BF0LR.SCM OUTPUT [SHIFT_HZ [SCALE]]\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "f0tree: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  f0tree::Model model;
  std::string error;
  if (!f0tree::ReadModels(text.str(), &model, &error)) {
    std::fprintf(stderr, "f0tree: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  // atof gives 0 for unparseable text, so a bad shift means no shift.
  const double shift = argc > 3 ? std::atof(argv[3]) : 0;
  const double scale = argc > 4 ? std::atof(argv[4]) : 1;
  // !(…) also rejects NaN. Without a fourth argument the scale is 1 and passes, so argv[4] is
  // printed only when it was given.
  if (!(scale > 0 && scale <= 2)) {
    std::fprintf(stderr, "f0tree: scale %s outside (0, 2]\n", argv[4]);
    return 2;
  }
  const std::vector<EproF0Node> nodes = f0tree::Build(model, shift, scale);
  // The tree is checked before the output is opened, so a bad tree leaves the output file
  // untouched.
  if (!EproF0TreeCheck(nodes.data(), static_cast<int>(nodes.size()), &error)) {
    std::fprintf(stderr, "f0tree: bad tree: %s\n", error.c_str());
    return 1;
  }
  std::ofstream out(argv[2]);
  out << f0tree::Write(nodes, shift, scale);
  if (!out.flush()) {
    std::fprintf(stderr, "f0tree: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

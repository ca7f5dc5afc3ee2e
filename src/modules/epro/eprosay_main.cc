// eprosay DATA_DIR: the prosody module alone on hand-parsed sentences, one a
// line on the standard input in the test harness's form ("(S (NP the/DT/dh_@
// dog/NN/d_*_o_g ) ./. )"), with the trees and the American duration model
// of DATA_DIR; prints the items it writes (SYC_PHO, SYC_SIL...) in their
// text form, ready for the back end (appr rgl tds) through wsyc's plain
// input. For listening to the prosody before the whole front end runs.
#include <cstdio>
#include <iostream>
#include <string>

#include "kernel/static_data.h"
#include "modules/epro/epro_f0tree.h"
#include "modules/epro/epro_test_util.h"
#include "modules/epro/epro_tree.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: eprosay DATA_DIR < SENTENCES\n");
    return 2;
  }
  SycStaticDataReset();
  if (!SycStaticDataStart(nullptr, nullptr, 0, 0)) return 1;
  const char* const dirs[3] = {argv[1], "", ""};
  const std::string model_path = std::string(argv[1]) + "/american_duration.mdl";
  const EproModel* model = nullptr;
  if (!EproTreesLoad(dirs) || !EproF0TreeLoad(dirs) || EproModelLoad(model_path.c_str(), &model) != 1) {
    std::fprintf(stderr, "eprosay: cannot load the prosody data of %s\n", argv[1]);
    return 1;
  }
  epro_test::Harness h;
  h.st()->model = model;
  for (std::string line; std::getline(std::cin, line);) {
    if (line.empty()) continue;
    h.Send(line);
    h.Item(SYC_FLUSH);
    for (const std::string& item : h.Run())
      if (item.rfind("SYC_PHO", 0) == 0 || item.rfind("SYC_SIL", 0) == 0) std::cout << item << '\n';
  }
  std::cout << "SYC_FLUSH\n";
  return 0;
}

// enlpmodel HEADS OUT: writes the parser's label model made from the head
// rules HEADS (data/enlp_heads.txt) into OUT.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "enlpmodel/enlpmodel.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: enlpmodel HEADS OUT\n");
    return 2;
  }
  // Binary mode keeps the bytes as they are; Words already drops any CR.
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "enlpmodel: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string heads((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string model, why;
  EnlpModelStats stats;
  if (!EnlpModelGenerate(heads, &model, &stats, &why)) {
    std::fprintf(stderr, "enlpmodel: %s: %s\n", argv[1], why.c_str());
    return 1;
  }
  const std::string tmp = std::string(argv[2]) + ".tmp";
  {
    // The model goes to OUT.tmp first and is renamed only after a good write, so a failed run
    // leaves OUT as it was. The inner scope closes the file before the rename.
    std::ofstream out(tmp, std::ios::binary);
    out << model;
    if (!out.good()) {
      std::fprintf(stderr, "enlpmodel: cannot write %s\n", tmp.c_str());
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "enlpmodel: cannot write %s\n", argv[2]);
    return 1;
  }
  // Reports the counts on success only.
  std::printf("enlpmodel: %d contexts, %d rows, %zu child labels\n", stats.contexts, stats.rows, stats.vocabulary.size());
  return 0;
}

// ini on arbitrary text: the input is cut at NUL bytes into text items (a
// piece that begins with 0x01 is a flush instead); every word ini writes
// must be 1 to 256 characters long and hold no white space.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "modules/ini/ini_test_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  std::vector<ini_test::Step> steps;
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= input.size()) {
    const size_t end = std::min(input.find('\0', start), input.size());
    const std::string piece = input.substr(start, end - start);
    steps.push_back(!piece.empty() && piece[0] == '\x01' ? ini_test::Imm(SYC_FLUSH, 0) : ini_test::Txt(piece));
    start = end + 1;
  }
  steps.push_back(ini_test::Imm(SYC_FIN, 2));
  for (const ini_test::Got& g : ini_test::RunItems(SYC_LANG_ENGLISH, SYC_LANG_ENGLISH, steps)) {
    if (g.item.code != SYC_PTM_WORD) continue;
    if (g.payload.empty() || g.payload.size() > ini::kWordMax ||
        g.payload.find_first_of(" \t\n\r") != std::string::npos)
      std::abort();
  }
  return 0;
}

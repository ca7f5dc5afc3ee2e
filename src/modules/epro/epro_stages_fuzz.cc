// Stages 1 to 3 on arbitrary sentences: each line of the input is one
// token in the form of the test harness ("(NP", ")", "text/TAG/xsc_with_
// underscores"); nothing may crash or read outside what it owns.
#include <cstdint>
#include <cstdio>
#include <string>

#include "kernel/static_data.h"
#include "kernel/trace.h"
#include "modules/epro/epro_test_util.h"
#include "modules/epro/epro_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  static bool ready = [] {
    SycTraceToStream(std::fopen("/dev/null", "w"));
    SycStaticDataStart(nullptr, nullptr, 0, 0);
    const char* const dirs[3] = {TALIVO_SOURCE_DIR "/data", "", ""};
    return EproTreesLoad(dirs);
  }();
  if (!ready) return 0;
  epro_test::Harness h({"/V"});
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start < input.size() && h.st()->stock_count < EPRO_STOCK_CELLS) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    const std::string token = input.substr(start, end - start);
    start = end + 1;
    if (token.empty() || token.find_first_of(" \t\r\f\v") != std::string::npos) continue;
    epro_test::Token(token, start >= input.size(), h.st()->stock[static_cast<size_t>(h.st()->stock_count++)]);
  }
  h.st()->stage = 1;
  h.Stages(3);
  return 0;
}

// Arbitrary bytes as words through the tokenizer: the stream must end with
// its end item whatever the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kernel/trace.h"
#include "modules/etkz/etkz_test_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    SycTraceSetLevel(0);
    return true;
  }();
  (void)quiet;
  etkz::Harness h;
  if (!h.init_ok()) std::abort();
  h.Quiet();
  // The first byte picks the modes and the country; NUL bytes cut the text
  // into pieces that come as words (blanks inside a word stay).
  if (size > 0) {
    h.state().modes.roman = data[0] % 3;
    h.state().modes.punct = (data[0] / 3) % 3;
    h.state().current.country = data[0] & 0x80 ? 850 : 826;
    ++data, --size;
  }
  std::string piece;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == 0) {
      if (!piece.empty()) h.Word(piece);
      piece.clear();
      if (i % 7 == 3) h.Run();
    } else {
      piece += static_cast<char>(data[i]);
    }
  }
  h.Item(SycImmediate(SYC_FIN, 2));
  h.Run();
  if (h.last_code() != SYC_FIN) std::abort();
  return 0;
}

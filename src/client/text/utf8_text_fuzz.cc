// Any bytes through the UTF-8 conversion: no crash, and what comes out is
// text the engine can take (no NUL, no control byte other than white space,
// no byte that Windows-1252 leaves undefined), with a message whenever
// something was left out.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/text/utf8_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const SycUtf8Text t = SycFromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  for (char ch : t.text) {
    const auto b = static_cast<unsigned char>(ch);
    const bool blank = b == '\t' || b == '\n' || b == '\r' || b == '\f' || b == '\v';
    if ((b < 0x20 && !blank) || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
      __builtin_trap();
  }
  if ((t.dropped > 0 || t.invalid > 0) != !t.message.empty()) __builtin_trap();
  return 0;
}

// Token item payloads from outside: LngstParse must refuse what does not
// fit and read nothing beyond the payload; what it accepts, written again
// and read back, gives the same values.
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/trace.h"
#include "ling/lngst.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    SycTraceToStream(nullptr);
    return true;
  }();
  (void)quiet;
  // An exact copy, so that AddressSanitizer catches any read past the end.
  std::vector<uint8_t> payload(data, data + size);
  const int length = size > 32767 ? 32767 : static_cast<int>(size);
  CellPtr c(CellNew());
  if (!LngstParse(payload.data(), length, c.get(), nullptr)) {
    if (CellKeyCount(c.get()) != 0) __builtin_trap();
    return 0;
  }
  uint8_t out[LNGST_ITEM_MAX];
  const int n = LngstBuild(c.get(), out, false, nullptr, nullptr);
  if (n == 0) return 0;  // longer than a writer may make
  CellPtr back(CellNew());
  if (!LngstParse(out, n, back.get(), nullptr)) __builtin_trap();
  for (Atom key : kLngstAtoms) {
    const char* a = CellGetText(key, c.get());
    const char* b = CellGetText(key, back.get());
    if ((a == nullptr) != (b == nullptr) || (a && std::strcmp(a, b) != 0)) __builtin_trap();
  }
  return 0;
}

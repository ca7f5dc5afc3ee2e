// Any abbreviation file gives a table whose index is sorted and whose every
// entry is found by its own abbreviation.
#include <cstring>

#include "appl/fuzz_support.h"
#include "modules/abrev/abrev.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = SycFuzzFile(data, size, "abb.txt");
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return 0;
  const SycOff head = AbrevReadTable(f, path.c_str());
  std::fclose(f);
  AbrevTable table;
  if (!head) return 0;
  if (!AbrevTableAt(head, &table)) __builtin_trap();
  for (int i = 0; i < table.count; ++i) {
    const char* abbrev = SycStaticPtr<const char>(SYC_AREA_EXEC, table.index[i]);
    if (i > 0 && std::strcmp(SycStaticPtr<const char>(SYC_AREA_EXEC, table.index[i - 1]), abbrev) > 0)
      __builtin_trap();
    if (abbrev[0] && !AbrevLookup(table, abbrev)) __builtin_trap();
  }
  return 0;
}

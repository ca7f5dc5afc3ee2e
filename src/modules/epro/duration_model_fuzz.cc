// Any model file is read or refused without a fault; a model that is read
// passes the block checks, and lookups in it end.
#include "appl/fuzz_support.h"
#include "modules/epro/duration_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = SycFuzzFile(data, size, "fuzz.mdl");
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return 0;
  std::vector<uint8_t> block;
  const bool ok = EproModelCompile(f, path.c_str(), &block);
  std::fclose(f);
  // A damaged block is refused by the checks, never read outside.
  const EproModel* m = EproModelView(block.data(), block.size());
  if (ok && !m) __builtin_trap();
  if (!m) return 0;
  static const char* const kParams[][4] = {
      {"coda", "t", "1/1", "final"}, {"open", "a", "0", "non-final"}, {"onset", "s", "1/2", "final"}};
  for (const auto& p : kParams) {
    double mean, deviation;
    EproModelLookup(m, p, 4, &mean, &deviation);
  }
  return 0;
}

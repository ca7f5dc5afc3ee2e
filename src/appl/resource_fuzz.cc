// Any resource file gives either a list of entries or the refusal.
#include <cstring>

#include "appl/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = SycFuzzFile(data, size, "rsrc.dsc");
  if (SycLoadResources(path.c_str())) {
    const char* dir = SycResource(nullptr, {});
    if (dir == nullptr || std::strlen(dir) == 0) __builtin_trap();
    SycResource(nullptr, {"Syc", "CanauxDsc"});
    SycResource(nullptr, {"Syc", "VoxDsc"});
  }
  return 0;
}

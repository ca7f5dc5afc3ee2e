// Parses arbitrary command lines (arguments separated by NUL bytes) as the
// kernel's options and walks them with the modules' option iterator.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size && args.size() < 64; ++i) {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back().push_back(static_cast<char>(data[i]));
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  const int argc = static_cast<int>(argv.size());
  SycOptions o;
  std::vector<std::string> errors;
  SycParseOptions(argc, argv.data(), &o, &errors);
  // Each letter is found once: the walk ends within the letters there are,
  // and every position it gives is an argument.
  int pos = -1, letters = 0;
  for (int c; (c = SycNextOption(argc, argv.data(), &pos)) != 0;) {
    if (pos < 0 || pos >= argc || ++letters > static_cast<int>(size) + 1) __builtin_trap();
    // Take the value after every third letter, as a module does.
    if (letters % 3 == 0 && pos + 1 < argc) ++pos;
  }
  return 0;
}

// Fuzz support: the input written as a description file in a scratch
// directory of the process, with static data started anew for each input.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "appl/resource.h"
#include "appl/voice.h"
#include "kernel/static_data.h"

inline std::string& SycFuzzDir() {
  static std::string dir;
  return dir;
}

inline std::string SycFuzzFile(const uint8_t* data, size_t size, const char* name) {
  std::string& dir = SycFuzzDir();
  if (dir.empty()) {
    char tmpl[] = "/tmp/talivo_fuzz_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    dir = tmpl;
    std::atexit([] { std::filesystem::remove_all(SycFuzzDir()); });
  }
  std::string path = dir + "/" + name;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  SycResourcesForget();
  SycVoicesForget();
  SycStaticDataReset();
  SycStaticDataStart(nullptr, nullptr, 0, 0);
  return path;
}

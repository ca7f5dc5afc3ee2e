#include "client/lib/lib_paths.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "client/install_layout.h"
#include "platform/settings.h"

std::string TalivoLibDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&TalivoLibDirectory), &info) == 0 || info.dli_fname == nullptr) return ".";
  char real[PATH_MAX];
  std::string path = realpath(info.dli_fname, real) ? std::string(real) : std::string(info.dli_fname);
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string TalivoLibSettingsFile(const char* given, std::string* why) {
  const std::string path = given != nullptr && *given != '\0'
                               ? std::string(given)
                               : TalivoLayoutFrom(TalivoLibDirectory(), TalivoSelf::kLibrary).settings;
  if (path.empty() || access(path.c_str(), R_OK) != 0) {
    *why = "the settings file " + path + " is missing or unreadable (build the data, give talivo_options.settings, or set " +
           kPlatSettingsEnv + ")";
    return "";
  }
  return path;
}

std::string TalivoLibServerProgram(std::string* why) {
  const std::string path = TalivoLayoutFrom(TalivoLibDirectory(), TalivoSelf::kLibrary).server;
  if (path.empty() || access(path.c_str(), X_OK) != 0) {
    *why = "the server program " + path + " is missing";
    return "";
  }
  return path;
}

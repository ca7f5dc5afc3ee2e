/*
 * Finds the library's own directory by asking dladdr about one of its functions, then looks for
 * files relative to it. FirstBeside tries relative candidates in order and returns the resolved
 * path of the first that passes access with the given mode. The settings lookup prefers a given
 * path, then the environment variable, then those candidates, and checks that the result is
 * readable. The server lookup needs an executable candidate.
 */
#include "client/lib/lib_paths.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

#include "platform/settings.h"

namespace {

// The first of the candidates (relative to the library's directory) that
// passes access(mode); empty when none does.
std::string FirstBeside(std::initializer_list<const char*> candidates, int mode) {
  const std::string dir = TalivoLibDirectory();
  for (const char* c : candidates) {
    const std::string path = dir + "/" + c;
    char real[PATH_MAX];
    // When realpath fails, the unresolved path is returned rather than dropping a file that access
    // accepted.
    if (access(path.c_str(), mode) == 0) return realpath(path.c_str(), real) ? std::string(real) : path;
  }
  return "";
}

}  // namespace

std::string TalivoLibDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&TalivoLibDirectory), &info) == 0 || info.dli_fname == nullptr) return ".";
  char real[PATH_MAX];
  std::string path = realpath(info.dli_fname, real) ? std::string(real) : std::string(info.dli_fname);
  const size_t slash = path.rfind('/');
  // A file at the root, such as "/x.so", gives "/", and a name without a slash gives ".".
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string TalivoLibSettingsFile(const char* given, std::string* why) {
  std::string path;
  if (given != nullptr && *given != '\0') {
    path = given;
  } else if (const char* env = std::getenv(kPlatSettingsEnv); env != nullptr && *env != '\0') {
    path = env;
  } else {
    // The build tree (lib/ and data/ side by side), then an installed
    // prefix (lib/ or lib/<triplet>/, and share/talivo).
    path = FirstBeside({"../data/talivo.reg", "../share/talivo/talivo.reg", "../../share/talivo/talivo.reg"}, R_OK);
    if (path.empty()) {
      *why = "no settings file beside the library in " + TalivoLibDirectory() +
             " (build the data, give talivo_options.settings, or set " + kPlatSettingsEnv + ")";
      return "";
    }
  }
  // A given or environment path is checked only here; a found candidate already passed R_OK and is
  // checked again.
  if (access(path.c_str(), R_OK) != 0) {
    *why = "the settings file " + path + " is missing or unreadable";
    return "";
  }
  return path;
}

std::string TalivoLibServerProgram(std::string* why) {
  const std::string path =
      FirstBeside({"mirsrv", "../bin/mirsrv", "../libexec/talivo/mirsrv", "../../bin/mirsrv",
                   "../../libexec/talivo/mirsrv"}, X_OK);
  // Only an empty result sets *why; the empty string is what the caller gets back.
  if (path.empty()) *why = "no server program (mirsrv) beside the library in " + TalivoLibDirectory();
  return path;
}

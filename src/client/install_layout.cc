/*
 * Picks the settings file and the server program for a talivo program or library from its own
 * directory. The environment variable comes first, then a build tree beside the directory, then
 * the installed paths reached through the configured relative paths.
 */
#include "client/install_layout.h"

#include <sys/stat.h>

#include <cstdlib>

#include "client/install_dirs.h"
#include "platform/settings.h"

namespace {

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The result always ends in '/', and an empty dir counts as "."; for example, Join("/p/bin",
// "../share") gives "/p/bin/../share/".
std::string Join(std::string dir, const char* rel) {
  if (dir.empty()) dir = ".";
  if (dir.back() != '/') dir.push_back('/');
  if (*rel == '\0') return dir;
  return dir + rel + "/";
}

}  // namespace

TalivoLayout TalivoLayoutFrom(const std::string& self_dir, TalivoSelf self) {
  const std::string dir = Join(self_dir, "");
  const bool program = self == TalivoSelf::kProgram;
  const std::string installed_data = Join(dir, program ? kTalivoBinToData : kTalivoLibToData);
  const std::string installed_server = Join(dir, program ? kTalivoBinToServer : kTalivoLibToServer);

  TalivoLayout l;
  const std::string built_settings = dir + "../data/" + kPlatSettingsFile;
  const char* env = std::getenv(kPlatSettingsEnv);
  if (env != nullptr && env[0] != '\0') {
    l.settings = env;
  } else if (IsFile(built_settings)) {
    l.settings = built_settings;
  } else {
    l.settings = installed_data + kPlatSettingsFile;
  }
  // When no candidate exists, the loop leaves the last one, the installed path, for the caller to
  // report.
  for (const std::string& server : {dir + "mirsrv", dir + "../bin/mirsrv", installed_server + "mirsrv"}) {
    l.server = server;
    if (IsFile(server)) break;
  }
  return l;
}

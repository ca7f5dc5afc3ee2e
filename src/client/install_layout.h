// Where a talivo program or library finds its settings file and its server
// program, from the directory of its own file. Both the build tree and an
// installed prefix are relocatable: nothing here holds an absolute path.
//
//   settings: $TALIVO_REGISTRY when set and not empty; else the build
//             tree's DIR/../data/talivo.reg when it exists; else the
//             installed DATADIR/talivo/talivo.reg.
//   server:   the build tree's DIR/mirsrv or DIR/../bin/mirsrv when it
//             exists; else the installed LIBEXECDIR/talivo/mirsrv.
//
// The installed paths are reached from DIR by the relative paths from the
// install's bindir (a program) or libdir (a library) to its datadir and
// libexecdir, computed when the build is configured, so that a prefix
// moved as a whole keeps working and a libdir such as lib/x86_64-linux-gnu
// finds the same files.
#pragma once

#include <string>

enum class TalivoSelf {
  kProgram,  // the directory is the one of a program (bindir when installed)
  kLibrary,  // the directory is the one of the library (libdir when installed)
};

struct TalivoLayout {
  std::string settings;  // the settings file (it may not exist: the caller says so)
  std::string server;    // the server program (it may not exist)
};

// The settings file and server for a file in `self_dir` (no final slash
// needed). Paths are returned as found, not checked for readability.
TalivoLayout TalivoLayoutFrom(const std::string& self_dir, TalivoSelf self);

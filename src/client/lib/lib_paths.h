// Where the library finds the engine's settings and its server program:
// relative to the library's own file (the build tree's lib/, or an
// installed prefix's library directory), not to the program that loaded it.
#pragma once

#include <string>

// The settings file: `given` when not null, else $TALIVO_REGISTRY when set,
// else the build tree's data/talivo.reg or the installed share/talivo/talivo.reg
// beside the library. Empty with *why set when the file is missing.
std::string TalivoLibSettingsFile(const char* given, std::string* why);

// The server program (mirsrv) beside the library. Empty with *why set when
// there is none.
std::string TalivoLibServerProgram(std::string* why);

// The directory of the file this code was loaded from (the shared library,
// or the program the static library is linked into).
std::string TalivoLibDirectory();

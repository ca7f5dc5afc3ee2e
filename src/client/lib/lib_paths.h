// Where the library finds the engine's settings and its server program:
// from the library's own file (client/install_layout.h: the build tree, or
// an installed prefix's library directory), not from the program that
// loaded it.
#pragma once

#include <string>

// The settings file: `given` when not null or empty, else the layout's
// ($TALIVO_REGISTRY, the build tree's, the installed one). Empty with *why
// set when the file is missing.
std::string TalivoLibSettingsFile(const char* given, std::string* why);

// The server program of the layout. Empty with *why set when there is
// none.
std::string TalivoLibServerProgram(std::string* why);

// The directory of the file this code was loaded from (the shared library,
// or the program the static library is linked into).
std::string TalivoLibDirectory();

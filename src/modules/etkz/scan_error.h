// Failures of the generated scanner: the scanner's own fatal errors end the
// scan of a line instead of the process.
#pragma once

#include <cstddef>

namespace etkz {

struct ScanState;

struct ScanError {
  const char* message;
};

[[noreturn]] void ScanFailed(const char* message);

// Runs the generated scanner over a line (length bytes and two NULs).
int RunScanner(ScanState& state, char* line, size_t length, const char** error);

}  // namespace etkz

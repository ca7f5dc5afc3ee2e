/*
 * Wraps one ScanState in the opaque Scanner handle. Every per-line field is reset before each
 * ScanLine runs the generated scanner. The caller's ScanModes, held by reference, carry escape
 * settings across lines.
 */
#include "modules/etkz/scanner.h"

#include <new>

#include "modules/etkz/scan_error.h"
#include "modules/etkz/scan_state.h"

namespace etkz {

struct Scanner {
  ScanState state;
};

Scanner* ScannerNew() { return new (std::nothrow) Scanner(); }

void ScannerFree(Scanner* s) { delete s; }

int ScanLine(Scanner* s, char* line, size_t length, int country, ScanModes& modes,
             const TokenSink& sink, const char** error) {
  ScanState& st = s->state;
  st.modes = &modes;
  st.country = country;
  st.sink = sink;
  st.abbrev = false;
  st.new_group = true;
  st.group = 0;
  st.line = line;
  st.match = 0;
  st.one = false;
  *error = nullptr;
  return RunScanner(st, line, length, error);
}

}  // namespace etkz

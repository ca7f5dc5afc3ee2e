// The logical-line reader shared by every description file of the engine.
//
// A logical line is one or more physical lines: empty lines and lines that
// begin with "//" are skipped; a line ending in a backslash (and holding no
// "//") goes on on the next physical line, the backslash and the blanks
// before it becoming one blank; "//" starts a comment running to the end of
// the line; leading and trailing blanks are dropped and a line left empty is
// skipped. Blanks are blank, tab, CR, LF, FF and VT.
#pragma once

#include <cstdio>

enum SycLineStatus {
  SYC_LINE_OK = 0,        // a line was returned
  SYC_LINE_END = 1,       // end of the file
  SYC_LINE_TOO_LONG = 2,  // a physical line filled the buffer (reported)
  SYC_LINE_ERROR = 3,     // read error (reported)
};

// Reads the next logical line into buf (size bytes, the NUL included: with
// 512 bytes a physical line holds at most 510 characters before its
// newline). Returns a pointer to its first non-blank character, or null at
// the end of the file, on a read error or for an over-long line; *status,
// when given, says which.
char* fgetuns(char* buf, int size, FILE* file, SycLineStatus* status = nullptr);

// Writes a text of any length to the trace at level 1, in pieces the trace
// accepts.
void SycTraceLongText(const char* text);

// True for the blanks of description files.
inline bool SycIsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

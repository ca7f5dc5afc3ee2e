#include "appl/fgetuns.h"

#include <cstring>

#include "kernel/trace.h"

namespace {

// Reads one physical line into buf[0..size). Returns false at the end of the
// file (nothing read) or on a read error; *too_long when the line filled the
// buffer without its newline.
bool ReadPhysical(char* buf, int size, FILE* file, bool* too_long) {
  *too_long = false;
  if (size < 2) {  // not even one character and the NUL fit
    *too_long = true;
    buf[0] = '\0';
    return true;
  }
  if (std::fgets(buf, size, file) == nullptr) return false;
  size_t n = std::strlen(buf);
  if (n == static_cast<size_t>(size) - 1 && buf[n - 1] != '\n') *too_long = true;
  return true;
}

}  // namespace

void SycTraceLongText(const char* text) {
  // The trace takes at most 511 characters a report: long texts go in pieces.
  constexpr int kPiece = 400;
  for (size_t n = std::strlen(text); n > 0;) {
    int piece = n > kPiece ? kPiece : static_cast<int>(n);
    SycTrace(SYC_TRACE_PLAIN, "%.*s", piece, text);
    text += piece;
    n -= static_cast<size_t>(piece);
  }
}

char* fgetuns(char* buf, int size, FILE* file, SycLineStatus* status) {
  SycLineStatus dummy;
  if (status == nullptr) status = &dummy;
  *status = SYC_LINE_END;
  if (buf == nullptr || size <= 0 || file == nullptr) return nullptr;
  buf[0] = '\0';

  for (;;) {
    // Gather one logical line from as many physical lines as it continues on.
    size_t len = 0;
    bool any = false;
    for (;;) {
      bool too_long = false;
      if (!ReadPhysical(buf + len, size - static_cast<int>(len), file, &too_long)) break;
      any = true;
      if (too_long) {
        SycTrace(SYC_TRACE_ATTENTION, "STANDARD.C: line too long:\n");
        SycTraceLongText(buf);
        SycTrace(SYC_TRACE_PLAIN, "...\n");
        *status = SYC_LINE_TOO_LONG;
        return nullptr;
      }
      len = std::strlen(buf);
      // A backslash just before the newline (a CR between the two is allowed
      // for files written on other systems) continues the line.
      size_t end = len;
      if (end > 0 && buf[end - 1] == '\n') --end;
      if (end > 0 && buf[end - 1] == '\r') --end;
      bool continued = end > 0 && buf[end - 1] == '\\' && end < len &&
                       std::strstr(buf, "//") == nullptr;
      if (!continued) break;
      size_t cut = end - 1;
      while (cut > 0 && SycIsBlank(buf[cut - 1])) --cut;
      buf[cut] = ' ';
      buf[cut + 1] = '\0';
      len = cut + 1;
    }
    if (!any) {
      if (std::ferror(file)) {
        SycTrace(SYC_TRACE_ATTENTION, "fgetuns() :ferror %d de fgets:fgetuns->[%s]\r\n",
                 std::ferror(file), buf);
        *status = SYC_LINE_ERROR;
      }
      return nullptr;
    }
    // The continuation may have ended at the end of the file: the line read
    // so far is still a line.
    char* p = buf;
    if (p[0] == '/' && p[1] == '/') continue;
    while (SycIsBlank(*p)) ++p;
    if (char* comment = std::strstr(p, "//")) *comment = '\0';
    size_t n = std::strlen(p);
    while (n > 0 && SycIsBlank(p[n - 1])) --n;
    p[n] = '\0';
    if (n == 0) continue;
    *status = SYC_LINE_OK;
    return p;
  }
}

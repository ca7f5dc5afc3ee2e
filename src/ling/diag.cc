/*
 * Formats each diagnostic into 512 bytes, truncating longer text, and traces it at attention level
 * only above level 7.
 */
#include "ling/diag.h"

#include <cstdarg>
#include <cstdio>

#include "kernel/trace.h"

bool LingDiagWanted() { return SycTraceLevel() > 7; }

void LingDiag(const char* format, ...) {
  if (!LingDiagWanted()) return;
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  SycTrace(SYC_TRACE_ATTENTION, "%s", text);
}

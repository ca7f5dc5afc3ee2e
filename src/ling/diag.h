// Diagnostics of the cell and dlist library. They are detail lines for
// whoever debugs a module: they go to the trace only when its level is
// above 7; the result values are what callers act on.
#pragma once

bool LingDiagWanted();
void LingDiag(const char* format, ...) __attribute__((format(printf, 1, 2)));

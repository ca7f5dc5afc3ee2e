// Test support: two tasks joined by a rotating buffer, so that a test can
// put items through the writer side and read them back on the reader side
// with the kernel's own stream operations.
#pragma once

#include <string>

#include "kernel/stream.h"
#include "ling/cell.h"

struct TaskPipe {
  SycTask from, to;
  TaskPipe() { SykLinkBuffer(&from, &to); }
  ~TaskPipe() {
    for (SycTask* t : {&from, &to}) {
      SykCloseOut(t);
      SykCloseIn(t);
      SycClose(t);
    }
  }
  TaskPipe(const TaskPipe&) = delete;
  TaskPipe& operator=(const TaskPipe&) = delete;
};

// The cell's string value under key, or "-" when there is none.
inline std::string Value(Atom key, Cell* c) {
  const char* s = CellGetText(key, c);
  return s ? s : "-";
}

// The trace: the one place every diagnostic of the engine goes to.
//
// A report has a level that says how grave it is (and chooses its prefix);
// levels never filter. Whether optional lines are written at all is decided
// by the caller from SycTraceLevel().
#pragma once

#include <cstdio>

struct SycTask;

// Report levels.
enum {
  SYC_TRACE_FONCTION = 0,
  SYC_TRACE_PLAIN = 1,
  SYC_TRACE_ATTENTION = 2,
  SYC_TRACE_INTERVENTION = 3,
  SYC_TRACE_PERTE = 4,
  SYC_TRACE_FATALE = 5,
  SYC_TRACE_ERREUR = 6,
  SYC_TRACE_MESSAGE = 9,
};

// Chooses the trace file as the process option does: "-" is the standard
// output, "null" or an empty name (or nullptr) no trace, anything else a text
// file created anew. When the file cannot be opened the trace goes to the
// standard error, after a line that says so. Closes any earlier trace file.
void SycTraceOpen(const char* name);
// Sends the trace to an open stream the caller keeps (tests, the server).
void SycTraceToStream(FILE* stream);
// Closes the trace file (not the standard streams); nothing is written after.
void SycTraceClose();
bool SycTraceIsOpen();

void SycTraceSetName(const char* name);  // written by SycTraceWhere
const char* SycTraceName();
void SycTraceSetLevel(int level);        // verbosity of optional lines
int SycTraceLevel();
void SycTraceSetDebugLevel(int level);   // verbosity of the master's own lines
int SycTraceDebugLevel();

// Writes the level's prefix, then the formatted text (at most 511
// characters), flushing after each.
void SycTrace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Keeps the first report at a level from ATTENTION to ERREUR made from now
// on, written to a trace file or not, so that a caller can say why a step
// failed (the server, when an engine image is refused). Empty until then.
void SycTraceKeepFirstProblem();
const char* SycTraceFirstProblem();

// Writes where a report comes from: the trace name, the task (module, set,
// channel, position) or 28 blanks, and "<file, line N>" when a file is given.
void SycTraceWhere(const SycTask* task, const char* file, int line);

// Time since the execution started, as "sss.mmm".
void SycElapsedStart();
const char* SycElapsedText();

// A report preceded by its source position: SYC_REPORT(level, task, format, ...).
#define SYC_REPORT(level, task, ...)                \
  do {                                              \
    SycTraceWhere((task), __FILE__, __LINE__);      \
    SycTrace((level), __VA_ARGS__);                 \
  } while (0)

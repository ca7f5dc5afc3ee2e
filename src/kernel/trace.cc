/*
 * Keeps one process-wide trace state behind a mutex: the target stream and whether it was opened
 * here, the trace name, two verbosity levels, an optional capture of the first grave report, and
 * the origin of elapsed time. SycTraceOpen and SycTraceToStream first close only a file the trace
 * opened itself, so standard streams and streams kept by callers stay open. SycTrace formats into
 * a fixed buffer, keeps the first grave report when asked, then writes the prefix and the text and
 * flushes. SycTraceWhere writes the position line that SYC_REPORT puts before a report.
 */
#include "kernel/trace.h"

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>

#include "kernel/task.h"

namespace {

struct TraceState {
  std::mutex mu;
  FILE* file = nullptr;
  // Standard streams and streams passed by callers are never owned, so CloseLocked only drops
  // them.
  bool owned = false;  // the file was opened here and is closed here
  std::string name;
  int level = 0;
  int debug_level = 0;
  bool keeping = false;       // SycTraceKeepFirstProblem was called
  std::string first_problem;  // the first grave report since
  // Set when the state is first built, so SycElapsedText counts from that point until
  // SycElapsedStart is called.
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// A function-local static, built on first use whatever the order in which files are initialized.
TraceState& State() {
  static TraceState s;
  return s;
}

const char* Prefix(int level) {
  switch (level) {
    case 0: return "\nFONCTION\t";
    case 1: return "";
    case 2: return "\tATTENTION      \t";
    case 3: return "\tINTERVENTION   \t";
    case 4: return "\tPERTE DE CANAL \t";
    case 5: return "\tERREUR FATALE  \t";
    case 6: return "\tERREUR         \t";
    case 9: return "MESSAGE\t";
    // Level 1 has no prefix; levels 7, 8, anything above 9 and negative levels all fall back to
    // "SYC\t".
    default: return "SYC\t";
  }
}

// The caller holds mu; the file is reset even when it is not owned, so later reports are dropped
// until a new target is set.
void CloseLocked(TraceState& s) {
  if (s.file && s.owned) std::fclose(s.file);
  s.file = nullptr;
  s.owned = false;
}

}  // namespace

void SycTraceOpen(const char* name) {
  TraceState& s = State();
  std::lock_guard lock(s.mu);
  CloseLocked(s);
  // A null, empty or "null" name leaves no trace at all, and any earlier trace file has already
  // been closed.
  if (name == nullptr || name[0] == '\0' || std::strcmp(name, "null") == 0) return;
  if (std::strcmp(name, "-") == 0) {
    s.file = stdout;
    return;
  }
  s.file = std::fopen(name, "w");
  if (s.file) {
    s.owned = true;
    return;
  }
  // The stderr fallback is not owned, so a later close flushes it and never closes it.
  s.file = stderr;
  std::fprintf(stderr, "sortie d'erreur sur stderr, impossible d'ouvrir %s\n", name);
  std::fflush(stderr);
}

void SycTraceToStream(FILE* stream) {
  TraceState& s = State();
  std::lock_guard lock(s.mu);
  CloseLocked(s);
  s.file = stream;
}

void SycTraceClose() {
  TraceState& s = State();
  std::lock_guard lock(s.mu);
  // Flushes first, because a standard stream is only dropped here and never closed.
  if (s.file) std::fflush(s.file);
  CloseLocked(s);
}

bool SycTraceIsOpen() {
  TraceState& s = State();
  std::lock_guard lock(s.mu);
  return s.file != nullptr;
}

void SycTraceSetName(const char* name) {
  TraceState& s = State();
  std::lock_guard lock(s.mu);
  s.name = name ? name : "";
}
const char* SycTraceName() { return State().name.c_str(); }
void SycTraceSetLevel(int level) { State().level = level; }
int SycTraceLevel() { return State().level; }
void SycTraceSetDebugLevel(int level) { State().debug_level = level; }
int SycTraceDebugLevel() { return State().debug_level; }

void SycTrace(int level, const char* format, ...) {
  TraceState& s = State();
  std::lock_guard lock(s.mu);
  // Keeping needs a capture in progress with nothing kept yet and a level from ATTENTION to
  // ERREUR, so MESSAGE reports at level 9 are never kept.
  const bool keep = s.keeping && s.first_problem.empty() && level >= SYC_TRACE_ATTENTION &&
                    level <= SYC_TRACE_ERREUR;
  if (s.file == nullptr && !keep) return;
  // vsnprintf cuts the text to 511 characters plus the terminator; 2000 characters come out as
  // 511. The text is formatted even without a file so that a grave report can still be kept.
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (keep) s.first_problem = text;
  if (s.file == nullptr) return;
  std::fputs(Prefix(level), s.file);
  std::fputs(text, s.file);
  std::fflush(s.file);
}

void SycTraceKeepFirstProblem() {
  TraceState& s = State();
  std::lock_guard lock(s.mu);
  s.keeping = true;
  s.first_problem.clear();
}

const char* SycTraceFirstProblem() {
  TraceState& s = State();
  std::lock_guard lock(s.mu);
  return s.first_problem.c_str();
}

void SycTraceWhere(const SycTask* task, const char* file, int line) {
  TraceState& s = State();
  std::lock_guard lock(s.mu);
  if (s.file == nullptr) return;
  // The name is left-justified in 8 columns: "wsyc" becomes "wsyc" followed by four blanks.
  std::fprintf(s.file, "%-8s", s.name.c_str());
  if (task) {
    static const char* const kSets[] = {" in", "syn", "out"};
    const char* set = task->set >= 0 && task->set <= 2 ? kSets[task->set] : "???";
    std::fprintf(s.file, "%10s:%s[%d][%d] ", task->module_name ? task->module_name : "", set,
                 task->channel, task->position);
  } else {
    std::fprintf(s.file, "%28s", "");
  }
  if (file) {
    // Only '/' separates directories: "/src/front/predoc.cc" is written as "predoc.cc".
    const char* base = std::strrchr(file, '/');
    std::fprintf(s.file, "<%s, line %d>\n", base ? base + 1 : file, line);
  }
  std::fflush(s.file);
}

void SycElapsedStart() { State().start = std::chrono::steady_clock::now(); }

const char* SycElapsedText() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - State().start)
                .count();
  // Each thread has its own buffer, so the text stays valid until the same thread calls again.
  thread_local char buf[32];
  // 83456 ms gives "083.456": whole seconds on three digits, then the milliseconds.
  std::snprintf(buf, sizeof buf, "%03ld.%03ld", static_cast<long>(ms / 1000),
                static_cast<long>(ms % 1000));
  return buf;
}

/*
 * Reads the channel description text into one build per task set (IN, SYN, OUT), completes its
 * scheduling and stores it as one SycChannelDesc in the execution area, then checks that record
 * against the module table and fills the table's missing methods. SycLoadChannelDesc first splits
 * each module's name-and-version text into process-wide version records and puts the short names
 * into the table, so the names on "mdl" lines are matched against short names. The record is built
 * by LoadChannelFile, the loader that SycLoadStad is given, and is checked again afterwards with
 * ValidDesc.
 */
#include "appl/channel.h"

#include <cerrno>
#include <climits>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "appl/fgetuns.h"
#include "appl/resource.h"
#include "appl/stored.h"
#include "kernel/plain.h"
#include "kernel/trace.h"
#include "kernel/voice_names.h"

namespace {

// The record and all its texts live in this area; SycChannelText reads offsets from it, and
// SycLoadChannelDesc refuses a record found in any other area.
constexpr int kArea = SYC_AREA_EXEC;
// Indexed by SYC_SET_*; used in messages, in the listing and by SycSetName.
constexpr const char* kSetNames[SYC_NB_SET] = {"IN_SET", "SYN_SET", "OUT_SET"};

// ---------------------------------------------------------------------------
// Version records of the module table.

struct Versions {
  // The table whose names were replaced by short names; records and original are indexed like it.
  SycModule* table = nullptr;
  std::vector<SycModuleVersion> records;
  std::vector<const char*> original;  // the table's texts, given back at free
};

// One set of records per process; a call with another table frees the earlier records and restores
// that table's names first.
Versions& TheVersions() {
  static Versions v;
  return v;
}

// Copies n bytes and adds a NUL; a null return from malloc is passed on, and SplitVersion checks
// for it.
char* Dup(const char* s, size_t n) {
  char* d = static_cast<char*>(std::malloc(n + 1));
  if (d) {
    std::memcpy(d, s, n);
    d[n] = '\0';
  }
  return d;
}

// Zeroes the record after freeing it, so a second free does nothing and the check for an already
// split name sees null.
void FreeRecord(SycModuleVersion& r) {
  std::free(r.name);
  std::free(r.version);
  std::free(r.rest);
  r = SycModuleVersion{};
}

// First word is the name, the second is the version, and what follows, up to the end of the line,
// is the rest. For example "ctl 2.1 extra words" gives "ctl", "2.1" and "extra words". A name
// followed directly by a newline gives an empty version and rest, and a null text gives three
// empty strings.
bool SplitVersion(const char* text, SycModuleVersion* r) {
  auto sep = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  const char* p = text ? text : "";
  const char* e = p;
  while (*e && !sep(*e)) ++e;
  r->name = Dup(p, static_cast<size_t>(e - p));
  while (*e == ' ' || *e == '\t') ++e;
  const char* v = e;
  while (*e && !sep(*e)) ++e;
  r->version = Dup(v, static_cast<size_t>(e - v));
  while (*e == ' ' || *e == '\t') ++e;
  const char* rest = e;
  while (*e && *e != '\n' && *e != '\r') ++e;
  r->rest = Dup(rest, static_cast<size_t>(e - rest));
  if (r->name && r->version && r->rest) return true;
  // On any failed copy, the partial record is freed, so the caller finds all three fields null.
  FreeRecord(*r);
  SYC_REPORT(SYC_TRACE_FATALE, nullptr,
             "impossible dynamic memory allocation  for SycModuleVersion in %s, line %d\n",
             __FILE__, __LINE__);
  return false;
}

// ---------------------------------------------------------------------------
// The description while it is read.

struct SetBuild {
  // Set by any mdl, i/o, vox or prm line; for an unnamed process, ReadDescription uses it to tell
  // when the first definition has ended.
  bool defined = false;
  int scheduling = SYC_SCHED_PASSED;
  // Defaults makes this one task, the null module.
  int count = 1;
  int tasks[MAX_SYC_TASK] = {};
  int method = SYC_LINE_SYC;
  bool has_name = false;
  std::string name;
  // Voice marks as in SycChannelSpec: 0 not handled, 1 first named, 2 further named, 3 after ";".
  int vox[MAX_SYC_VOX] = {};
  bool has_params = false;
  std::string params;
};

struct Build {
  const char* file = "";
  SycModule* modules = nullptr;
  int count = 0;
  // Index of the last table entry, the null pseudo-module.
  int null_index = 0;
  // Modules named on mdl lines; when the record is stored, every task's module is marked as well,
  // including the default null task.
  bool used[MAX_SYC_MODULE] = {};
  SetBuild sets[SYC_NB_SET];
};

// Passed to LoadChannelFile through SycLoadStad as an untyped pointer.
struct LoadArgs {
  const char* process;
  SycModule* modules;
  int count;
};

// Each set starts with the null task. IN is scheduled as standard and the others as passed. SYN
// uses the rotating buffer and has no line name, while IN and OUT are named "-", which Complete
// later clears. Voice 0 gets mark 1 and every other voice gets mark 3.
void Defaults(Build* b) {
  for (int s = 0; s < SYC_NB_SET; ++s) {
    SetBuild& set = b->sets[s];
    set = SetBuild{};
    set.tasks[0] = b->null_index;
    set.scheduling = s == SYC_SET_IN ? SYC_SCHED_STANDARD : SYC_SCHED_PASSED;
    if (s == SYC_SET_SYN) {
      set.method = SYC_LINE_BUFFER;
    } else {
      set.has_name = true;
      set.name.assign(1, '-');  // (an assignment from a literal trips a GCC 12 false warning)
    }
    for (int v = 0; v < MAX_SYC_VOX; ++v) set.vox[v] = v == 0 ? 1 : 3;
  }
}

// Prefix test, so "INPUT" matches "IN" and "PROCESS" matches "PROCES".
bool StartsWith(const char* w, const char* prefix) {
  return std::strncmp(w, prefix, std::strlen(prefix)) == 0;
}

// Splits text into words at any of the separators.
std::vector<std::string> Words(const char* text, const char* seps) {
  std::vector<std::string> out;
  const char* p = text;
  for (;;) {
    while (*p && std::strchr(seps, *p)) ++p;
    if (!*p) break;
    const char* e = p;
    while (*e && !std::strchr(seps, *e)) ++e;
    out.emplace_back(p, e);
    p = e;
  }
  return out;
}

constexpr const char* kKeySeps = " \t\r\n";

// The second word selects the scheduling, and a header with no second word keeps the current
// value. A word that is neither a keyword nor a number from 50 to 1000 is refused, since strtol
// gives 0 for text: "OUT 200" means a 200 ms period, and "IN fast" is reported as 0.
bool SetLine(Build* b, int set, const std::vector<std::string>& w) {
  if (w.size() < 2) return true;
  const char* s = w[1].c_str();
  int value;
  if (!std::strcmp(s, "standard") || !std::strcmp(s, "polled")) {
    value = SYC_SCHED_STANDARD;
  } else if (StartsWith(s, "pass")) {
    value = SYC_SCHED_PASSED;
  } else if (!std::strcmp(s, "null") || !std::strcmp(s, "no") || StartsWith(s, "extern")) {
    value = SYC_SCHED_EXTERN;
  } else {
    long n = std::strtol(s, nullptr, 10);
    if (n < SYC_PERIOD_MIN || n > SYC_PERIOD_MAX) {
      // Clamps the value to int for the %d of the report, because strtol returns a long.
      int shown = n < INT_MIN ? INT_MIN : n > INT_MAX ? INT_MAX : static_cast<int>(n);
      SYC_REPORT(SYC_TRACE_FATALE, nullptr,
                 "Periodicite d'appel ( %d) incorrecte dans %s, ensemble %s. ( entre 50 et 1000 "
                 "ms.)\n",
                 shown, b->file, kSetNames[set]);
      return false;
    }
    value = static_cast<int>(n);
  }
  b->sets[set].scheduling = value;
  return true;
}

// Replaces the set's task list with the named modules in the given order. Each name must equal a
// table name exactly; after SycModuleVersionsMake, these are the short names. The same module
// named twice gives two tasks. Messages always report channel 1, since each set has one channel.
bool MdlLine(Build* b, int set, const char* rest) {
  SetBuild& sb = b->sets[set];
  std::vector<std::string> names = Words(rest, " \t:,.*;\n");
  int n = 0;
  for (const std::string& name : names) {
    int found = -1;
    for (int m = 0; m < b->count && found < 0; ++m)
      if (b->modules[m].name && name == b->modules[m].name) found = m;
    if (found < 0) {
      SYC_REPORT(SYC_TRACE_FATALE, nullptr, "Tache inconnue dans %s, ensemble %s, canal #%d: %s\n",
                 b->file, kSetNames[set], 1, name.c_str());
      return false;
    }
    // Tested before storing, so at most MAX_SYC_TASK tasks are kept and the error comes on the
    // next name.
    if (n == MAX_SYC_TASK) {
      SYC_REPORT(SYC_TRACE_FATALE, nullptr,
                 "Trop de taches declarees dans %s, ensemble %s, canal #%d. (max %d)\n", b->file,
                 kSetNames[set], 1, MAX_SYC_TASK);
      return false;
    }
    sb.tasks[n++] = found;
    b->used[found] = true;
  }
  if (n == 0) {  // no name: the channel keeps its one null task
    sb.tasks[0] = b->null_index;
    n = 1;
  }
  sb.count = n;
  return true;
}

// An optional method word, matched without regard to case, comes first; when it is missing, the
// method is syc. The next word, if any, becomes the line name; otherwise the earlier name stays.
// For example "i/o plain out.txt" gives method plain and name "out.txt", and "i/o data.in" gives
// method syc and name "data.in". A long name only draws a warning.
bool IoLine(Build* b, int set, const std::vector<std::string>& w) {
  if (set == SYC_SET_SYN) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr,
               "Ligne de communication externe dans l'ensemble SYN dans %s, canal #%d.)\n",
               b->file, 1);
    return false;
  }
  SetBuild& sb = b->sets[set];
  static constexpr struct {
    const char* word;
    int method;
  } kMethods[] = {{"syc", SYC_LINE_SYC},
                  {"syc_nblk", SYC_LINE_SYC_NBLK},
                  {"plain", SYC_LINE_PLAIN},
                  {"null", SYC_LINE_NULL}};
  size_t i = 1;
  int method = SYC_LINE_SYC;
  if (i < w.size()) {
    for (const auto& m : kMethods)
      if (strcasecmp(w[i].c_str(), m.word) == 0) {
        method = m.method;
        ++i;
        break;
      }
  }
  sb.method = method;
  if (i < w.size()) {
    const std::string& name = w[i];
    if (name.size() > SYC_LINE_NAME_LONG) {
      SYC_REPORT(SYC_TRACE_INTERVENTION, nullptr,
                 "Nom de ligne externe tres long dans %s, ensemble %s, canal #%d.):\n", b->file,
                 kSetNames[set], 1);
      SycTrace(SYC_TRACE_INTERVENTION, "\t%s\n", name.c_str());
      SycTrace(SYC_TRACE_INTERVENTION, "\tDanger uniquement pour fonction interactive\n");
    }
    sb.has_name = true;
    sb.name = name;
  }
  return true;
}

// Clears all marks and then marks the voices in order: the first named gets 1, later ones get 2,
// and everything after ";" gets 3. With voices A, B, C, "vox B ; C" gives A 0, B 1, C 3.
void VoxLine(Build* b, int set, const char* rest) {
  int* vox = b->sets[set].vox;
  for (int v = 0; v < MAX_SYC_VOX; ++v) vox[v] = 0;
  int voices = SycVoiceCount();
  if (voices > MAX_SYC_VOX) voices = MAX_SYC_VOX;
  int mark = 1;
  for (const std::string& w : Words(rest, " \t,\n")) {
    if (w == ";") {
      mark = 3;
    } else if (w == "+" || w == "all" || StartsWith(w.c_str(), "tou")) {
      for (int v = 0; v < voices; ++v)
        if (vox[v] == 0) vox[v] = mark == 1 ? 2 : mark;
      if (mark == 1) vox[0] = 1;
    } else {
      int v = SycVoiceIndex(w.c_str());
      if (v < 0 || v >= MAX_SYC_VOX) {
        SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "Unknown voice in %s : %s\n", b->file, w.c_str());
        // An unknown voice after the first position is only warned about and skipped; in the first
        // position, voice 0 takes its place.
        if (mark != 1) continue;
        v = 0;  // the default voice takes the place of the first one
      }
      if (vox[v] == 0) vox[v] = mark;
      if (mark == 1) mark = 2;
    }
  }
  // When no voice was named and no ";" came, voice 0 still gets mark 1, so "vox" alone keeps the
  // default voice.
  if (mark == 1) vox[0] = 1;
}

// One line of the description. Returns false after a level-5 report.
bool HandleLine(Build* b, int* set, const char* line) {
  std::vector<std::string> w = Words(line, kKeySeps);
  const char* key = w[0].c_str();
  const char* rest = line + std::strlen(key);
  while (SycIsBlank(*rest)) ++rest;
  if (StartsWith(key, "IN") || StartsWith(key, "SYN") || StartsWith(key, "OUT")) {
    *set = key[0] == 'I' ? SYC_SET_IN : key[0] == 'S' ? SYC_SET_SYN : SYC_SET_OUT;
    return SetLine(b, *set, w);
  }
  SetBuild& sb = b->sets[*set];
  if (!std::strcmp(key, "mdl")) {
    sb.defined = true;
    return MdlLine(b, *set, rest);
  }
  if (!std::strcmp(key, "i/o")) {
    sb.defined = true;
    return IoLine(b, *set, w);
  }
  if (!std::strcmp(key, "vox")) {
    sb.defined = true;
    VoxLine(b, *set, rest);
    return true;
  }
  if (!std::strcmp(key, "prm")) {
    sb.defined = true;
    sb.has_params = true;
    // Stored as written; it is not split into words.
    sb.params = rest;
    return true;
  }
  if (StartsWith(key, "GROUP")) return true;
  if (!std::strcmp(key, "canal") || !std::strcmp(key, "channel")) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr, "lignes \"canal\" interdites pour SYC_1, dans %s\n",
               b->file);
    return false;
  }
  if (!std::strcmp(key, "CONNECT")) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr, "lignes \"CONNECT\" interdites pour SYC_1, dans %s\n",
               b->file);
    return false;
  }
  SYC_REPORT(SYC_TRACE_FATALE, nullptr, "Cle de ligne (%s) inconnue dans %s\n", key, b->file);
  return false;
}

// Reads the lines of the description that belong to the process.
bool ReadDescription(Build* b, FILE* f, const char* process) {
  bool named = process != nullptr && process[0] != '\0';
  bool inside = !named;
  bool found = !named;
  int set = SYC_SET_SYN;
  char buf[SYC_CHANNEL_LINE];
  SycLineStatus st;
  // fgetuns hands out one logical line of at most SYC_CHANNEL_LINE bytes; at the end it returns
  // null and st says why.
  while (const char* line = fgetuns(buf, sizeof buf, f, &st)) {
    std::vector<std::string> w = Words(line, kKeySeps);
    if (StartsWith(w[0].c_str(), "PROCES")) {
      if (named) {
        if (inside) break;
        if (w.size() > 1 && w[1] == process) inside = found = true;
        continue;
      }
      bool any = false;
      for (const SetBuild& s : b->sets) any = any || s.defined;
      if (any) break;
      continue;
    }
    if (!inside) continue;
    if (!HandleLine(b, &set, line)) return false;
  }
  // A line that is too long or a read error makes the whole description fail, even after good
  // lines.
  if (st == SYC_LINE_TOO_LONG || st == SYC_LINE_ERROR) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr, "impossible to read channel definition file %s\n",
               b->file);
    return false;
  }
  // found can be false only for a named process whose PROCES line never appeared.
  if (!found) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr, " Undeclared process %s in %s.\n", process, b->file);
    return false;
  }
  return true;
}

// Any value that is not a keyword is shown as a period, written into the caller's buffer: 200
// gives "200 ms periodic scheduling".
const char* SchedulingText(int s, char* buf, size_t size) {
  switch (s) {
    case SYC_SCHED_STANDARD: return "standard syc scheduling";
    case SYC_SCHED_PASSED: return "passed by standard syc scheduling";
    case SYC_SCHED_EXTERN: return "external scheduling";
    default: std::snprintf(buf, size, "%d ms periodic scheduling", s); return buf;
  }
}

// Traces the completed description in the file's own syntax. Voices with mark 1 are listed before
// those with mark 2, and mark 3 voices come after ";", so the first voice comes first when the
// list is read back.
void List(const Build& b) {
  int voices = SycVoiceCount();
  if (voices > MAX_SYC_VOX) voices = MAX_SYC_VOX;
  for (int s = 0; s < SYC_NB_SET; ++s) {
    const SetBuild& sb = b.sets[s];
    char sched[48];
    SycTrace(SYC_TRACE_PLAIN, "%s\t%s\t\t\t// %d canaux\n", kSetNames[s],
             SchedulingText(sb.scheduling, sched, sizeof sched), 1);
    SycTrace(SYC_TRACE_PLAIN, "\tcanal\t// #%d\n", 1);
    SycTrace(SYC_TRACE_PLAIN, "\t\tmdl\t");
    for (int t = 0; t < sb.count; ++t) SycTrace(SYC_TRACE_PLAIN, "%s ", b.modules[sb.tasks[t]].name);
    SycTrace(SYC_TRACE_PLAIN, "\t// taches\n");
    if (sb.has_name) SycTrace(SYC_TRACE_PLAIN, "\t\ti/o\t%s\t// lignes externes\n", sb.name.c_str());
    SycTrace(SYC_TRACE_PLAIN, "\t\tvox\t");
    for (int mark : {1, 2}) {
      for (int v = 0; v < voices; ++v)
        if (sb.vox[v] == mark) SycTrace(SYC_TRACE_PLAIN, "%s ", SycVoiceName(v));
    }
    SycTrace(SYC_TRACE_PLAIN, "; ");
    for (int v = 0; v < voices; ++v)
      if (sb.vox[v] == 3) SycTrace(SYC_TRACE_PLAIN, "%s ", SycVoiceName(v));
    SycTrace(SYC_TRACE_PLAIN, "\t// voix traitees\n");
    if (sb.has_params)
      SycTrace(SYC_TRACE_PLAIN, "\t\tprm\t%s\t// parametres des taches\n", sb.params.c_str());
  }
}

// Completion after the last line, before the record is stored.
void Complete(Build* b) {
  SetBuild& in = b->sets[SYC_SET_IN];
  SetBuild& syn = b->sets[SYC_SET_SYN];
  bool in_null = in.tasks[0] == b->null_index;
  // An IN set that starts with the null task or has a positive value (a period) cannot pass its
  // scheduling on, so a passed SYN set becomes standard.
  if ((in_null || in.scheduling > 0) && syn.scheduling == SYC_SCHED_PASSED)
    syn.scheduling = SYC_SCHED_STANDARD;
  // An empty description ends up like this: IN keeps the null task, SYN changes from passed to
  // standard above, and then IN changes from standard to external.
  if (in_null && in.scheduling == SYC_SCHED_STANDARD) in.scheduling = SYC_SCHED_EXTERN;
  if (SycTraceLevel() >= 1) List(*b);
  for (SetBuild& sb : b->sets)
    if (sb.has_name && (sb.name == "-" || sb.name == "stdin" || sb.name == "stdout"))
      sb.name.clear();
}

// Stores a text in the area; 0 on failure (reported by the allocator).
SycOff StoreText(const std::string& s) {
  SycOff o = SycStaticDataMalloc(kArea, s.size() + 1);
  if (o) std::memcpy(SycStaticPtr<char>(kArea, o), s.c_str(), s.size() + 1);
  return o;
}

// The loader passed to SycLoadStad builds the record from the file rec->name. It returns 1 after
// setting rec->data, and 0 after a report on any failure. The Build is owned by a unique_ptr, so
// every early return frees it.
int LoadChannelFile(void* arg, SycStadFile* rec, void*) {
  const auto* args = static_cast<const LoadArgs*>(arg);
  auto* b = new Build;
  std::unique_ptr<Build> own(b);
  b->file = rec->name;
  b->modules = args->modules;
  b->count = args->count;
  // The table's last entry is the null pseudo-module, as the caller's contract says.
  b->null_index = args->count - 1;
  Defaults(b);
  FILE* f = std::fopen(rec->name, "r");
  if (f == nullptr) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr, "impossible to open channel definition file %s\n",
               rec->name);
    return 0;
  }
  bool ok = ReadDescription(b, f, args->process);
  std::fclose(f);
  if (!ok) return 0;
  Complete(b);

  // Zeroed memory, so every module_vox entry starts at 0 for the merge below, and unused text
  // offsets stay 0.
  SycOff off = SycStaticDataCalloc(kArea, 1, sizeof(SycChannelDesc));
  if (off == 0) return 0;
  // The texts are stored before the record is filled in, so a failure here leaves nothing
  // half-written in the record's fields.
  SycOff names[SYC_NB_SET] = {}, params[SYC_NB_SET] = {};
  for (int s = 0; s < SYC_NB_SET; ++s) {
    const SetBuild& sb = b->sets[s];
    if (sb.has_name && (names[s] = StoreText(sb.name)) == 0) {
      SYC_REPORT(SYC_TRACE_FATALE, nullptr,
                 "Allocation memoire statique impossible pour les lignes externes dans %s, "
                 "ensemble %s, canal #%d.)\n",
                 b->file, kSetNames[s], 1);
      return 0;
    }
    if (sb.has_params && (params[s] = StoreText(sb.params)) == 0) {
      SYC_REPORT(SYC_TRACE_FATALE, nullptr,
                 "Allocation memoire statique impossible pour les parametres dans %s, ensemble "
                 "%s, canal #%d.)\n",
                 b->file, kSetNames[s], 1);
      return 0;
    }
  }
  auto* d = SycStaticPtr<SycChannelDesc>(kArea, off);
  d->module_count = b->count;
  for (int s = 0; s < SYC_NB_SET; ++s) {
    const SetBuild& sb = b->sets[s];
    SycSetSpec& out = d->sets[s];
    out.defined = sb.defined;
    out.channels = 1;
    out.scheduling = sb.scheduling;
    out.channel.task_count = sb.count;
    for (int t = 0; t < sb.count; ++t) {
      out.channel.tasks[t] = sb.tasks[t];
      b->used[sb.tasks[t]] = true;
    }
    out.channel.line_method = sb.method;
    out.channel.line_name = names[s];
    out.channel.params = params[s];
    for (int v = 0; v < MAX_SYC_VOX; ++v) out.channel.vox[v] = sb.vox[v];
    // Every module with a task in the set takes the smallest non-zero mark.
    for (int t = 0; t < sb.count; ++t) {
      int32_t* mv = d->module_vox[sb.tasks[t]];
      for (int v = 0; v < MAX_SYC_VOX; ++v)
        if (sb.vox[v] != 0 && (mv[v] == 0 || sb.vox[v] < mv[v])) mv[v] = sb.vox[v];
    }
  }
  for (int m = 0; m < b->count; ++m) d->module_used[m] = b->used[m];
  // rec->data is set only here, once the whole record is complete.
  rec->data = off;
  return 1;
}

// Checks a record read from static data (possibly from an image) against
// the module table it is to be used with.
bool ValidDesc(int area, SycOff off, int count) {
  if (off % alignof(SycChannelDesc) != 0 || !SycStaticValid(area, off, sizeof(SycChannelDesc))) return false;
  const auto* d = SycStaticPtr<SycChannelDesc>(area, off);
  if (d->module_count != count) return false;
  for (const SycSetSpec& s : d->sets) {
    const SycChannelSpec& c = s.channel;
    if (c.task_count < 1 || c.task_count > MAX_SYC_TASK) return false;
    for (int t = 0; t < c.task_count; ++t)
      if (c.tasks[t] < 0 || c.tasks[t] >= count) return false;
    if (c.line_name && !SycStoredString(area, c.line_name, SYC_CHANNEL_LINE)) return false;
    if (c.params && !SycStoredString(area, c.params, SYC_CHANNEL_LINE)) return false;
  }
  return true;
}

// Completes the module table from the record: plain methods for the used
// modules, no load and release entries for the others.
void CompleteTable(const SycChannelDesc* d, SycModule* modules, int count) {
  for (int m = 0; m < count; ++m) {
    SycModule& mod = modules[m];
    if (d->module_used[m]) {
      SycMethods& mt = mod.methods;
      const SycMethods& pl = kSycPlainMethods;
      if (!mt.open_input) mt.open_input = pl.open_input;
      if (!mt.close_input) mt.close_input = pl.close_input;
      if (!mt.read_item) mt.read_item = pl.read_item;
      if (!mt.read_payload) mt.read_payload = pl.read_payload;
      if (!mt.open_output) mt.open_output = pl.open_output;
      if (!mt.close_output) mt.close_output = pl.close_output;
      if (!mt.write_item) mt.write_item = pl.write_item;
    } else {
      mod.load = nullptr;
      mod.release = nullptr;
    }
  }
}

}  // namespace

// A different table or count first frees the earlier records, which restores the old table's
// names. An entry whose name pointer is already its record's short name is skipped, so repeated
// calls do not split a short name again. Otherwise, the original pointer is kept and the table
// gets the short name: "ctl 2.1 x" becomes "ctl".
bool SycModuleVersionsMake(SycModule* modules, int count) {
  Versions& v = TheVersions();
  if (v.table != modules || v.records.size() != static_cast<size_t>(count)) {
    SycModuleVersionsFree();
    v.table = modules;
    v.records.assign(static_cast<size_t>(count), SycModuleVersion{});
    v.original.assign(static_cast<size_t>(count), nullptr);
  }
  for (int m = 0; m < count; ++m) {
    SycModuleVersion& r = v.records[m];
    if (r.name != nullptr && modules[m].name == r.name) continue;  // already split
    FreeRecord(r);
    v.original[m] = modules[m].name;
    // A failure part way through leaves the earlier entries already replaced.
    if (!SplitVersion(modules[m].name, &r)) return false;
    modules[m].name = r.name;
  }
  return true;
}

// Null for an index outside the records.
const SycModuleVersion* SycModuleVersionOf(int index) {
  const Versions& v = TheVersions();
  if (index < 0 || static_cast<size_t>(index) >= v.records.size()) return nullptr;
  return &v.records[index];
}

void SycModuleVersionsFree() {
  Versions& v = TheVersions();
  for (size_t m = 0; m < v.records.size(); ++m) {
    // Restores the original text only where the table still holds the record's own name.
    if (v.table && v.records[m].name && v.table[m].name == v.records[m].name)
      v.table[m].name = v.original[m];
    FreeRecord(v.records[m]);
  }
  v.records.clear();
  v.original.clear();
  v.table = nullptr;
}

const char* SycSetName(int set) {
  return set >= 0 && set < SYC_NB_SET ? kSetNames[set] : "?";
}

// Offset 0 gives "", so callers can pass any field of the record without testing it.
const char* SycChannelText(SycOff off) {
  return off ? SycStaticPtr<char>(kArea, off) : "";
}

const SycChannelDesc* SycLoadChannelDesc(const char* process, const char* file,
                                         SycModule* modules, int count) {
  // count includes the null pseudo-module, so it must be at least 1.
  if (modules == nullptr || count < 1 || count > MAX_SYC_MODULE) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr, "%s aborted, too much module %d (max MAX_SYC_MODULE = %d).\n",
               SycTraceName(), count, MAX_SYC_MODULE);
    return nullptr;
  }
  // Done before the description is read, so mdl names are matched against the short names.
  if (!SycModuleVersionsMake(modules, count)) return nullptr;
  // A mapped image supplies the name of its own description file.
  if ((file == nullptr || file[0] == '\0') && SycStaticDataState() == SYC_STATIC_MAPPED)
    file = SycStaticChannelFile();  // the image's own
  if (file == nullptr || file[0] == '\0') {
    // Falls back to the resource first and then to the literal name.
    file = SycResource(nullptr, {"Syc", "CanauxDsc"});
    if (file == nullptr || file[0] == '\0') file = "canaux.dsc";
  }
  SycStadFile* rec =
      SycGetStad(kArea, SYC_STAD_COMPILE, file, {"", SycResourceDirectory(), SYC_DEFAULT_DIR});
  if (rec == nullptr ||
      (rec->state == SYC_STAD_NOT_LOADED && SycFindFile(rec->name, {""}).empty())) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr, "impossible to find channel definition file %s\n", file);
    return nullptr;
  }
  if (SycTraceLevel() >= 1) SycTrace(SYC_TRACE_PLAIN, "Channel definition in\t%s\n", rec->name);
  LoadArgs args{process, modules, count};
  if (!SycLoadStad(LoadChannelFile, &args, rec, nullptr)) return nullptr;
  int area = SycStadArea(rec);
  // The record must be in the execution area and match this table, whichever way it was obtained.
  if (area != kArea || !ValidDesc(area, rec->data, count)) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr, "impossible to read channel definition file %s\n",
               rec->name);
    return nullptr;
  }
  const auto* d = SycStaticPtr<SycChannelDesc>(area, rec->data);
  CompleteTable(d, modules, count);
  // Registers the file as the description in use, once the record has been accepted.
  SycStaticSetDescriptionFiles(rec->name, nullptr);
  return d;
}

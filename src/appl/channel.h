// The channel description (canaux.dsc): which modules run in each of the
// three task sets, in which order, how each set is scheduled, where the
// first task reads and the last task writes, which voices each chain handles
// and which extra arguments its tasks get.
//
// The description is compiled into the execution area of static data as one
// SycChannelDesc record; line names and parameter texts are offsets into the
// same area. Loading it also completes the compiled-in module table.
#pragma once

#include <cstdint>

#include "kernel/kernel.h"
#include "kernel/module.h"
#include "kernel/static_data.h"
#include "kernel/task.h"

constexpr int SYC_NB_SET = 3;        // input, synchronous, output
constexpr int MAX_SYC_TASK = 32;     // tasks of one channel
constexpr int SYC_CHANNEL_LINE = 512;  // bytes of one logical line
constexpr int SYC_LINE_NAME_LONG = 127;  // longer line names are warned about

// Scheduling values of a set: SYC_SCHED_* (kernel/kernel.h) or a period.
constexpr int SYC_PERIOD_MIN = 50;
constexpr int SYC_PERIOD_MAX = 1000;

// External line methods.
enum {
  SYC_LINE_SYC = 0,
  SYC_LINE_BUFFER = 1,  // the rotating buffer between sets (synchronous set)
  SYC_LINE_SYC_NBLK = 2,
  SYC_LINE_PLAIN = 10,
  SYC_LINE_NULL = 99,
};

// Voice marks: 0 not handled, 1 the first-named voice, 2 further named
// voices, 3 voices named after ";".
struct SycChannelSpec {
  int32_t task_count;            // 1 to 32
  int32_t tasks[MAX_SYC_TASK];   // module index of each task
  int32_t line_method;           // SYC_LINE_*
  SycOff line_name;              // offset of the external line name, 0: none
  int32_t vox[MAX_SYC_VOX];      // voice marks
  SycOff params;                 // offset of the parameter text, 0: none
};

struct SycSetSpec {
  int32_t defined;     // a line of the description named the set
  int32_t channels;    // always 1
  int32_t scheduling;  // SYC_SCHED_* or a period
  SycChannelSpec channel;
};

struct SycChannelDesc {
  int32_t module_count;  // entries of the module table it was built for
  int32_t module_used[MAX_SYC_MODULE];
  // Per module, per voice: the smallest non-zero mark over the sets in
  // which the module has a task.
  int32_t module_vox[MAX_SYC_MODULE][MAX_SYC_VOX];
  SycSetSpec sets[SYC_NB_SET];
};

// Loads the channel description for the process (null or empty: the whole
// file up to the first PROCES line after a definition) from the file (null
// or empty: the resource Syc.CanauxDsc, else "canaux.dsc"). modules is the
// module table, count entries, the last one the "null" pseudo-module; it is
// completed (short names, version records, plain methods for used modules,
// no load and release entries for unused ones). Returns the record, or null
// after a level-5 report.
const SycChannelDesc* SycLoadChannelDesc(const char* process, const char* file,
                                         SycModule* modules, int count);

// A text of the record (line name, parameter text): "" for offset 0.
const char* SycChannelText(SycOff off);

// Names of the sets as the description and the trace write them.
const char* SycSetName(int set);

// The version record made from a module's name-and-version text.
struct SycModuleVersion {
  char* name;     // the module's short name
  char* version;  // the version word, "" when none
  char* rest;     // the rest of the line, "" when none
};
// Splits the names of the table into version records (done by the load;
// repeated calls keep records already made). Returns false after a report.
bool SycModuleVersionsMake(SycModule* modules, int count);
const SycModuleVersion* SycModuleVersionOf(int index);
// Frees the version records (at close); the table's names then dangle and
// must not be used.
void SycModuleVersionsFree();

// The kernel's side of the master: what the kernel does with each request
// the master queues for it, and the answers it sends back.
#pragma once

#include <cstdint>

#include "kernel/kernel.h"
#include "kernel/master_msg.h"

// Handles one message taken from the receive queue: a request (class RQT)
// is carried out, its result stored and, when an answer is wanted, sent back
// to the master as an acknowledgement; an answer (class RAK) to a task's own
// message goes to that task's interrupt entry with SYC_INT_ANSWER. The
// message is then marked handled (class NUL).
void SykHandleMessage(SycKernel* k, SycMsg* m);

// Data of a MODE request: a list of mode entries. Each entry addresses one
// task (set and position), every task of a set (position -1) or every task
// (set -1), gives the mode detail the tasks take and whether they are reset
// (input purged at level 2, SYC_INT_CLEAR, a SYC_PURGE item put).
struct SycModeEntry {
  int16_t set = -1;
  int16_t position = -1;
  int16_t detail = 0;
  int16_t reset = 0;
};
static_assert(sizeof(SycModeEntry) == 8);
constexpr int SYC_MODE_LIST_MAX = (SYC_MSG_DATA_MAX - 4) / 8;  // 33 entries after the count
// Writes count entries (at most SYC_MODE_LIST_MAX) as the message's data.
void SycSetModeList(SycMsg* m, const SycModeEntry* entries, int count);

// Data of a PARAM request: a 16-bit parameter number and a 16-bit value, in
// a block of SYC_MSG_DATA_MAX bytes that each task receives a copy of.
enum : int16_t {
  SYC_PARAM_PITCH_CHANGE = 10,
  SYC_PARAM_SPEED_CHANGE = 11,
  SYC_PARAM_GAIN = 12,
  SYC_PARAM_ABS_SPEED_16 = 16,
  SYC_PARAM_ABS_SPEED = 17,
  SYC_PARAM_ABS_PITCH = 18,
};
void SycSetParam(SycMsg* m, int number, int value);
int SycParamNumber(const SycMsg& m);
int SycParamValue(const SycMsg& m);

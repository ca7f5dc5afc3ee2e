// Streams: how a task reads items from its input and puts items on its
// output, whatever carries them (byte stream, plain text or a module's own
// methods, rotating buffer between two tasks, or nothing).
//
// Payload ownership. SycNext returns a payload item with a positive length
// and a null data pointer: the payload is still in the input and is fetched
// with SycRead or SycKeep, or skipped with SycDrop (the next SycNext skips it
// too). A kernel block (malloc) is marked by a negative length: SycKeep and
// SycTake make one; SycDrop, SycTrunc(0) and SycPut release it (a put hands
// it over and clears the caller's record). A positive length with a data
// pointer is the caller's buffer: the put copies it where it must outlive the
// call.
//
// Errors are reported through the trace and recorded in the task's status;
// from then on reads give SYC_NULL and puts give -1.
#pragma once

#include "kernel/item.h"
#include "kernel/task.h"

// Largest payload an item can announce: its length is a signed 16-bit number.
constexpr int SYC_PAYLOAD_MAX = 32767;

// Own data and roles.
void* SycOpen(SycTask* task, int size, int roles);
void* SycOwnData(const SycTask* task);
void SycClose(SycTask* task);

// Reading.
SycItem SycNext(SycTask* task);
int SycRead(SycTask* task, void* dest, int count);
int SycKeep(SycTask* task, SycItem* item);
void SycDrop(SycTask* task, SycItem* item);

// Building and putting.
int SycTake(SycTask* task, SycItem* item);
int SycTrunc(SycTask* task, SycItem* item, int n);
int SycPut(SycTask* task, SycItem* item);
int SycPutData(SycTask* task, uint16_t code, const void* data, int length);
// Puts SYC_SGM PHR with *counter as number, then advances the counter
// (0, 1, ..., 32766, 0, ...).
int SycPutPhrase(SycTask* task, int* counter);

// Discards input. Always the pending payload; then files at level 3 or more
// go to their end; pipes at level 2 or more drop items up to SYC_PURGE, the
// end of the stream or nothing more to read; plain inputs at level 2 or more
// up to SYC_NULL, SYC_PURGE, SYC_NIP or SYC_FIN; rotating buffers at level 1
// or more up to empty or a SYC_FIN (included).
void SycPurge(SycTask* task, int level);
// Chooses the input of an input-set task before the sets are linked: kept
// when it is a rotating buffer (1); plain (flag) or null (no flag) for an
// input-set task (1); other tasks unchanged (0).
int SycForceInput(SycTask* task, int flag);

// Kernel side: opening and closing the two ends with the method already
// recorded in the task (input_method, output_method). The name is a file,
// pipe or device; empty or null means the standard input or output. Return
// 0 on success, -1 after a report.
int SykOpenIn(SycTask* task, const char* name);
void SykCloseIn(SycTask* task);
int SykOpenOut(SycTask* task, const char* name);
void SykCloseOut(SycTask* task);
// Links producer to consumer through a new rotating buffer: the consumer's
// input owns the buffer (closing it frees the buffer and every payload still
// in it), the producer's output writes into it. 0 or -1.
int SykLinkBuffer(SycTask* producer, SycTask* consumer);

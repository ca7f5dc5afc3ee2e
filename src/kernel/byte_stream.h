// Byte streams on files (SYC_ITF_SYC) and pipes or devices (SYC_ITF_NBLK):
// items in their byte form. An output begins with SYC_C_BOUT 1; an input
// starts little-endian and follows every SYC_C_BOUT it meets (consumed here,
// never delivered). Items of a big-endian input are converted by code, their
// payload read at once with the header.
//
// Used by the stream operations (stream.cc); errors are reported for the
// task and set its status.
#pragma once

#include <cstdint>

#include "kernel/item.h"

struct SycTask;

// Input. Open: nullptr after a report.
void* SycByteOpenIn(SycTask* task, const char* name, bool pipe);
void SycByteCloseIn(void* state);
// Reads the next item header (skipping SYC_C_BOUT items). A payload item
// comes back with its positive length and null data; when its payload was
// read with the header (big-endian input) *block receives it (a malloc block
// of the item's length), else the payload is still in the stream. Errors
// give SYC_NULL and set the task's status.
SycItem SycByteNext(SycTask* task, void* state, uint8_t** block);
// Copies n payload bytes from the stream; n or -1 (class 80).
int SycByteRead(SycTask* task, void* state, void* dest, int n);
// Skips n payload bytes (seek on files, 512-byte reads on pipes); 0 or -1.
int SycByteSkip(SycTask* task, void* state, int n);
// Moves to the end of a file input; 0 or -1.
int SycByteSeekEnd(SycTask* task, void* state);

// Output. Open writes the SYC_C_BOUT item; nullptr after a report.
void* SycByteOpenOut(SycTask* task, const char* name, bool pipe);
void SycByteCloseOut(void* state);
// Writes the item (data holding |length| payload bytes); the number of bytes
// written, or -1 (class 96).
int SycByteWrite(SycTask* task, void* state, const SycItem& item);

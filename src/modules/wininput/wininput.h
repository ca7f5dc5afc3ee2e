// wininput: the text input module, first task of the chain. It reads no
// items; it takes the client's pending text from the engine in pieces of at
// most 511 bytes and puts each as a SYC_TXT item, a SYC_FLUSH after the last
// piece of a text. It announces the voice, the character set and segment
// marks, waits for work when there is none, and ends its stream (2) when the
// engine is stopped.
#pragma once

#include <cstdint>
#include <cstdio>

#include "kernel/module.h"

struct SycTask;

// Size of the buffer a piece of text is taken into.
inline constexpr int kWininputPiece = 512;

struct WininputData {
  SycTask* task;
  FILE* file;           // an open text file, closed at reset (never opened here)
  int voice;            // the task's voice index
  int charset;          // 0
  int state;            // 2 at start and after each reset
  int last_result;      // the last result of the text taking
  int stop_seen;        // the engine reported a stop
  int16_t log_counter;  // negative: a LOG mark of that number is due
  int16_t text_counter; // number of the next TXT mark
};

SycModule WininputModuleEntry();

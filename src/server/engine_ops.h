// The engine's operations (the client's numbered calls, codes 0 to 19) and
// the engine thread that runs the kernel. The server process calls them with
// the values of the shared record; the result goes into the record's result
// field. Operations that find the shared state locked for 1000 ms return
// MIRDAL_LOCKED without changing anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/module.h"
#include "server/state/engine_state.h"

enum : int {
  MIRDAL_START = 0,
  MIRDAL_STOP = 1,
  MIRDAL_SPEAK = 2,
  MIRDAL_GET_RATE = 4,
  MIRDAL_SET_RATE = 5,
  MIRDAL_GET_PITCH = 6,
  MIRDAL_SET_PITCH = 7,
  MIRDAL_GET_GAIN = 8,
  MIRDAL_SET_GAIN = 9,
  MIRDAL_PAUSE = 10,
  MIRDAL_RESUME = 11,
  MIRDAL_INTERRUPT = 12,
  MIRDAL_STATE = 18,
  MIRDAL_WAKE = 19,
};

// What the process gives the engine once, before the first start.
struct MirdalSetupInfo {
  std::string settings_path;     // empty: PlatSettingsPath(".")
  SycModule* modules = nullptr;  // null: the system's module table
  int module_count = 0;
  // The server process works in the data directory of the voice it starts,
  // where the engine finds its resource file and the files it names.
  bool enter_data_directory = false;
  // A process that keeps its own working directory (the engine as a library
  // in its caller's process) gives the kernel the resource file of the data
  // directory by its full path instead: the files the resources name are
  // then found from that file's directory.
  bool resources_by_path = false;
  // Whether the engine's messages go to the standard error besides its
  // trace (not in a caller's process).
  bool messages_to_stderr = true;
};
void MirdalSetup(const MirdalSetupInfo& info);

// The arguments of a call, taken from the shared record.
struct MirdalArgs {
  uint32_t client_window = 0;
  uint32_t start_flags = 0;
  int32_t value = 0;               // rate, pitch, gain, or the text length
  const uint8_t* data = nullptr;   // data area 0 (start block or text)
  size_t data_size = 0;            // bytes of data area 0 the server can read
};

// Runs operation `code`; codes 3, 13 to 17 and unknown codes do nothing (0).
int32_t MirdalCall(int code, const MirdalArgs& args);

// Start: reads the settings, builds the command line, starts the engine
// thread. 1 when started; MIRDAL_FAILED when an engine thread is still
// alive or no thread could be started.
int32_t MirdalStart(MirdalEngine* e, const MirdalArgs& args);
int32_t MirdalStop(MirdalEngine* e);
// Speak: length 0 means up to the first NUL within the data given.
int32_t MirdalSpeak(MirdalEngine* e, const uint8_t* text, size_t size, int32_t length);
int32_t MirdalGetRate(MirdalEngine* e);
int32_t MirdalGetPitch(MirdalEngine* e);
int32_t MirdalGetGain(MirdalEngine* e);
int32_t MirdalSetRate(MirdalEngine* e, int32_t value);
int32_t MirdalSetPitch(MirdalEngine* e, int32_t value);
int32_t MirdalSetGain(MirdalEngine* e, int32_t value);
int32_t MirdalPause(MirdalEngine* e);
int32_t MirdalResume(MirdalEngine* e);
int32_t MirdalInterrupt(MirdalEngine* e);
// 0 not started or initialising, 1 kernel not running, 2 idle, 4 busy.
int32_t MirdalState(MirdalEngine* e);
int32_t MirdalWakeOp(MirdalEngine* e);

// Waits for the engine thread to end (after a stop or a failed start).
void MirdalJoinEngine();
// The command line of the last start.
const std::vector<std::string>& MirdalLastCommandLine();

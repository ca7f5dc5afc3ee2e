// The engine thread: runs the kernel's initialisation (threaded), tells the
// client whether the engine started, then runs the execution and the close
// and tells the client the engine has ended.
#pragma once

#include <string>
#include <vector>

#include "kernel/module.h"
#include "server/state/engine_state.h"

struct MirdalThreadArgs {
  MirdalEngine* engine = nullptr;
  std::vector<std::string> command_line;
  // When not empty, the line tried first (the engine's saved image); when
  // its start fails, the engine starts from command_line.
  std::vector<std::string> image_line;
  SycModule* modules = nullptr;
  int module_count = 0;
  // A refused image is reported on the standard error too (the server
  // program's); otherwise only in the engine's trace (the engine in a
  // caller's process never writes on the caller's standard error).
  bool messages_to_stderr = true;
};

// Starts the engine thread, first joining one that has ended (the caller
// makes sure none is alive, then clears the engine's thread state); false
// when no thread could be started.
bool MirdalEngineThreadStart(const MirdalThreadArgs& args);
// Waits for the engine thread to end; nothing when none runs.
void MirdalEngineThreadJoin();
// Whether the engine thread is initialising, or running and not ended.
bool MirdalEngineThreadAlive(const MirdalEngine* e);

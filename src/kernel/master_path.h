// The master's own state: one path record per set, the states and modes a
// path goes through, and the trace labels of both.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kernel/kernel.h"
#include "kernel/master_msg.h"

enum SycPathState : int {
  SYC_PATH_INIT, SYC_PATH_BASE, SYC_PATH_REPLAY, SYC_PATH_SPELL, SYC_PATH_HOLD,
  SYC_PATH_REPLAY_1, SYC_PATH_SPELL_1, SYC_PATH_REPLAY_2, SYC_PATH_SPELL_2,
  SYC_PATH_GUIDE, SYC_PATH_NO_FACLT, SYC_PATH_FIN,
  SYC_PATH_STATES
};

enum SycPathMode : int {
  SYC_MODE_FREE, SYC_MODE_HOLD, SYC_MODE_STANDARD, SYC_MODE_PASS, SYC_MODE_PAUSE,
  SYC_MODE_REPLAY, SYC_MODE_JUMP, SYC_MODE_RAPIDE_AV, SYC_MODE_RAPIDE_AR,
  SYC_MODE_EPELLATION, SYC_MODE_REPLAY_AFTER,
  SYC_PATH_MODES
};

const char* SycPathStateLabel(int state);  // "INIT" ... "FIN", "?" out of range
const char* SycPathModeLabel(int mode);    // "FREE" ... "REPLAY_AFTER"

struct SycPath {
  bool registered = false;
  int state = SYC_PATH_BASE;
  int mode = SYC_MODE_STANDARD;
  bool paused = false;
  int16_t awaited = 0;  // sequence number of the answer the path waits for
  // The state to return to when a mark is refused, and whether the pause
  // that the PARAM flow needed was its own (so its REPRISE may end it).
  int return_state = SYC_PATH_BASE;
  bool own_pause = false;
  SycMsg stored;  // the request whose answer the path waits for
};

constexpr int SYC_MASTER_GROUP = 2;  // the group of the kernel's path

struct SycMaster {
  SycKernel* kernel = nullptr;
  SycPath paths[SYC_SETS];
  int16_t sequence = 0;
  std::string input_line, output_line;  // the external lines of the chain
  std::unique_ptr<SycMsgQueue> own_rx;  // the receive queue when the kernel has none
  bool serving = false;
};

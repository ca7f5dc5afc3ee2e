// The server process: its state, the message handler of the client's
// thread messages, and the main loop with the ping and the watch on the
// client.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "platform/channel.h"
#include "platform/mapping.h"
#include "platform/process.h"
#include "server/engine_ops.h"

inline constexpr int64_t kMirsrvPingMs = 30000;
inline constexpr int64_t kMirsrvAcceptMs = 10000;  // wait for the client's connections
inline constexpr int64_t kMirsrvEngineEndMs = 10000;  // wait for the engine at the end

struct MirsrvServer {
  PlatChannel thread_ch;  // the client's thread messages; the main thread's sends
  PlatChannel window_ch;  // the engine thread's window messages
  bool connected = false;
  int64_t client_thread = 0;
  PlatMapping record;
  bool registered = false;
  PlatProcess client;
  bool start_second_step = false;
  std::deque<PlatMessage> self_posted;  // messages the server posts to itself
  int64_t ping_ms = kMirsrvPingMs;
  int exit_code = -1;  // >= 0: the loop ends with this code
  // The operations (tests and the fuzz target put their own here).
  int32_t (*call)(int code, const MirdalArgs& args) = MirdalCall;
  // Where the server's messages go (the fuzz target silences them).
  FILE* log = stderr;
  // Where 1286 and window messages of the main thread go (tests record).
  void (*post)(MirsrvServer* s, uint32_t msg, int64_t w, int64_t l) = nullptr;
};

// Handles one message from the client (or posted by the server to itself).
// Sets exit_code when the server must end.
void MirsrvHandle(MirsrvServer* s, PlatMessage* m);

// The main loop: messages, the ping timer, the watch on the client. Returns
// the exit code.
int MirsrvRun(MirsrvServer* s);

// The settings the server reads for itself: [Server Configuration] PingMs.
int64_t MirsrvPingSetting(const std::string& settings_path);

// Connects the engine to the server's channels (hooks and the audio client).
void MirsrvAttachEngine(MirsrvServer* s);
// Stops a running engine and waits for it (bounded); false when it did not
// end in time.
bool MirsrvStopEngine(MirsrvServer* s);

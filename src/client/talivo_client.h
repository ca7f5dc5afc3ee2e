// The client side of the engine's protocol (the speech interface of an
// application): starts the server process, shares the parameter record
// with it, makes the calls and collects the audio and events it sends.
// Every wait is bounded; a server that dies is noticed at the next wait.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/channel.h"
#include "platform/mapping.h"
#include "platform/process.h"

inline constexpr int64_t kTalivoWaitMs = 15000;  // default bound of every wait
// The shared record with its data area: room for the largest piece of text
// the client hands the engine at once (kTextPieceMax) with plenty to spare,
// and small enough to be made under a tight file-size limit (ulimit -f),
// which applies to the memory file that holds it.
inline constexpr size_t kTalivoRecordBytes = 64 << 10;

struct TalivoEvent {
  enum Kind { kPhoneme, kBookmark, kNotification } kind;
  uint32_t byte_pos;  // audio bytes before the event in its text (the engine counts from each text's start)
  int32_t value;      // bookmark or notification value, phoneme code
  std::string phoneme;
  uint32_t samples = 0;  // a phoneme's duration
  uint64_t text_start = 0;  // audio bytes of the texts before the event's
};

struct TalivoMessage {
  uint32_t msg;
  int64_t w, l;
};

struct TalivoClient {
  pid_t server = 0;
  PlatProcess server_process;  // the server, waited on as it ends
  PlatChannel thread_ch, window_ch;
  PlatMapping record;
  int64_t wait_ms = kTalivoWaitMs;

  // What came in. A client that streams its audio (on_audio) or needs no
  // events clears keep_audio or keep_events, so that a long text does not
  // grow them; audio_bytes counts the audio either way.
  bool keep_audio = true;
  bool keep_events = true;
  uint64_t audio_bytes = 0;
  uint64_t text_start_bytes = 0;  // audio_bytes at the last end of audio (1156)
  std::vector<uint8_t> audio;
  std::vector<TalivoEvent> events;
  std::vector<TalivoMessage> log;  // every message other than audio and replies to calls
  int audio_ends = 0;   // 1156 received
  int interrupts = 0;   // 1159 received
  int volume = 100;     // the last volume set by the engine
  int applied = 100;    // the volume applied to the audio: lowered where it would clip
  int engine_state = 0; // MIRDAL_ENGINE_READY, _FAILED or _ENDED (the engine's 1286 notices), 0 before
  bool server_gone = false;
  uint32_t audio_taken = 0x10000;  // bytes asked for at each 1142 (0: the client is full)
  // Called with each block of audio (after the volume) when set.
  std::function<void(const uint8_t*, size_t)> on_audio;
  // Called with each event as it comes (kept in `events` too when
  // keep_events is set), and at each end of audio (1156), when set: in the
  // order the server sent them.
  std::function<void(const TalivoEvent&)> on_event;
  std::function<void()> on_audio_end;
  std::vector<std::pair<int64_t, int64_t>> replies;  // 1286 (code, result) not yet taken
  std::string error;
  // The last phoneme event (the second part of a phoneme with two codes is
  // its rest); -1 samples: none yet.
  std::string last_phoneme;
  int last_phoneme_samples = -1;
};

// Scales the 16-bit samples of a block (size bytes) by *volume per cent. A
// sample that the volume would push past full scale lowers *volume to the
// largest that keeps it in, for the rest of the block and what follows: a
// large gain makes the voice louder, never clipped.
void TalivoScaleSamples(uint8_t* samples, size_t size, int* volume);

struct TalivoStartOptions {
  std::string server_path;    // the mirsrv program
  std::string settings_path;  // given to the server as TALIVO_REGISTRY (empty: inherited)
  // A descriptor of settings the server reads instead of settings_path (for
  // settings made for this run only: nothing written to disk); -1: none.
  int settings_fd = -1;
};

// Starts the server and connects (1285, 1287). False with c->error set.
// `meanwhile`, when given, runs while the server starts.
bool TalivoOpen(TalivoClient* c, const TalivoStartOptions& o, const std::function<void()>& meanwhile = nullptr);
// Connects (1285, 1287) to a server already listening on the other ends of
// c->thread_ch and c->window_ch (one that runs in this process).
bool TalivoConnect(TalivoClient* c, const std::function<void()>& meanwhile = nullptr);
// Starts the engine with the voice section ("" for the default) and waits
// for it to be ready; `meanwhile`, when given, runs while the engine loads.
bool TalivoStartEngine(TalivoClient* c, const std::string& section,
                       const std::function<void()>& meanwhile = nullptr);
// Calls an operation with 1284 and waits for its reply; false when none
// came (c->error says why).
bool TalivoCall(TalivoClient* c, int code, int32_t value, int32_t* result);
// Posts an operation with 1283 (no reply).
bool TalivoPost(TalivoClient* c, int code, int32_t value);
// Speaks a text in the engine's character set.
bool TalivoSpeak(TalivoClient* c, const std::string& text, int32_t* result);
// Serves the incoming messages for up to timeout_ms (0: only what is there).
// False when the server has gone.
bool TalivoPump(TalivoClient* c, int64_t timeout_ms);
// Serves messages until pred() holds; false on time-out or a dead server.
bool TalivoWaitFor(TalivoClient* c, const std::function<bool()>& pred, int64_t timeout_ms);
// Stops the engine, closes the server and waits for it to end; its exit
// code, or -1 when it had to be killed or died.
int TalivoClose(TalivoClient* c);

// The directory of the running program.
std::string TalivoProgramDir();
// The settings file: $TALIVO_REGISTRY when set, else talivo.reg in the data
// directory beside the program's directory. Empty, after a message on the
// standard error, when the file is missing.
std::string TalivoSettingsFile();

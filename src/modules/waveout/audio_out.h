// The audio-output object between the pipeline and the client: a growing
// ring of 16-bit samples, the client's demand (message 1142), the sending of
// audio and events as copy-data records at their audio positions, the
// shared real-time pacing and the end of audio of a text (1156).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/waveout/pacing.h"
#include "platform/settings.h"

// Messages and copy-data records to the client.
enum : uint32_t {
  WAVEOUT_MSG_EVENT = 1140,      // (kind, value) without extended events
  WAVEOUT_MSG_CLOSING = 1141,    // reply: client state (bit value 2: takes audio)
  WAVEOUT_MSG_QUERY = 1142,      // reply: state << 24 | bytes wanted
  WAVEOUT_MSG_AUDIO_END = 1156,  // the audio of the text has ended
};
enum : uint32_t {
  WAVEOUT_REC_AUDIO = 1,
  WAVEOUT_REC_PHO_SYNC = 2,  // 24 bytes
  WAVEOUT_REC_EVENT = 3,     // 12 bytes
  WAVEOUT_REC_PHONEME = 4,   // 28 bytes
  WAVEOUT_REC_PROSO = 5,     // 48 bytes
};
inline constexpr int64_t kWaveoutSendMs = 5000;  // time-out of every message
inline constexpr int kWaveoutStateTakes = 2;     // client state bit value: can take audio

// How the object reaches the client window. send and copy_data wait for
// the client's reply at most kWaveoutSendMs; false when the message failed.
// Events, whose replies say nothing, go through post and post_copy when they
// are set: they are queued in order and leave with the next message that
// waits for a reply (the audio or its end), so the client reads them before
// the audio they describe, without a round trip each.
struct WaveoutClient {
  void* ctx = nullptr;
  bool (*send)(void* ctx, uint32_t msg, int64_t wparam, int64_t lparam, int64_t* reply) = nullptr;
  bool (*copy_data)(void* ctx, uint32_t code, const void* data, size_t size, int64_t* reply) = nullptr;
  bool (*post)(void* ctx, uint32_t msg, int64_t wparam, int64_t lparam) = nullptr;
  bool (*post_copy)(void* ctx, uint32_t code, const void* data, size_t size) = nullptr;
};

// The settings of [Server Configuration] and [WAVEOUT].
struct WaveoutSettings {
  uint32_t bookmark_ext = 1;
  int32_t dbuf_size = -1;  // -1: not given
  int32_t fifo_size = -1;
  uint32_t debug = 0;
  uint32_t fifo_pop = 3;          // read, not used
  uint32_t cycl_fifo = 1;
  uint32_t fifo_fill = 0;
  uint32_t samples_initial = 16000;  // read, not used
  uint32_t ctrl_pho_sync = 1;
  uint32_t optim_data_set = 0;
  uint32_t real_time = 1;  // RealTime: pace the audio to real time
  uint32_t min_transfer = 0;  // MinTransfer: least audio sent before the end of a text
};
WaveoutSettings WaveoutSettingsRead(const PlatSettings& s);

struct AudioOut {
  int rate = 8000;
  int bytes_per_second = 16000;
  WaveoutSettings settings;
  WaveoutClient client;
  WaveoutPacer pacer;

  std::vector<uint8_t> ring;  // capacity = ring.size()
  size_t head = 0;            // first byte held
  size_t count = 0;           // bytes held
  std::vector<uint8_t> joined;  // a record's bytes from both ends of the ring

  uint32_t pushed = 0;     // since the last end of audio
  uint32_t announced = 0;  // reached by the phoneme events
  uint32_t sent = 0;
  size_t threshold = 0;
  uint32_t largest_request = 0;
  bool end_of_text = false;
  int client_state = 0;  // top byte of the latest reply to 1142
  int poll_pending = 0;
  bool paused = false;   // no audio goes to the client while paused
  bool draining = false; // at close: whatever can be sent goes
  bool failed_once = false;
};

// Creates the object for the rate with the settings; false when the ring
// cannot be allocated.
bool AudioOutCreate(AudioOut* a, int rate, const WaveoutSettings& s, const WaveoutClient& c);
void AudioOutDestroy(AudioOut* a);

// Pushes signal bytes (or, with data null, that many zero bytes); false when
// the ring refuses them. Sends audio afterwards unless a poll is pending.
bool AudioOutPush(AudioOut* a, const void* data, size_t bytes);
// Pushes a silence of `ms` milliseconds; false when the ring refuses it.
bool AudioOutPushSilence(AudioOut* a, uint32_t ms);
// True when nothing can be sent before more phoneme events, more audio or
// the end of the text come (phoneme positions or the least transfer rule
// the sending).
bool AudioOutBlocked(const AudioOut* a);
// Bytes of a silence of `ms` milliseconds: rounded up to whole samples, at
// least 4.
size_t AudioOutSilenceBytes(const AudioOut* a, uint32_t ms);
// Sends what the client asks for (the rules of the threshold, the phoneme
// positions and the end of text); returns the bytes sent.
size_t AudioOutSend(AudioOut* a);
// The audio poll of the kernel's message step.
void AudioOutPoll(AudioOut* a);
// The ring: 0 empty, 1 less than half full, 2 otherwise.
int AudioOutFill(const AudioOut* a);
// Marks the end of the text; 1156 follows when the ring has run empty.
void AudioOutEndOfText(AudioOut* a);
// Drops the ring's contents and clears the counts.
void AudioOutDiscard(AudioOut* a);

// Events: a SYC_PHO_SYNC payload (24 bytes), a kind 0 or 2 event, the first
// 48 bytes of a SYC_PHO_PROSO payload, the volume.
void AudioOutPhonemeEvent(AudioOut* a, const uint8_t* payload, size_t size);
void AudioOutEvent(AudioOut* a, int32_t kind, int32_t value);
void AudioOutProso(AudioOut* a, const uint8_t* payload, size_t size);
// Sets the volume (per cent of the voice's level) after bringing it into
// range (WaveoutVolumeInRange).
void AudioOutSetVolume(AudioOut* a, int volume);

// The volume range: 0 is silence, 100 the voice as recorded, the top twice
// as loud (the voices' peaks lie near half of full scale: a larger gain
// could only be had by clipping them).
inline constexpr int kWaveoutMaxVolume = 200;
// The volume brought into 0 to kWaveoutMaxVolume: a value outside is clamped
// (never wrapped) and traced as coming from `who`.
int WaveoutVolumeInRange(int volume, const char* who);

// At close: asks the client (1141) and, while it takes audio, sends the rest
// of the ring. The drain gives up after `max_idle_rounds` rounds in a row in
// which nothing could be sent.
void AudioOutDrain(AudioOut* a, int max_idle_rounds);

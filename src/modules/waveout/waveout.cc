/*
 * Runs the output task of the chain. Init reads the rate option and the settings, builds the
 * process's single AudioOut around the client window (or a client that drops everything), and
 * hooks Poll into the kernel. On each step Go does one of three things: it reports starvation
 * while paused, works on a held item, or takes the next stream item. Signals and silences go into
 * the AudioOut ring; an item the ring refuses is kept in held and retried once the ring has
 * drained below the hold's level. Interrupt pauses, resumes, sets the volume, or discards held and
 * queued audio, and Close drains the ring before destroying it.
 */
#include "modules/waveout/waveout.h"

#include <cstdlib>
#include <cstring>

#include "kernel/kernel.h"
#include "kernel/options.h"
#include "kernel/stream.h"
#include "kernel/syk.h"
#include "kernel/trace.h"
#include "platform/clock.h"
#include "server/state/engine_state.h"

namespace {

constexpr const char* kSource = "waveout.cc";
constexpr uint32_t kSilenceStepMs = 500;
constexpr int kDrainIdleRounds = 400;  // about 2 s without progress

// The one audio-output object of the process, polled by the kernel.
AudioOut* g_out = nullptr;
// g_client_set is true only when the client given to WaveoutSetClient has a send function;
// otherwise Init uses DropSend and DropCopy.
WaveoutClient g_client;
bool g_client_set = false;

// The client used when the server set none (the standalone kernel): takes
// everything and drops it.
bool DropSend(void*, uint32_t msg, int64_t, int64_t, int64_t* reply) {
  *reply = msg == WAVEOUT_MSG_QUERY ? (int64_t{kWaveoutStateTakes} << 24) | 0x10000 : kWaveoutStateTakes;
  // A query reply carries the client state from bit 24 up and the number of bytes it takes in the
  // low bits (0x10000 here). Any other message gets only the state.
  return true;
}
bool DropCopy(void*, uint32_t, const void*, size_t, int64_t* reply) {
  *reply = 1;
  return true;
}

void Poll() {
  // Poll does nothing before Init publishes g_out and after Close clears it.
  if (g_out) AudioOutPoll(g_out);
}

void DropHeld(SycTask* t, WaveoutData* d) {
  // Only an item with a negative length is handed back to the stream; the slot is cleared in every
  // case.
  if (d->held.length < 0) SycDrop(t, &d->held);
  d->held = SycItem{};
}

void Hold(WaveoutData* d, int kind) {
  d->holding = true;
  d->hold_kind = kind;
}

// A silence: at most 500 ms now, the rest held.
void Silence(SycTask* t, WaveoutData* d, SycItem it) {
  if (!d->audio_available || it.value == 0) return;
  // Example: 1200 ms pushes 500 now and holds 700, the next release pushes 500 and holds 200, and
  // then the last 200 go.
  const uint32_t now_ms = it.value > kSilenceStepMs ? kSilenceStepMs : it.value;
  // A refused push holds the whole silence, unsplit, for a later step.
  if (!AudioOutPushSilence(d->out, now_ms)) {
    d->held = it;
    Hold(d, kHoldHalf);
    return;
  }
  if (it.value > now_ms) {
    d->held = SycImmediate(SYC_SIL, it.value - now_ms);
    Hold(d, kHoldHalf);
  }
}

// A signal block whose payload has been kept.
void Signal(SycTask* t, WaveoutData* d, SycItem it) {
  if (d->audio_available && AudioOutPush(d->out, it.data, static_cast<size_t>(SycPayloadSize(it)))) {
    SycDrop(t, &it);
    return;
  }
  // With no audio available, the block is dropped rather than held, so the stream keeps moving.
  if (!d->audio_available) {
    SycDrop(t, &it);
    return;
  }
  // A kept block the ring refused waits in held until HoldStep finds room and calls Signal again.
  d->held = it;
  Hold(d, kHoldHalf);
}

void Notif(SycTask* t, WaveoutData* d, SycItem* it) {
  if (it->length == 0) {
    // An immediate notification becomes event kind 0 carrying the item's value.
    AudioOutEvent(d->out, 0, static_cast<int32_t>(it->value));
    return;
  }
  // The buffer has 25 bytes so that at most 24 bytes read stay NUL-terminated for strncmp and
  // strtol.
  char buf[25] = {};
  const int n = SycPayloadSize(*it) < 24 ? SycPayloadSize(*it) : 24;
  SycRead(t, buf, n);
  SycDrop(t, it);
  // Text such as "WP:17" becomes event kind 2 with the value 17. Any other text is read and
  // dropped with no event.
  if (std::strncmp(buf, "WP:", 3) == 0)
    AudioOutEvent(d->out, 2, static_cast<int32_t>(std::strtol(buf + 3, nullptr, 10)));
}

void Process(SycTask* t, WaveoutData* d) {
  SycItem it = SycNext(t);
  switch (it.code) {
    case SYC_NULL:
      SykStarved(t);
      return;
    case SYC_SIL:
      Silence(t, d, it);
      return;
    case SYC_SIG:
      // Only a block with a payload that could be kept is pushed; an empty or unkept block is
      // skipped.
      if (it.length != 0 && SycKeep(t, &it) >= 0) Signal(t, d, it);
      return;
    case SYC_PHO_SYNC:
    case SYC_PHO_PROSO:
      if (it.length != 0 && SycKeep(t, &it) >= 0) {
        if (it.code == SYC_PHO_SYNC)
          AudioOutPhonemeEvent(d->out, SycBytes(it), static_cast<size_t>(SycPayloadSize(it)));
        else
          AudioOutProso(d->out, SycBytes(it), static_cast<size_t>(SycPayloadSize(it)));
        SycDrop(t, &it);
      }
      return;
    case SYC_SIG_FILE: {
      // The name is cleared first. An immediate item stores its 4-byte value, and a payload is
      // copied up to 259 bytes, so the last of the 260 bytes stays zero.
      std::memset(d->sig_file, 0, sizeof d->sig_file);
      if (it.length == 0) {
        std::memcpy(d->sig_file, &it.value, 4);
      } else {
        const int n = SycPayloadSize(it) < 259 ? SycPayloadSize(it) : 259;
        SycRead(t, d->sig_file, n);
        SycDrop(t, &it);
      }
      // The task holds until the ring is empty; HoldStep clears the name when the hold ends.
      Hold(d, kHoldEmpty);
      return;
    }
    case SYC_NOTIF:
      Notif(t, d, &it);
      return;
    case SYC_FLUSH:
      // Flush marks the end of text and acknowledges at once, but the task reads nothing more
      // until the ring has emptied.
      Hold(d, kHoldEmpty);
      AudioOutEndOfText(d->out);
      SykFlushed(t);
      return;
    case SYC_NIP:
      // NIP waits for the same empty ring as a flush but does not mark an end of text.
      Hold(d, kHoldEmpty);
      SykFlushed(t);
      return;
    case SYC_PARAM:
      // Only an immediate volume parameter has any effect; parameters with a payload are only
      // dropped.
      if (it.length == 0 && SycSubkind(it) == MOD_VOLUM) AudioOutSetVolume(d->out, SycNumber(it));
      if (it.length != 0) SycDrop(t, &it);
      return;
    case SYC_SGM:
    case SYC_NOP:
      if (it.length != 0) SycDrop(t, &it);
      return;
    case SYC_FIN:
      // The task ends with the item's value as its code.
      SykEnd(t, static_cast<int>(it.value));
      return;
    default:
      if (it.length != 0) SycDrop(t, &it);
      return;
  }
}

// One step while an item is held: let the audio go, then see whether the
// ring has made room.
void HoldStep(SycTask* t, WaveoutData* d) {
  // Sending comes first in each step, so the ring can empty while the hold lasts.
  const size_t sent = AudioOutSend(d->out);
  const int fill = AudioOutFill(d->out);
  // A half-full ring that cannot be sent from before more items are read
  // (the phoneme events that announce it come later) ends the hold too.
  const bool still =
      (d->hold_kind == kHoldHalf ? fill == 2 : fill != 0) && !AudioOutBlocked(d->out);
  if (still) {
    if (sent == 0) PlatSleepMs(2);  // the client takes nothing now: do not spin
    return;
  }
  d->holding = false;
  const int kind = d->hold_kind;
  d->hold_kind = kHoldNone;
  // An empty hold clears the sig-file name once the ring has emptied.
  if (kind == kHoldEmpty) std::memset(d->sig_file, 0, sizeof d->sig_file);
  SycItem held = d->held;
  d->held = SycItem{};
  // The released item is retried at once and may start a new hold.
  if (held.code == SYC_SIL)
    Silence(t, d, held);
  else if (held.code == SYC_SIG)
    Signal(t, d, held);
}

int Init(SycTask* t, const int*, int argc, char** argv, void*) {
  auto* d = SycOpenState<WaveoutData>(t, 1 | 2);
  if (d == nullptr) return 0;
  d->task = t;
  int pos = -1;
  while (int c = SycNextOption(argc, argv, &pos)) {
    // Only -n or -N is read. The next argument is the rate; when it is missing, "" is parsed and
    // the init fails.
    if (c != 'n' && c != 'N') continue;
    const char* a = pos + 1 < argc ? argv[pos + 1] : "";
    d->rate = WaveoutRateOption(a);
    if (d->rate == 0) {
      SycTraceWhere(t, kSource, __LINE__);
      SycTrace(SYC_TRACE_PERTE, "Frequence d'echantillonnage %s non acceptee par le module %s (parametre -n)\n", a,
               "waveout");
      return 0;
    }
  }
  MirdalEngine* e = MirdalEngineGet();
  // The settings come from the engine's path when one is set, otherwise from the platform's
  // default path for ".".
  const std::string path = e->settings_path.empty() ? PlatSettingsPath(".") : e->settings_path;
  const WaveoutSettings s = WaveoutSettingsRead(PlatSettingsLoad(path));
  WaveoutClient client = g_client;
  if (!g_client_set) {
    SycTrace(SYC_TRACE_PLAIN, "waveout: no client window, the audio is dropped\n");
    client.send = DropSend;
    client.copy_data = DropCopy;
  }
  // Using nothrow lets an allocation failure take the same traced return-0 path as a failed
  // AudioOutCreate.
  d->out = new (std::nothrow) AudioOut();
  if (d->out == nullptr || !AudioOutCreate(d->out, d->rate, s, client)) {
    SycTrace(SYC_TRACE_PERTE, "IAudioOut instanciation ERROR(%d)\r\n", 0);
    SycTrace(SYC_TRACE_PERTE, "Erreur d'initialisation Audio Destination Object(%d,%d), module %s \n", d->rate, 1,
             "waveout");
    delete d->out;
    d->out = nullptr;
    return 0;
  }
  d->audio_available = true;
  // The object is published to Poll only after it is fully created.
  g_out = d->out;
  SycKernelGet()->hooks.audio_poll = Poll;
  return 1;
}

int Go(SycTask* t) {
  // The lambda runs once per scheduled step, with the task's state.
  return SykLoopWith(t, SycState<WaveoutData>(t), [t](WaveoutData& d) {
    if (d.paused)
      SykStarved(t);
    else if (d.holding)
      HoldStep(t, &d);
    else
      Process(t, &d);
  });
}

void Close(SycTask* t) {
  auto* d = SycState<WaveoutData>(t);
  if (d == nullptr) return;
  if (d->out) {
    // Queued audio is drained to the client before anything is torn down.
    AudioOutDrain(d->out, kDrainIdleRounds);
    // The kernel hook is reset only if it still points at this module's Poll.
    if (SycKernelGet()->hooks.audio_poll == Poll) SycKernelGet()->hooks.audio_poll = nullptr;
    g_out = nullptr;
    AudioOutDestroy(d->out);
    delete d->out;
    d->out = nullptr;
  }
  DropHeld(t, d);
  SycCloseState<WaveoutData>(t);
}

int Interrupt(SycTask* t, int code, void* data) {
  auto* d = SycState<WaveoutData>(t);
  if (d == nullptr || d->out == nullptr) return 0;
  switch (code) {
    // Codes 2 and 3 set pause on both the task and the AudioOut, so Go and Poll stop and restart
    // together.
    case 2:
      d->paused = true;
      d->out->paused = true;
      return 1;
    case 3:
      d->paused = false;
      d->out->paused = false;
      if (!d->audio_available) SycTrace(SYC_TRACE_INTERVENTION, "reprise de sortie audio impossible\n");
      return 1;
    case SYC_INT_PARAM: {
      if (data == nullptr) return 0;
      const int16_t param = SycGet16(data, 0);
      // Any parameter other than volume is refused with 0.
      if (param != MOD_VOLUM) return 0;
      AudioOutSetVolume(d->out, SycGet16(data, 2));
      return 1;
    }
    default:
      break;
  }
  SycReset r;  // a reset's voice is not the output's business
  // Codes that are neither a clear nor a reset return 0, as code 1 does in the tests.
  if (!SycClearOrReset(code, data, &r)) return 0;
  // A clear or reset ends any hold, drops the held item, clears the name and discards the audio
  // still queued.
  d->holding = false;
  d->hold_kind = kHoldNone;
  DropHeld(t, d);
  std::memset(d->sig_file, 0, sizeof d->sig_file);
  AudioOutDiscard(d->out);
  return 1;
}

}  // namespace

int WaveoutRateOption(const char* text) {
  char* end = nullptr;
  long v = std::strtol(text ? text : "", &end, 10);
  // Text with no digits gives 0.
  if (end == text) return 0;
  // Example: "16" gives 16000. "1" gives 1000, which is below 1001 and is refused. "50" stays 50
  // and is refused too.
  if (v >= 1 && v <= 49) v *= 1000;
  return v >= 1001 && v <= 49999 ? static_cast<int>(v) : 0;
}

void WaveoutSetClient(const WaveoutClient& client) {
  g_client = client;
  // Passing an empty client turns the dropping fallback back on for the next Init.
  g_client_set = client.send != nullptr;
}

SycModule WaveoutModuleEntry() {
  return {.init = Init, .go = Go, .close = Close, .interrupt = Interrupt, .name = "waveout"};
}

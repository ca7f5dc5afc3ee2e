#include "modules/waveout/audio_out.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kernel/trace.h"
#include "platform/channel.h"
#include "platform/clock.h"

namespace {

int32_t Signed(const PlatSettings& s, const char* section, const char* name, int32_t fallback) {
  return static_cast<int32_t>(PlatSettingsDword(s, section, name, static_cast<uint32_t>(fallback)));
}

void Debug(const AudioOut* a, const char* text) {
  if (a->settings.debug) SycTrace(SYC_TRACE_PLAIN, "%s", text);
}

bool Send(AudioOut* a, uint32_t msg, int64_t w, int64_t l, int64_t* reply) {
  int64_t r = 0;
  const bool ok = a->client.send && a->client.send(a->client.ctx, msg, w, l, &r);
  if (!ok && a->settings.debug) SycTrace(SYC_TRACE_PLAIN, "IAudioOut SafeSendMessage Error (%d)\n", 0);
  if (reply) *reply = ok ? r : 0;
  return ok;
}

// An event record: posted when the client allows it, else sent.
bool PostCopyData(AudioOut* a, uint32_t code, const void* data, size_t size);

bool CopyData(AudioOut* a, uint32_t code, const void* data, size_t size) {
  int64_t r = 0;
  const bool ok = a->client.copy_data && a->client.copy_data(a->client.ctx, code, data, size, &r);
  if (a->settings.debug) {
    if (ok)
      SycTrace(SYC_TRACE_PLAIN, "IAudioOut SafeCopyDataMsg OK\n");
    else
      SycTrace(SYC_TRACE_PLAIN, "IAudioOut SafeCopyDataMsg(%u) Error (%d)\n", code, 0);
  }
  return ok;
}

bool PostCopyData(AudioOut* a, uint32_t code, const void* data, size_t size) {
  if (!a->client.post_copy) return CopyData(a, code, data, size);
  const bool ok = a->client.post_copy(a->client.ctx, code, data, size);
  if (!ok && a->settings.debug) SycTrace(SYC_TRACE_PLAIN, "IAudioOut SafeCopyDataMsg(%u) Error (%d)\n", code, 0);
  return ok;
}

bool PostMessage(AudioOut* a, uint32_t msg, int64_t w, int64_t l) {
  if (!a->client.post) return Send(a, msg, w, l, nullptr);
  const bool ok = a->client.post(a->client.ctx, msg, w, l);
  if (!ok && a->settings.debug) SycTrace(SYC_TRACE_PLAIN, "IAudioOut SafeSendMessage Error (%d)\n", 0);
  return ok;
}

// The bytes that may go now: all held ones, or with phoneme control those
// the phoneme events have announced.
size_t Sendable(const AudioOut* a) {
  if (!a->settings.ctrl_pho_sync || a->end_of_text) return a->count;
  const size_t announced = a->announced > a->sent ? a->announced - a->sent : 0;
  return announced < a->count ? announced : a->count;
}

// Before the end of a text, audio waits until a whole transfer can go: a
// client that writes a file takes it in a few large records. A ring that
// cannot grow sends from half full on, so that it never stops the chain.
size_t LeastTransfer(const AudioOut* a) {
  if (a->end_of_text || a->draining || a->settings.min_transfer == 0) return 0;
  size_t least = a->settings.min_transfer;
  if (!a->settings.ctrl_pho_sync) least = std::min(least, a->ring.size() / 2);
  return least;
}

bool BelowTransfer(const AudioOut* a) { return Sendable(a) < LeastTransfer(a); }

// Makes the held bytes contiguous at the start of a ring of `capacity`.
bool Regrow(AudioOut* a, size_t capacity) {
  std::vector<uint8_t> bigger;
  try {
    bigger.resize(capacity);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The contents, made contiguous: the run from the head to the end of the
  // ring, then the run that wrapped to its start.
  const size_t cap = a->ring.size();
  const size_t first = cap ? std::min(a->count, cap - a->head) : 0;
  if (first) std::memcpy(bigger.data(), a->ring.data() + a->head, first);
  if (a->count > first) std::memcpy(bigger.data() + first, a->ring.data(), a->count - first);
  a->ring.swap(bigger);
  a->head = 0;
  return true;
}

void AudioEnded(AudioOut* a) {
  Send(a, WAVEOUT_MSG_AUDIO_END, 0, 0, nullptr);
  a->pushed = a->announced = a->sent = 0;
  a->end_of_text = false;
}

void ResetThreshold(AudioOut* a) {
  if (a->settings.ctrl_pho_sync)
    a->threshold = 0;
  else
    a->threshold = a->settings.optim_data_set ? a->settings.optim_data_set : a->ring.size() / 4;
}

}  // namespace

WaveoutSettings WaveoutSettingsRead(const PlatSettings& s) {
  WaveoutSettings w;
  w.bookmark_ext = PlatSettingsDword(s, "Server Configuration", "BookmarkExt", 1);
  w.dbuf_size = Signed(s, "WAVEOUT", "DBufSize", -1);
  w.fifo_size = Signed(s, "WAVEOUT", "FifoSize", -1);
  w.debug = PlatSettingsDword(s, "WAVEOUT", "Debug", 0);
  w.fifo_pop = PlatSettingsDword(s, "WAVEOUT", "FifoPop", 3);
  w.cycl_fifo = PlatSettingsDword(s, "WAVEOUT", "CyclFifo", 1);
  w.fifo_fill = PlatSettingsDword(s, "WAVEOUT", "FifoFill", 0);
  w.samples_initial = PlatSettingsDword(s, "WAVEOUT", "SamplesInitial", 16000);
  w.ctrl_pho_sync = PlatSettingsDword(s, "WAVEOUT", "CtrlPhoSync", 1);
  w.optim_data_set = PlatSettingsDword(s, "WAVEOUT", "OptimDataSet", 0);
  w.real_time = PlatSettingsDword(s, "WAVEOUT", "RealTime", 1);
  w.min_transfer = PlatSettingsDword(s, "WAVEOUT", "MinTransfer", 0);
  return w;
}

bool AudioOutCreate(AudioOut* a, int rate, const WaveoutSettings& s, const WaveoutClient& c) {
  a->rate = rate;
  a->bytes_per_second = 2 * rate;
  a->settings = s;
  a->client = c;
  // A ring of a negative or absurd size is taken as not given.
  int64_t size = s.dbuf_size > 0 && s.dbuf_size <= (64 << 20) ? s.dbuf_size : -1;
  if (s.cycl_fifo == 1) {
    if (size < 0) size = 2 * a->bytes_per_second;
    size = std::max<int64_t>(size, a->bytes_per_second);
  } else if (size < 0) {
    size = 32768;
  }
  size = (size + 1) & ~int64_t{1};
  // FifoSize only bounds FifoFill, which this object does not otherwise use.
  int32_t fifo = s.fifo_size;
  if (fifo == -1) fifo = std::max<int32_t>(4, static_cast<int32_t>(262144 / size));
  if (a->settings.fifo_fill >= static_cast<uint32_t>(std::max(fifo, 1)))
    a->settings.fifo_fill = static_cast<uint32_t>(std::max(fifo - 1, 0));
  try {
    a->ring.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  a->head = a->count = 0;
  a->pushed = a->announced = a->sent = 0;
  a->largest_request = 0;
  a->end_of_text = false;
  a->paused = false;
  ResetThreshold(a);
  if (s.real_time) WaveoutPacerOpen(&a->pacer);
  return true;
}

void AudioOutDestroy(AudioOut* a) {
  WaveoutPacerClose(&a->pacer);
  std::vector<uint8_t>().swap(a->ring);
  a->head = a->count = 0;
}

size_t AudioOutSilenceBytes(const AudioOut* a, uint32_t ms) {
  uint64_t bytes = static_cast<uint64_t>(ms) * static_cast<uint64_t>(a->bytes_per_second) / 1000;
  bytes = (bytes + 1) & ~uint64_t{1};
  return static_cast<size_t>(std::max<uint64_t>(bytes, 4));
}

namespace {

bool PushBytes(AudioOut* a, const void* data, size_t bytes, bool announce) {
  size_t cap = a->ring.size();
  if (cap - a->count < bytes) {
    if (!(a->settings.ctrl_pho_sync || bytes > cap / 2)) return false;
    // The ring grows to what it holds plus the block. While audio waits for
    // its phoneme events it can grow by every block of a long text: it then
    // at least doubles, so that the copies stay linear in the audio.
    size_t want = a->count + bytes;
    if (a->settings.ctrl_pho_sync) want = std::max(want, 2 * cap);
    if (!Regrow(a, want)) return false;
    cap = a->ring.size();
  }
  const auto* src = static_cast<const uint8_t*>(data);
  size_t tail = (a->head + a->count) % cap;
  for (size_t done = 0; done < bytes;) {
    const size_t run = std::min(bytes - done, cap - tail);
    if (src)
      std::memcpy(a->ring.data() + tail, src + done, run);
    else
      std::memset(a->ring.data() + tail, 0, run);
    done += run;
    tail = (tail + run) % cap;
  }
  a->count += bytes;
  // A silence holds no phoneme, so no phoneme event will ever announce it:
  // when everything before it was announced, it announces itself.
  if (announce && a->announced >= a->pushed) a->announced += static_cast<uint32_t>(bytes);
  a->pushed += static_cast<uint32_t>(bytes);
  if (a->poll_pending == 0) {
    Debug(a, "PopToWaveOut Direct from PushItem \r\n");
    AudioOutSend(a);
  }
  return true;
}

}  // namespace

bool AudioOutPush(AudioOut* a, const void* data, size_t bytes) { return PushBytes(a, data, bytes, false); }

bool AudioOutPushSilence(AudioOut* a, uint32_t ms) {
  return PushBytes(a, nullptr, AudioOutSilenceBytes(a, ms), true);
}

bool AudioOutBlocked(const AudioOut* a) {
  return (a->settings.ctrl_pho_sync && !a->end_of_text && a->announced <= a->sent) || BelowTransfer(a);
}

size_t AudioOutSend(AudioOut* a) {
  if (a->paused) return 0;
  if (a->end_of_text && a->count == 0) {
    AudioEnded(a);
    return 0;
  }
  const size_t threshold = a->end_of_text ? 0 : a->threshold;
  if (a->count <= threshold || BelowTransfer(a)) return 0;
  int64_t reply = 0;
  Send(a, WAVEOUT_MSG_QUERY, 0, 0, &reply);
  const int state = static_cast<int>((static_cast<uint64_t>(reply) >> 24) & 0xFF);
  int64_t want = reply & 0xFFFFFF;
  a->client_state = state;
  if (!(state & kWaveoutStateTakes) || want <= 0) return 0;
  a->largest_request = std::max(a->largest_request, static_cast<uint32_t>(want));
  if (a->settings.ctrl_pho_sync && !a->end_of_text)
    want = std::min<int64_t>(want, a->announced > a->sent ? a->announced - a->sent : 0);
  if (!a->end_of_text && static_cast<int64_t>(a->threshold) >= want) {
    if (a->largest_request / 2 < a->threshold) a->threshold = a->largest_request / 2;
    if (static_cast<int64_t>(a->threshold) >= want) return 0;
  }
  size_t n = std::min(static_cast<size_t>(want), a->count);
  if (a->count < threshold) n = 0;
  // Whole transfers only, until the end of the text (unless the client asks
  // for less).
  if (const size_t least = LeastTransfer(a); least && n >= least) n -= n % least;
  size_t total = 0;
  while (n > 0) {
    const size_t piece = std::min(n, kPlatCopyDataMax);
    if (a->settings.real_time && !WaveoutPace(&a->pacer, piece, a->rate)) {
      if (!a->failed_once) SycTrace(SYC_TRACE_ATTENTION, "waveout: pacing clock unavailable, audio kept\n");
      a->failed_once = true;
      break;
    }
    // A piece that wraps round the end of the ring goes as one record too.
    const uint8_t* from = a->ring.data() + a->head;
    const size_t run = a->ring.size() - a->head;
    if (piece > run) {
      a->joined.resize(piece);
      std::memcpy(a->joined.data(), from, run);
      std::memcpy(a->joined.data() + run, a->ring.data(), piece - run);
      from = a->joined.data();
    }
    if (!CopyData(a, WAVEOUT_REC_AUDIO, from, piece)) break;
    a->head = (a->head + piece) % a->ring.size();
    a->count -= piece;
    a->sent += static_cast<uint32_t>(piece);
    total += piece;
    n -= piece;
  }
  if (a->end_of_text && a->count == 0) AudioEnded(a);
  return total;
}

void AudioOutPoll(AudioOut* a) {
  if (a->settings.fifo_fill != 0) return;
  ++a->poll_pending;
  Debug(a, "PopSigToWaveOut From ScruteWindows()\n");
  AudioOutSend(a);
  --a->poll_pending;
}

int AudioOutFill(const AudioOut* a) {
  if (a->count == 0) return 0;
  return a->count < a->ring.size() / 2 ? 1 : 2;
}

void AudioOutEndOfText(AudioOut* a) { a->end_of_text = true; }

void AudioOutDiscard(AudioOut* a) {
  a->head = a->count = 0;
  a->pushed = a->announced = a->sent = 0;
  a->end_of_text = false;
  ResetThreshold(a);
}

void AudioOutPhonemeEvent(AudioOut* a, const uint8_t* p, size_t size) {
  uint8_t sync[24] = {};
  std::memcpy(sync, p, std::min<size_t>(size, sizeof sync));
  if (!a->settings.bookmark_ext) {
    PostCopyData(a, WAVEOUT_REC_PHO_SYNC, sync, sizeof sync);
    return;
  }
  uint16_t samples;
  int16_t code[2];
  std::memcpy(&samples, sync + 2, 2);
  std::memcpy(code, sync + 4, 4);
  const bool two = code[0] != 0 && code[1] != 0;
  const uint32_t first = two ? samples / 2u : samples;
  // A phoneme without codes (a voice whose phones have none) still gets one
  // record, code 0: it tells the client the phoneme and announces its
  // samples, which would otherwise wait for the end of the text.
  const bool none = code[0] == 0 && code[1] == 0;
  for (int k = 0; k < 2; ++k) {
    if (code[k] == 0 && !(none && k == 0)) continue;
    const uint32_t part = k == 0 ? first : samples - samples / 2u;
    uint8_t rec[28] = {};
    if (k == 0) {
      rec[0] = sync[0];
      rec[1] = sync[1];
      const uint16_t s16 = static_cast<uint16_t>(part);
      std::memcpy(rec + 2, &s16, 2);
    }
    std::memcpy(rec + 4, &code[k], 2);
    std::memcpy(rec + 8, sync + 8 + 8 * k, 8);
    std::memcpy(rec + 24, &a->announced, 4);
    PostCopyData(a, WAVEOUT_REC_PHONEME, rec, sizeof rec);
    a->announced += part * 2;
  }
}

void AudioOutEvent(AudioOut* a, int32_t kind, int32_t value) {
  if (!a->settings.bookmark_ext) {
    PostMessage(a, WAVEOUT_MSG_EVENT, kind, value);
    return;
  }
  uint8_t rec[12];
  std::memcpy(rec, &kind, 4);
  std::memcpy(rec + 4, &value, 4);
  std::memcpy(rec + 8, &a->pushed, 4);
  PostCopyData(a, WAVEOUT_REC_EVENT, rec, sizeof rec);
}

void AudioOutProso(AudioOut* a, const uint8_t* p, size_t size) {
  uint8_t rec[48] = {};
  std::memcpy(rec, p, std::min<size_t>(size, sizeof rec));
  PostCopyData(a, WAVEOUT_REC_PROSO, rec, sizeof rec);
}

int WaveoutVolumeInRange(int volume, const char* who) {
  if (volume >= 0 && volume <= kWaveoutMaxVolume) return volume;
  const int in_range = volume < 0 ? 0 : kWaveoutMaxVolume;
  SycTrace(SYC_TRACE_ATTENTION, "%s: gain %d out of range (0 to %d), %d taken\n", who, volume,
           kWaveoutMaxVolume, in_range);
  return in_range;
}

void AudioOutSetVolume(AudioOut* a, int volume) {
  const int64_t v = WaveoutVolumeInRange(volume, "waveout");
  PostMessage(a, WAVEOUT_MSG_EVENT, 4, v + v * 65536);
}

void AudioOutDrain(AudioOut* a, int max_idle_rounds) {
  int64_t reply = 0;
  if (!Send(a, WAVEOUT_MSG_CLOSING, 0, 0, &reply) || !(reply & kWaveoutStateTakes)) return;
  a->client_state = kWaveoutStateTakes;
  a->paused = false;
  a->draining = true;
  int idle = 0;
  while (a->count > 0 && (a->client_state & kWaveoutStateTakes) && idle < max_idle_rounds) {
    if (AudioOutSend(a) == 0) {
      ++idle;
      PlatSleepMs(5);
    } else {
      idle = 0;
    }
  }
  // A text whose last audio went before the close still gets its end.
  if (a->end_of_text && a->count == 0) AudioEnded(a);
  a->draining = false;
}

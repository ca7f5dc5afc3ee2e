// libtalivo: the C interface of include/talivo/talivo.h over the client of
// the engine's protocol (client/talivo_client.h). An engine is a client
// talking to a server: a server process of its own (TALIVO_SERVER, started
// as talivo say starts it), or the same server loop on a thread of this
// process (TALIVO_IN_PROCESS). Each engine has one thread of the library
// (the pump) that owns the client: it serves the server's messages, hands
// the queued texts over a sentence at a time, turns positions into samples
// and calls the callback. The calls of the interface talk to the pump
// through the engine's state under its mutex and wake it through a pipe.
#include "talivo/talivo.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/lib/lib_paths.h"
#include "client/ssml_input.h"
#include "client/talivo_client.h"
#include "client/text/text_pieces.h"
#include "client/text/utf8_text.h"
#include "client/voice_list.h"
#include "kernel/build_id.h"
#include "kernel/kernel_requests.h"
#include "kernel/static_data.h"
#include "mirsrv/mirsrv.h"
#include "mirsrv/protocol.h"
#include "modules/waveout/audio_out.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "server/engine_cmdline.h"
#include "server/engine_ops.h"
#include "server/state/engine_state.h"

namespace {

thread_local std::string tl_error;

talivo_status Fail(talivo_status s, std::string why) {
  tl_error = std::move(why);
  return s;
}

constexpr int kWideRate = 16000;
constexpr int kNarrowRate = 8000;
constexpr int64_t kOpenMs = 14000;     // within the 15 s of talivo_open
constexpr int64_t kCloseMs = 4000;     // within the 5 s of talivo_close
constexpr int64_t kInterruptMs = 3000;  // for the engine to carry out an interrupt
constexpr int64_t kPumpSliceMs = 50;
constexpr int64_t kRetryMs = 10;
constexpr int64_t kSettingMs = 1000;  // for the engine to take a rate, pitch or gain
// The callback takes every block as it comes: the engine may send all it
// has at each request.
constexpr uint32_t kTakeAll = 0xFFFFFF;
// Notifications from this number on mark the sentences (the library places
// them; a text's own \notif values stay below).
constexpr int32_t kSentenceNotif = 1 << 30;

// The engine's kernel and several of its modules keep process-wide state:
// one in-process engine per process. The voices of settings read through
// the engine's loaders (which reset that state) are read under the same
// lock, before an in-process engine starts, and kept.
std::mutex g_process_mu;
bool g_in_process = false;
talivo_engine* g_in_process_engine = nullptr;  // once open
std::map<std::string, std::vector<TalivoVoiceInfo>> g_voices;  // by settings file

// The voices of a settings file, read once; false when they cannot be read
// now (an in-process engine runs and they were not read before it).
bool VoicesOf(const std::string& settings, std::vector<TalivoVoiceInfo>* out) {
  std::lock_guard<std::mutex> lock(g_process_mu);
  auto it = g_voices.find(settings);
  if (it == g_voices.end()) {
    if (g_in_process) return false;
    const PlatSettings st = PlatSettingsLoad(settings);
    std::vector<TalivoVoiceInfo> v;
    for (const std::string& section : TalivoVoiceSections(st)) v.push_back(TalivoDescribeVoice(st, section));
    it = g_voices.emplace(settings, std::move(v)).first;
  }
  *out = it->second;
  return true;
}

// A sentence of a queued text, as the engine takes it (Windows-1252 with
// in-text commands).
struct Piece {
  uint64_t id = 0;
  std::string text;
  bool last = false;  // the text's last sentence
  std::shared_ptr<const std::vector<std::string>> marks;  // an SSML text's mark names, by number - 1
};

// A piece the engine has taken, whose audio has not ended yet.
struct Flight {
  Piece piece;
  uint64_t start = 0;  // samples of its text before it
  uint64_t samples = 0;  // of its own so far
  bool started = false;  // its audio has begun
};

// What the pump holds for the callback while paused: an event (with its
// name) or an audio block.
struct Held {
  talivo_event event{};
  std::string name;
  std::vector<int16_t> samples;
};

}  // namespace

struct talivo_engine {
  talivo_mode mode = TALIVO_IN_PROCESS;
  talivo_callback callback = nullptr;
  void* user_data = nullptr;
  std::string settings;   // the settings file
  int settings_fd = -1;   // the engine's copy of them (rendering as fast as it goes)
  std::string server_path;
  std::vector<TalivoVoiceInfo> voice_infos;
  std::vector<talivo_voice> voices;
  bool voices_read = false;
  std::atomic<int> sample_rate{kWideRate};

  std::unique_ptr<TalivoClient> client = std::make_unique<TalivoClient>();  // the pump's
  MirsrvServer* server = nullptr;  // in process: the server loop and its thread
  std::thread server_thread;
  std::thread pump;
  std::thread::id pump_id;
  int wake[2] = {-1, -1};

  // Shared with the calls, under mu.
  std::mutex mu;
  std::condition_variable idle_cv;
  std::deque<Piece> queue;
  uint64_t next_id = 1;
  uint64_t stop_upto = 0;     // texts up to this id are stopped
  uint64_t stop_taken = 0;    // the pump has seen the stop up to this id
  uint64_t stop_handled = 0;  // and given those texts their ends
  std::vector<uint64_t> stopped_queued;  // dropped from the queue, TEXT_END to give
  bool paused = false;
  bool pause_sent = false;
  int rate = 0, pitch = 0, volume = -1;  // to send (0, -1: nothing)
  std::string voice, want_voice;  // the voice section in use and asked for
  bool closing = false;
  bool busy = false;  // the pump has texts in flight or held
  bool dead = false;  // the engine has ended or died
  std::string dead_why;

  // The callback runs with cb_mu held, so that stop and pause can wait for
  // one that is running; they set these first.
  std::mutex cb_mu;
  std::atomic<uint64_t> cut_upto{0};
  std::atomic<bool> holding{false};

  // The pump's own.
  std::deque<Flight> flights;
  std::deque<Held> held;
  // Events waiting for the audio block their position falls in, in the
  // order of their positions (the library's thread only). The engine sends
  // a phoneme ahead of its audio and a notification as its audio arrives, so
  // they do not come in the order of their positions.
  std::deque<Held> pending;
  uint64_t text_samples = 0;  // of the text whose audio flows
  uint64_t current_text = 0;
  uint64_t last_ended = 0;  // texts end in the order they were queued
  bool in_sentence = false;  // a SENTENCE_START given, its end not yet
};

namespace {

void Wake(talivo_engine* e) {
  const char b = 1;
  [[maybe_unused]] ssize_t n = write(e->wake[1], &b, 1);
}

// An event kept for later, with its own copy of its name and samples.
Held Hold(const talivo_event& ev, std::vector<int16_t>* samples = nullptr) {
  Held h;
  h.event = ev;
  h.name = ev.name ? ev.name : "";
  if (samples) h.samples = std::move(*samples);
  return h;
}

// Whether the event belongs to a text that was stopped (its end still goes).
bool Cut(const talivo_engine* e, const talivo_event& ev) {
  return ev.kind != TALIVO_EVENT_TEXT_END && ev.text_id <= e->cut_upto.load();
}

// Calls the callback unless the event's text was stopped, or holds the
// event while paused.
void Deliver(talivo_engine* e, const talivo_event& ev, std::vector<int16_t>* samples = nullptr) {
  if (Cut(e, ev)) return;
  if (e->holding.load() || !e->held.empty()) {
    e->held.push_back(Hold(ev, samples));
    return;
  }
  std::lock_guard<std::mutex> lock(e->cb_mu);
  if (Cut(e, ev)) return;
  if (e->holding.load()) {
    e->held.push_back(Hold(ev, samples));
    return;
  }
  if (e->callback) e->callback(&ev, e->user_data);
}

// Gives what was held while paused, once resumed.
void Release(talivo_engine* e) {
  while (!e->held.empty() && !e->holding.load()) {
    Held h = std::move(e->held.front());
    e->held.pop_front();
    std::lock_guard<std::mutex> lock(e->cb_mu);
    if (e->holding.load()) {
      e->held.push_front(std::move(h));
      return;
    }
    if (Cut(e, h.event)) continue;
    h.event.name = h.name.c_str();
    if (h.event.kind == TALIVO_EVENT_AUDIO) {
      h.event.samples = h.samples.data();
      h.event.sample_count = h.samples.size();
    }
    if (e->callback) e->callback(&h.event, e->user_data);
  }
}

talivo_event Event(talivo_engine* e, talivo_event_kind kind, uint64_t id, uint64_t position) {
  talivo_event ev{};
  ev.kind = kind;
  ev.text_id = id;
  ev.position = position;
  ev.sample_rate = e->sample_rate.load();
  ev.name = "";
  return ev;
}

// Holds an event until the audio reaches it, behind those at or before its
// position. An event whose place has already gone by (the audio delivered
// is past it) takes the first place still to come.
void Queue(talivo_engine* e, talivo_event ev) {
  ev.position = std::max(ev.position, e->text_samples);
  auto at = e->pending.end();
  while (at != e->pending.begin() && std::prev(at)->event.position > ev.position) --at;
  e->pending.insert(at, Hold(ev));
}

// Gives the events held before position `upto`; with `end`, all of them,
// none after the text's last sample.
void GivePending(talivo_engine* e, uint64_t upto, bool end = false) {
  while (!e->pending.empty() && (end || e->pending.front().event.position < upto)) {
    Held h = std::move(e->pending.front());
    e->pending.pop_front();
    h.event.name = h.name.c_str();
    if (end) h.event.position = std::min(h.event.position, e->text_samples);
    Deliver(e, h.event);
  }
}

// The piece whose audio flows (the first in flight); starts it.
Flight* Current(talivo_engine* e) {
  if (e->flights.empty()) return nullptr;
  Flight& f = e->flights.front();
  if (!f.started) {
    f.started = true;
    if (f.piece.id != e->current_text) {
      GivePending(e, 0, true);  // what is left of a text that was stopped
      e->current_text = f.piece.id;
      e->text_samples = 0;
      e->in_sentence = false;
    }
    f.start = e->text_samples;
  }
  return &f;
}

// The end of the sentence that is open, at the position.
void EndSentence(talivo_engine* e, uint64_t id, uint64_t position) {
  if (!e->in_sentence) return;
  e->in_sentence = false;
  Queue(e, Event(e, TALIVO_EVENT_SENTENCE_END, id, position));
}

void OnAudio(talivo_engine* e, const uint8_t* data, size_t size) {
  Flight* f = Current(e);
  if (f == nullptr) return;  // audio of a stopped text after its interrupt
  std::vector<int16_t> samples(size / 2);
  std::memcpy(samples.data(), data, samples.size() * 2);
  talivo_event ev = Event(e, TALIVO_EVENT_AUDIO, f->piece.id, e->text_samples);
  ev.samples = samples.data();
  ev.sample_count = samples.size();
  GivePending(e, e->text_samples + samples.size());
  f->samples += samples.size();
  e->text_samples += samples.size();
  Deliver(e, ev, &samples);
}

void OnEvent(talivo_engine* e, const TalivoEvent& te) {
  Flight* f = Current(e);
  if (f == nullptr) return;
  const uint64_t position = f->start + te.byte_pos / 2;
  talivo_event ev = Event(e, TALIVO_EVENT_BOOKMARK, f->piece.id, position);
  ev.value = te.value;
  switch (te.kind) {
    case TalivoEvent::kPhoneme:
      ev.kind = TALIVO_EVENT_PHONEME;
      ev.name = te.phoneme.c_str();
      ev.duration = te.samples;
      break;
    case TalivoEvent::kNotification:
      // The notification placed before each sentence: the sentence before
      // ends and this one starts where the engine says.
      if (te.value >= kSentenceNotif) {
        EndSentence(e, f->piece.id, position);
        e->in_sentence = true;
        Queue(e, Event(e, TALIVO_EVENT_SENTENCE_START, f->piece.id, position));
        return;
      }
      // An SSML mark comes back as the notification of its number; any
      // other notification is reported as a bookmark of its value.
      if (f->piece.marks && te.value >= 1 && static_cast<size_t>(te.value) <= f->piece.marks->size()) {
        ev.kind = TALIVO_EVENT_MARK;
        ev.name = (*f->piece.marks)[static_cast<size_t>(te.value) - 1].c_str();
        ev.value = 0;
      }
      break;
    case TalivoEvent::kBookmark:
      break;
  }
  Queue(e, ev);
}

void OnAudioEnd(talivo_engine* e) {
  Flight* f = Current(e);
  if (f == nullptr) return;
  const Piece piece = f->piece;
  e->flights.pop_front();
  if (piece.last) {
    EndSentence(e, piece.id, e->text_samples);
    GivePending(e, 0, true);
    talivo_event end = Event(e, TALIVO_EVENT_TEXT_END, piece.id, e->text_samples);
    end.stopped = piece.id <= e->cut_upto.load();
    e->last_ended = piece.id;
    Deliver(e, end);
  }
}

// The settings the engine runs with: the file's, rendering as fast as the
// engine goes (the callback takes the audio at its own pace), in a memory
// file. -1 after a message.
int PrivateSettings(const std::string& settings) {
  std::ifstream in(settings);
  std::stringstream original;
  original << in.rdbuf();
  if (!in) return -1;
  // Read from a memory file, not from the settings' directory: the
  // directory a value names by the marker is put in here.
  std::stringstream copy;
  copy << PlatSettingsExpand(original.str(), settings, nullptr) << "\n[WAVEOUT]\nRealTime = 0\nMinTransfer = "
       << kPlatCopyDataMax << "\n";
  const std::string text = copy.str();
  const int fd = memfd_create("talivo-settings", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Starts the server loop on a thread of this process, with the engine on
// its channels.
bool StartInProcess(talivo_engine* e) {
  e->server = new (std::nothrow) MirsrvServer();
  if (e->server == nullptr) return false;
  if (PlatChannelPair(&e->client->thread_ch, &e->server->thread_ch) != 0 ||
      PlatChannelPair(&e->client->window_ch, &e->server->window_ch) != 0) {
    e->client->error = std::string("cannot make the engine's connections: ") + std::strerror(errno);
    return false;
  }
  const std::string settings = FdPath(e->settings_fd);
  e->server->ping_ms = MirsrvPingSetting(settings);
  // The server loop's own messages (a client that has gone) are not the
  // caller's business.
  e->server->log = std::fopen("/dev/null", "w");
  if (e->server->log == nullptr) e->server->log = stderr;
  MirdalSetupInfo info;
  info.settings_path = settings;
  info.resources_by_path = true;  // the caller's working directory stays
  info.messages_to_stderr = false;  // the caller's standard error is its own
  MirdalSetup(info);
  MirsrvAttachEngine(e->server);
  MirsrvServer* s = e->server;
  e->server_thread = std::thread([s] { MirsrvRun(s); });
  return TalivoConnect(e->client.get());
}

void StopInProcess(talivo_engine* e) {
  if (e->server == nullptr) return;
  if (e->server_thread.joinable()) {
    PlatChannelPost(&e->client->thread_ch, MIRSRV_MSG_CLOSE, 0, 0);
    e->server_thread.join();
  }
  MirsrvStopEngine(e->server);
  PlatMappingClose(&e->server->record);
  PlatChannelClose(&e->server->thread_ch);
  PlatChannelClose(&e->server->window_ch);
  if (e->server->log != stderr) std::fclose(e->server->log);
  delete e->server;
  e->server = nullptr;
}

// Ends the engine (the engine thread and the server); the client's
// connections close.
void EndEngine(talivo_engine* e) {
  TalivoClient* c = e->client.get();
  c->wait_ms = kCloseMs;
  if (e->mode == TALIVO_IN_PROCESS) {
    if (c->engine_state == MIRDAL_ENGINE_READY && !c->server_gone) {
      TalivoPost(c, MIRDAL_STOP, 0);
      TalivoWaitFor(c, [c] { return c->engine_state == MIRDAL_ENGINE_ENDED; }, kCloseMs);
    }
    StopInProcess(e);
  }
  TalivoClose(c);
}

// Starts the engine with the voice section: false with client.error set.
bool StartEngine(talivo_engine* e, const std::string& section) {
  TalivoClient* c = e->client.get();
  c->wait_ms = kOpenMs;
  bool ok;
  if (e->mode == TALIVO_SERVER) {
    TalivoStartOptions o;
    o.server_path = e->server_path;
    o.settings_fd = e->settings_fd;
    ok = TalivoOpen(c, o);
  } else {
    ok = StartInProcess(e);
  }
  ok = ok && TalivoStartEngine(c, section);
  c->wait_ms = kTalivoWaitMs;
  c->keep_audio = false;
  c->keep_events = false;
  c->audio_taken = kTakeAll;
  c->on_audio = [e](const uint8_t* p, size_t n) { OnAudio(e, p, n); };
  c->on_event = [e](const TalivoEvent& ev) { OnEvent(e, ev); };
  c->on_audio_end = [e] { OnAudioEnd(e); };
  return ok;
}

int RateOf(const PlatSettings& st, const std::string& section) {
  return MirdalWideVoice(st, MirdalVoiceSection(st, section)) ? kWideRate : kNarrowRate;
}

// Stops what is in flight: the interrupt, then the audio of the stopped
// texts is dropped until the engine says it was carried out.
void CarryOutStop(talivo_engine* e, uint64_t upto, std::vector<uint64_t> queued) {
  TalivoClient* c = e->client.get();
  std::vector<uint64_t> ended;
  for (const Flight& f : e->flights)
    if (ended.empty() || ended.back() != f.piece.id) ended.push_back(f.piece.id);
  if (!e->flights.empty()) {
    const int before = c->interrupts;
    TalivoPost(c, MIRDAL_INTERRUPT, 0);
    TalivoWaitFor(c, [&] { return c->interrupts != before; }, kInterruptMs);
    // The engine counts the next text's audio from its start.
    c->text_start_bytes = c->audio_bytes;
    e->flights.clear();
  }
  e->held.erase(std::remove_if(e->held.begin(), e->held.end(),
                               [upto](const Held& h) { return h.event.text_id <= upto; }),
                e->held.end());
  for (uint64_t id : queued)
    if (std::find(ended.begin(), ended.end(), id) == ended.end()) ended.push_back(id);
  std::sort(ended.begin(), ended.end());
  for (uint64_t id : ended) {
    // A text whose audio ended while the stop was on its way has its end.
    if (id <= e->last_ended) continue;
    e->last_ended = id;
    talivo_event end = Event(e, TALIVO_EVENT_TEXT_END, id, id == e->current_text ? e->text_samples : 0);
    end.stopped = 1;
    Deliver(e, end);
  }
}

// Sets the rate, pitch or gain, and waits (a little) for the engine to take
// it, so that the texts queued after it are spoken with it.
void SetValue(TalivoClient* c, int code, int32_t value) {
  if (code == MIRDAL_SET_RATE)
    TalivoSetAndWait(c, code, value, MIRDAL_MSG_CHANGED, MIRDAL_CHANGED_RATE, kSettingMs);
  else
    TalivoSetAndWait(c, code, value, MIRSRV_MSG_NOTIF, code == MIRDAL_SET_PITCH ? SYC_PARAM_ABS_PITCH : SYC_PARAM_GAIN,
                     kSettingMs);
}

// The pump: the thread of the engine that owns the client.
void Pump(talivo_engine* e) {
  TalivoClient* c = e->client.get();
  int tried_at_ends = -1;
  int64_t tried_ms = 0;
  int sent_rate = 0, sent_pitch = 0, sent_volume = -1;
  for (;;) {
    c = e->client.get();  // a new one after a change of voice
    c->log.clear();  // nothing here reads it
    // What the calls asked for.
    bool stop = false, pause_change = false, closing = false;
    uint64_t upto = 0;
    std::vector<uint64_t> stopped_queued;
    int rate = 0, pitch = 0, volume = -1;
    bool paused = false;
    std::string voice;
    {
      std::lock_guard<std::mutex> lock(e->mu);
      closing = e->closing;
      if (e->stop_upto > e->stop_taken) {
        stop = true;
        upto = e->stop_taken = e->stop_upto;
        stopped_queued.swap(e->stopped_queued);
      }
      if (e->paused != e->pause_sent) {
        pause_change = true;
        paused = e->pause_sent = e->paused;
      }
      std::swap(rate, e->rate);
      std::swap(pitch, e->pitch);
      std::swap(volume, e->volume);
      voice = e->want_voice;
    }
    if (closing) break;
    if (stop) {
      CarryOutStop(e, upto, std::move(stopped_queued));
      std::lock_guard<std::mutex> lock(e->mu);
      e->stop_handled = upto;
    }
    if (pause_change) {
      TalivoPost(c, paused ? MIRDAL_PAUSE : MIRDAL_RESUME, 0);
      c->audio_taken = paused ? 0 : kTakeAll;
    }
    if (rate) SetValue(c, MIRDAL_SET_RATE, sent_rate = rate);
    if (pitch) SetValue(c, MIRDAL_SET_PITCH, sent_pitch = pitch);
    if (volume >= 0) SetValue(c, MIRDAL_SET_GAIN, sent_volume = volume);
    if (!e->holding.load()) Release(e);

    // A new voice from the next text on: the engine restarts with it once
    // what it speaks has ended.
    if (e->flights.empty() && voice != e->voice) {
      bool have_text;
      {
        std::lock_guard<std::mutex> lock(e->mu);
        have_text = !e->queue.empty();
      }
      if (have_text) {
        EndEngine(e);
        e->client = std::make_unique<TalivoClient>();
        if (StartEngine(e, voice)) {
          c = e->client.get();
          // The new engine starts at the voice's own rate, pitch and volume.
          if (sent_rate) SetValue(c, MIRDAL_SET_RATE, sent_rate);
          if (sent_pitch) SetValue(c, MIRDAL_SET_PITCH, sent_pitch);
          if (sent_volume >= 0) SetValue(c, MIRDAL_SET_GAIN, sent_volume);
        } else {
          std::lock_guard<std::mutex> lock(e->mu);
          e->dead = true;
          e->dead_why = "the engine did not restart with the voice " + voice + ": " + e->client->error;
        }
        e->voice = voice;
      }
    }

    // The next text once the audio of the one before has ended. It is in
    // flight before it is handed over: a short text's audio and end can
    // come while the call that hands it over waits for its answer. A text
    // the engine cannot take yet (it still holds the one before) is offered
    // again after the next end of audio, or a little later.
    bool fed = c->audio_ends != tried_at_ends || PlatNowMs() - tried_ms >= kRetryMs;
    while (fed && !e->dead && e->flights.empty()) {
      fed = false;
      Flight f;
      {
        std::lock_guard<std::mutex> lock(e->mu);
        // A new voice asked for: the engine restarts with it first.
        if (e->queue.empty() || e->stop_upto > e->stop_taken || e->want_voice != e->voice) break;
        f.piece = e->queue.front();
      }
      e->flights.push_back(f);
      int32_t r = MIRDAL_FAILED;
      const bool sent = f.piece.text.empty() || TalivoSpeak(c, f.piece.text, &r);
      if (!sent || r == MIRDAL_TEXT_PENDING) {
        e->flights.clear();  // nothing of it can have come
        tried_at_ends = c->audio_ends;
        tried_ms = PlatNowMs();
        break;
      }
      {
        std::lock_guard<std::mutex> lock(e->mu);
        // A stop may have come meanwhile: the text is then in flight and
        // the next round interrupts it.
        if (!e->queue.empty() && e->queue.front().id == f.piece.id) e->queue.pop_front();
        e->busy = true;
      }
      fed = r == MIRDAL_OK;
      if (r != MIRDAL_OK && !e->flights.empty()) {
        // A piece with nothing to say, or one the engine refused, ends at
        // once, as a text the engine spoke.
        Current(e);
        OnAudioEnd(e);
      }
    }

    // Serve the server until something comes or a call wakes the pump.
    pollfd p[3] = {{c->thread_ch.fd, POLLIN, 0}, {c->window_ch.fd, POLLIN, 0}, {e->wake[0], POLLIN, 0}};
    const int n = poll(p, 3, static_cast<int>(kPumpSliceMs));
    if (n > 0 && (p[2].revents & POLLIN)) {
      char buf[64];
      [[maybe_unused]] ssize_t got = read(e->wake[0], buf, sizeof buf);
    }
    if (!TalivoPump(c, 0) || c->engine_state == MIRDAL_ENGINE_ENDED) {
      std::lock_guard<std::mutex> lock(e->mu);
      if (!e->dead) {
        e->dead = true;
        e->dead_why = c->server_gone ? "the engine's server has died" : "the engine has ended";
      }
    }
    {
      std::lock_guard<std::mutex> lock(e->mu);
      e->busy = !e->flights.empty() || !e->held.empty();
      if (e->dead) {
        // Nothing more will be spoken: every text still queued ends.
        e->queue.clear();
        e->busy = false;
      }
      if (e->queue.empty() && !e->busy) e->idle_cv.notify_all();
    }
    if (e->dead) {
      std::unique_lock<std::mutex> lock(e->mu);
      e->idle_cv.notify_all();
      if (e->closing) break;
      lock.unlock();
      PlatSleepMs(kPumpSliceMs);
    }
  }
}

void FreeEngine(talivo_engine* e) {
  if (e->wake[0] >= 0) close(e->wake[0]);
  if (e->wake[1] >= 0) close(e->wake[1]);
  if (e->settings_fd >= 0) close(e->settings_fd);
  if (e->mode == TALIVO_IN_PROCESS) {
    std::lock_guard<std::mutex> lock(g_process_mu);
    g_in_process = false;
    if (g_in_process_engine == e) g_in_process_engine = nullptr;
  }
  delete e;
}

// A program that ends without closing its in-process engine: the engine
// ends first, before the kernel's state is destroyed under its threads.
void CloseAtExit() {
  talivo_engine* e;
  {
    std::lock_guard<std::mutex> lock(g_process_mu);
    e = g_in_process_engine;
  }
  if (e) talivo_close(e);
}

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// An enumeration a C caller gave, read as the int it may be (a value
// outside the enumeration is refused, not read as one of it).
template <class E>
int AsInt(const E* v) {
  static_assert(sizeof(E) == sizeof(int));
  int i;
  std::memcpy(&i, v, sizeof i);
  return i;
}

// The engine's text of a queued text, cut into sentences; false with a
// message.
talivo_status MakePieces(talivo_engine* e, std::string text, talivo_text_kind kind, uint64_t id,
                         std::vector<Piece>* out) {
  std::shared_ptr<std::vector<std::string>> marks;
  if (const size_t invalid = SycFromUtf8(text).invalid; invalid > 0)
    return Fail(TALIVO_E_TEXT, "the text is not UTF-8 (" + std::to_string(invalid) + " invalid sequence" +
                                   (invalid > 1 ? "s" : "") + "); nothing queued");
  if (kind == TALIVO_TEXT_PLAIN) {
    // A backslash followed by a blank is read as the character, never as
    // the start of an in-text command (as the SSML reader writes it).
    std::string escaped;
    for (char ch : text) {
      escaped += ch;
      if (ch == '\\') escaped += ' ';
    }
    text = std::move(escaped);
  } else if (kind == TALIVO_TEXT_SSML) {
    std::vector<SsmlVoice> voices;
    if (text.find("voice") != std::string::npos) {
      std::vector<TalivoVoiceInfo> infos;
      if (VoicesOf(e->settings, &infos))
        for (const TalivoVoiceInfo& v : infos) {
          if (!v.error.empty() || v.name.empty()) continue;
          bool known = false;
          for (const SsmlVoice& o : voices) known = known || o.name == v.name;
          if (!known) voices.push_back({v.name, v.sex, 40});
        }
    }
    SsmlResult r;
    if (!TalivoSsmlToText(voices, -1, &text, &r)) return Fail(TALIVO_E_TEXT, "SSML: " + r.error);
    marks = std::make_shared<std::vector<std::string>>();
    for (const SsmlMark& m : r.marks) {
      if (m.number < 1) continue;
      if (marks->size() < static_cast<size_t>(m.number)) marks->resize(static_cast<size_t>(m.number));
      (*marks)[static_cast<size_t>(m.number) - 1] = m.name;
    }
  }
  // Sentences as TextPieces cuts them, each after a notification of its
  // own, so that the engine reports where each begins in the audio. The
  // first goes alone, for speech to start soon; the next ones together, up
  // to kTextPieceMax bytes, so that the engine takes few texts.
  TextPieces pieces{std::string_view(text)};
  pieces.OneSentenceEach();
  std::string sentence;
  int32_t number = kSentenceNotif;
  while (pieces.Next(&sentence) == TextPieces::kPiece) {
    std::string marked = "\\notif{" + std::to_string(number++) + "} " + sentence;
    if (out->size() < 2 || out->back().text.size() + marked.size() > kTextPieceMax) {
      out->push_back({id, std::move(marked), false, marks});
    } else {
      out->back().text += marked;
    }
  }
  if (out->empty()) out->push_back({id, "", false, marks});  // nothing to say: a text that ends at once
  out->back().last = true;
  return TALIVO_OK;
}

talivo_status Check(talivo_engine* e) {
  if (e == nullptr) return Fail(TALIVO_E_ARGUMENT, "no engine (NULL)");
  return TALIVO_OK;
}

// Hands a request to the pump.
template <class F>
talivo_status Ask(talivo_engine* e, F&& change) {
  if (talivo_status s = Check(e); s != TALIVO_OK) return s;
  {
    std::lock_guard<std::mutex> lock(e->mu);
    if (e->dead) return Fail(TALIVO_E_ENGINE, e->dead_why);
    change();
  }
  Wake(e);
  return TALIVO_OK;
}

// Waits for a callback that runs on another thread to return.
void WaitCallback(talivo_engine* e) {
  if (std::this_thread::get_id() == e->pump_id) return;
  std::lock_guard<std::mutex> lock(e->cb_mu);
}

}  // namespace

extern "C" {

const char* talivo_error_message(void) { return tl_error.c_str(); }

void talivo_options_init(talivo_options* options) {
  if (options == nullptr) return;
  std::memset(options, 0, sizeof *options);
  options->size = sizeof *options;
  options->mode = TALIVO_IN_PROCESS;
}

talivo_status talivo_open(const talivo_options* options, talivo_engine** engine) {
  if (engine) *engine = nullptr;
  if (options == nullptr || engine == nullptr) return Fail(TALIVO_E_ARGUMENT, "talivo_open: options and engine must not be NULL");
  if (options->size != sizeof(talivo_options))
    return Fail(TALIVO_E_ARGUMENT, "talivo_open: options not made by talivo_options_init (size differs)");
  const int mode = AsInt(&options->mode);
  if (mode != TALIVO_IN_PROCESS && mode != TALIVO_SERVER)
    return Fail(TALIVO_E_ARGUMENT, "talivo_open: unknown mode " + std::to_string(mode));
  // The engine maps the images that this build saved (the programs' own
  // identity, linked into the library).
  static const bool id_set = (SycSetBuildId(SycThisBuildId()), true);
  (void)id_set;
  std::string why;
  const std::string settings = TalivoLibSettingsFile(options->settings, &why);
  if (settings.empty()) return Fail(TALIVO_E_DATA, why);
  const PlatSettings st = PlatSettingsLoad(settings);
  if (!st.found) return Fail(TALIVO_E_DATA, "the settings file " + settings + " cannot be read");
  const std::string voice = options->voice ? options->voice : "";
  if (voice.size() > kMirdalSectionMax || !TalivoVoiceKnown(st, voice, &why))
    return Fail(TALIVO_E_VOICE, voice.size() > kMirdalSectionMax ? "no voice " + voice : why);

  auto* e = new (std::nothrow) talivo_engine();
  if (e == nullptr) return Fail(TALIVO_E_MEMORY, "out of memory");
  e->mode = static_cast<talivo_mode>(mode);
  e->callback = options->callback;
  e->user_data = options->user_data;
  e->settings = settings;
  e->voice = e->want_voice = voice;
  e->sample_rate = RateOf(st, voice);
  if (e->mode == TALIVO_IN_PROCESS) {
    {
      std::lock_guard<std::mutex> lock(g_process_mu);
      if (g_in_process) {
        delete e;
        return Fail(TALIVO_E_BUSY,
                    "an in-process engine already runs in this process (one at a time); open this one with "
                    "TALIVO_SERVER");
      }
    }
    // The voices are read through the engine's loaders before the engine
    // starts.
    std::vector<TalivoVoiceInfo> infos;
    VoicesOf(settings, &infos);
    std::lock_guard<std::mutex> lock(g_process_mu);
    if (g_in_process) {
      delete e;
      return Fail(TALIVO_E_BUSY,
                  "an in-process engine already runs in this process (one at a time); open this one with "
                  "TALIVO_SERVER");
    }
    g_in_process = true;
  } else {
    e->server_path = TalivoLibServerProgram(&why);
    if (e->server_path.empty()) {
      FreeEngine(e);
      return Fail(TALIVO_E_START, why);
    }
  }
  e->settings_fd = PrivateSettings(settings);
  if (e->settings_fd < 0 || pipe2(e->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    FreeEngine(e);
    return Fail(TALIVO_E_DATA, "cannot copy the settings " + settings + ": " + std::strerror(errno));
  }
  if (!StartEngine(e, voice)) {
    const std::string error = e->client->error;
    EndEngine(e);
    FreeEngine(e);
    return Fail(TALIVO_E_START, "the engine could not be started: " + error);
  }
  e->pump = std::thread(Pump, e);
  e->pump_id = e->pump.get_id();
  if (e->mode == TALIVO_IN_PROCESS) {
    static const bool registered = std::atexit(CloseAtExit) == 0;
    (void)registered;
    std::lock_guard<std::mutex> lock(g_process_mu);
    g_in_process_engine = e;
  }
  *engine = e;
  return TALIVO_OK;
}

talivo_status talivo_close(talivo_engine* engine) {
  if (engine == nullptr) return TALIVO_OK;
  {
    std::lock_guard<std::mutex> lock(engine->mu);
    engine->closing = true;
    engine->stop_upto = engine->next_id - 1;
  }
  engine->cut_upto = engine->next_id - 1;
  Wake(engine);
  if (engine->pump.joinable()) engine->pump.join();
  engine->callback = nullptr;  // what comes while the engine ends is nobody's
  EndEngine(engine);
  FreeEngine(engine);
  return TALIVO_OK;
}

talivo_status talivo_list_voices(talivo_engine* engine, const talivo_voice** voices, size_t* count) {
  if (talivo_status s = Check(engine); s != TALIVO_OK) return s;
  if (voices == nullptr || count == nullptr) return Fail(TALIVO_E_ARGUMENT, "talivo_list_voices: NULL argument");
  std::lock_guard<std::mutex> lock(engine->mu);
  if (!engine->voices_read) {
    if (!VoicesOf(engine->settings, &engine->voice_infos))
      return Fail(TALIVO_E_BUSY, "the voices of " + engine->settings +
                                     " cannot be read while the in-process engine runs on other settings");
    for (const TalivoVoiceInfo& v : engine->voice_infos) {
      talivo_voice out{};
      out.name = v.section.c_str();
      out.speaker = v.name.c_str();
      out.language = v.language.c_str();
      out.gender = v.sex.c_str();
      out.sample_rate = v.rate;
      out.coding = v.coding.c_str();
      out.is_default = v.is_default;
      engine->voices.push_back(out);
    }
    engine->voices_read = true;
  }
  *voices = engine->voices.data();
  *count = engine->voices.size();
  return TALIVO_OK;
}

int talivo_sample_rate(const talivo_engine* engine) { return engine ? engine->sample_rate.load() : 0; }

talivo_status talivo_speak(talivo_engine* engine, const char* text, size_t length, talivo_text_kind kind,
                           uint64_t* text_id) {
  if (talivo_status s = Check(engine); s != TALIVO_OK) return s;
  if (text == nullptr) return Fail(TALIVO_E_ARGUMENT, "talivo_speak: no text (NULL)");
  const int k = AsInt(&kind);
  if (k != TALIVO_TEXT_PLAIN && k != TALIVO_TEXT_COMMANDS && k != TALIVO_TEXT_SSML)
    return Fail(TALIVO_E_ARGUMENT, "talivo_speak: unknown text kind " + std::to_string(k));
  const std::string whole = length == static_cast<size_t>(-1) ? std::string(text) : std::string(text, length);
  // The text gets its number once it is queued: a refused text uses none.
  uint64_t id;
  std::vector<Piece> pieces;
  try {
    if (talivo_status s = MakePieces(engine, whole, kind, 0, &pieces); s != TALIVO_OK) return s;
    std::lock_guard<std::mutex> lock(engine->mu);
    if (engine->dead) return Fail(TALIVO_E_ENGINE, engine->dead_why);
    id = engine->next_id++;
    for (Piece& p : pieces) {
      p.id = id;
      engine->queue.push_back(std::move(p));
    }
  } catch (const std::bad_alloc&) {
    return Fail(TALIVO_E_MEMORY, "out of memory");
  }
  Wake(engine);
  if (text_id) *text_id = id;
  return TALIVO_OK;
}

talivo_status talivo_stop(talivo_engine* engine) {
  const talivo_status s = Ask(engine, [engine] {
    engine->stop_upto = engine->next_id - 1;
    engine->cut_upto = engine->stop_upto;
    uint64_t last = 0;
    for (const Piece& p : engine->queue)
      if (p.id != last) engine->stopped_queued.push_back(last = p.id);
    engine->queue.clear();
  });
  if (s == TALIVO_OK) WaitCallback(engine);
  return s;
}

talivo_status talivo_pause(talivo_engine* engine) {
  const talivo_status s = Ask(engine, [engine] {
    engine->paused = true;
    engine->holding = true;
  });
  if (s == TALIVO_OK) WaitCallback(engine);
  return s;
}

talivo_status talivo_resume(talivo_engine* engine) {
  return Ask(engine, [engine] {
    engine->paused = false;
    engine->holding = false;
  });
}

talivo_status talivo_set_rate(talivo_engine* engine, int rate) {
  if (engine && !InRange(rate, 20, 500)) return Fail(TALIVO_E_ARGUMENT, "the rate is from 20 to 500, not " + std::to_string(rate));
  return Ask(engine, [engine, rate] { engine->rate = rate; });
}

talivo_status talivo_set_pitch(talivo_engine* engine, int pitch) {
  if (engine && !InRange(pitch, 50, 200))
    return Fail(TALIVO_E_ARGUMENT, "the pitch is from 50 to 200, not " + std::to_string(pitch));
  return Ask(engine, [engine, pitch] { engine->pitch = pitch; });
}

talivo_status talivo_set_volume(talivo_engine* engine, int volume) {
  if (engine && !InRange(volume, 0, 200))
    return Fail(TALIVO_E_ARGUMENT, "the volume is from 0 to 200, not " + std::to_string(volume));
  return Ask(engine, [engine, volume] { engine->volume = volume; });
}

talivo_status talivo_set_voice(talivo_engine* engine, const char* voice) {
  if (talivo_status s = Check(engine); s != TALIVO_OK) return s;
  if (voice == nullptr) return Fail(TALIVO_E_ARGUMENT, "talivo_set_voice: no voice (NULL)");
  const PlatSettings st = PlatSettingsLoad(engine->settings);
  std::string why;
  if (std::strlen(voice) > kMirdalSectionMax || !TalivoVoiceKnown(st, voice, &why))
    return Fail(TALIVO_E_VOICE, why.empty() ? std::string("no voice ") + voice : why);
  const std::string v = voice;
  const int rate = RateOf(st, v);
  return Ask(engine, [engine, v, rate] {
    engine->want_voice = v;
    engine->sample_rate = rate;
  });
}

talivo_status talivo_wait(talivo_engine* engine, int timeout_ms) {
  if (talivo_status s = Check(engine); s != TALIVO_OK) return s;
  std::unique_lock<std::mutex> lock(engine->mu);
  // A stop is done once the pump has given the stopped texts their ends.
  auto done = [engine] {
    return engine->dead || (engine->queue.empty() && !engine->busy && engine->stop_handled == engine->stop_upto);
  };
  // The pump may not have seen the last text yet: it is busy from the
  // speak call on, as far as the waiter is concerned.
  Wake(engine);
  if (timeout_ms < 0) {
    engine->idle_cv.wait(lock, done);
  } else if (!engine->idle_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), done)) {
    return Fail(TALIVO_E_TIMEOUT, "speech still to come after " + std::to_string(timeout_ms) + " ms");
  }
  if (engine->dead && !engine->closing) return Fail(TALIVO_E_ENGINE, engine->dead_why);
  return TALIVO_OK;
}

}  // extern "C"

#include "client/talivo_client.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "client/install_layout.h"
#include "mirsrv/protocol.h"
#include "modules/waveout/audio_out.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "server/engine_ops.h"

namespace {

void Set32(TalivoClient* c, size_t off, uint32_t v) {
  std::memcpy(static_cast<uint8_t*>(c->record.base) + off, &v, 4);
}

bool Fail(TalivoClient* c, const std::string& why) {
  c->error = why;
  return false;
}

}  // namespace

void TalivoScaleSamples(uint8_t* samples, size_t size, int* volume) {
  for (size_t i = 0; i + 1 < size; i += 2) {
    int16_t s;
    std::memcpy(&s, &samples[i], 2);
    int64_t v = int64_t{s} * *volume / 100;
    if (v > 32767 || v < -32768) {
      // The largest volume that keeps this sample in (and every earlier one,
      // which were smaller than it at a larger volume).
      *volume = static_cast<int>(s > 0 ? 3276700 / s : 3276800 / -int64_t{s});
      v = int64_t{s} * *volume / 100;
    }
    s = static_cast<int16_t>(v);
    std::memcpy(&samples[i], &s, 2);
  }
}

namespace {

bool ServerRunning(TalivoClient* c) {
  return c->server > 0 && PlatChildState(c->server).kind == kPlatStillRunning;
}

void Audio(TalivoClient* c, const PlatMessage& m) {
  std::vector<uint8_t> scaled;
  const std::vector<uint8_t>* block = &m.data;
  if (c->applied != 100) {
    scaled = m.data;
    TalivoScaleSamples(scaled.data(), scaled.size(), &c->applied);
    block = &scaled;
  }
  if (c->on_audio) c->on_audio(block->data(), block->size());
  if (c->keep_audio) c->audio.insert(c->audio.end(), block->begin(), block->end());
  c->audio_bytes += block->size();
}

void Event(TalivoClient* c, TalivoEvent e) {
  if (c->on_event) c->on_event(e);
  if (c->keep_events) c->events.push_back(std::move(e));
}

int64_t CopyData(TalivoClient* c, const PlatMessage& m) {
  const std::vector<uint8_t>& d = m.data;
  if (m.number == WAVEOUT_REC_AUDIO) {
    Audio(c, m);
    return 1;
  }
  if (!c->keep_events && !c->on_event) return 1;
  switch (m.number) {
    case WAVEOUT_REC_EVENT:
      if (d.size() >= 12) {
        int32_t kind, value;
        uint32_t pos;
        std::memcpy(&kind, d.data(), 4);
        std::memcpy(&value, d.data() + 4, 4);
        std::memcpy(&pos, d.data() + 8, 4);
        Event(c, {kind == 2 ? TalivoEvent::kBookmark : TalivoEvent::kNotification, pos, value, {}, 0,
                  c->text_start_bytes});
      }
      break;
    case WAVEOUT_REC_PHONEME:
      if (d.size() >= 28) {
        uint16_t samples;
        int16_t code;
        uint32_t pos;
        std::memcpy(&samples, d.data() + 2, 2);
        std::memcpy(&code, d.data() + 4, 2);
        std::memcpy(&pos, d.data() + 24, 4);
        std::string ph;
        for (int i = 0; i < 2; ++i)
          if (d[i] != 0 && d[i] != ' ') ph += static_cast<char>(d[i]);
        // The second part of a phoneme with two codes carries no phoneme and
        // no count: it is the rest of the one before (half of it, or one
        // sample more).
        if (d[0] == 0 && d[1] == 0 && c->last_phoneme_samples >= 0) {
          ph = c->last_phoneme;
          samples = static_cast<uint16_t>(c->last_phoneme_samples);
        }
        c->last_phoneme = ph;
        c->last_phoneme_samples = samples;
        Event(c, {TalivoEvent::kPhoneme, pos, code, ph, samples, c->text_start_bytes});
      }
      break;
    default:
      break;
  }
  return 1;
}

int64_t Message(TalivoClient* c, const PlatMessage& m) {
  switch (m.number) {
    case MIRSRV_MSG_REPLY:
      if ((m.wparam == 0 && (m.lparam == MIRDAL_ENGINE_READY || m.lparam == MIRDAL_ENGINE_FAILED)) ||
          (m.wparam == 1 && m.lparam == MIRDAL_ENGINE_ENDED)) {
        c->engine_state = static_cast<int>(m.lparam);
      } else {
        c->replies.emplace_back(m.wparam, m.lparam);
      }
      return 0;
    case MIRSRV_MSG_PING:
      return 1;
    case WAVEOUT_MSG_QUERY:
      return c->audio_taken ? (int64_t{kWaveoutStateTakes} << 24) | (c->audio_taken & 0xFFFFFF) : 0;
    case WAVEOUT_MSG_CLOSING:
      return kWaveoutStateTakes;
    case WAVEOUT_MSG_AUDIO_END:
      ++c->audio_ends;
      c->text_start_bytes = c->audio_bytes;
      c->applied = c->volume;  // the next text starts at the volume set
      if (c->on_audio_end) c->on_audio_end();
      break;
    case WAVEOUT_MSG_EVENT:
      if (m.wparam == 4) {
        // The engine sends volumes in range; a stray value is clamped, not
        // taken as a larger one.
        c->volume = c->applied = std::clamp(static_cast<int>(m.lparam & 0xFFFF), 0, kWaveoutMaxVolume);
      } else {
        Event(c, {m.wparam == 2 ? TalivoEvent::kBookmark : TalivoEvent::kNotification,
                  static_cast<uint32_t>(c->audio_bytes - c->text_start_bytes), static_cast<int32_t>(m.lparam), {}, 0,
                  c->text_start_bytes});
      }
      break;
    case 1159:
      ++c->interrupts;
      break;
    default:
      break;
  }
  c->log.push_back({m.number, m.wparam, m.lparam});
  return 0;
}

// Takes what one channel has; false when the server has gone.
bool Drain(TalivoClient* c, PlatChannel* ch) {
  for (;;) {
    PlatMessage m;
    const PlatReceive r = PlatChannelReceive(ch, &m, 0);
    if (r == kPlatReceiveTimedOut) return true;
    if (r == kPlatReceiveBad) continue;
    if (r != kPlatReceived) {
      c->server_gone = true;
      return false;
    }
    const int64_t reply = PlatMessageIsCopyData(m) ? CopyData(c, m) : Message(c, m);
    PlatChannelReply(ch, m, reply);
  }
}

// A server whose connection failed: one that has ended (or ends within a
// second) is named as such, with how it ended.
bool ServerDied(TalivoClient* c, const char* what) {
  c->server_gone = true;
  if (c->server <= 0 || !PlatProcessWaitEnd(c->server_process, 1000))
    return Fail(c, std::string("the server stopped answering while ") + what);
  const PlatExit e = PlatChildState(c->server);
  std::string how;
  if (e.kind == kPlatExited) how = " (exit status " + std::to_string(e.code) + ")";
  if (e.kind == kPlatKilled) how = " (signal " + std::to_string(e.code) + ")";
  return Fail(c, std::string("the server process died while ") + what + how);
}

bool Wait(TalivoClient* c, const std::function<bool()>& pred, int64_t timeout_ms, const char* what) {
  if (TalivoWaitFor(c, pred, timeout_ms)) return true;
  if (c->server_gone || !ServerRunning(c)) return ServerDied(c, what);
  return Fail(c, std::string("no answer from the server while ") + what);
}

bool Reply(TalivoClient* c, int64_t code, int64_t* result, const char* what) {
  auto found = [&] {
    for (size_t i = 0; i < c->replies.size(); ++i)
      if (c->replies[i].first == code) {
        *result = c->replies[i].second;
        c->replies.erase(c->replies.begin() + static_cast<long>(i));
        return true;
      }
    return false;
  };
  return Wait(c, found, c->wait_ms, what);
}

}  // namespace

bool TalivoPump(TalivoClient* c, int64_t timeout_ms) {
  if (c->server_gone) return false;
  // The server's process is watched with its connections: one that ends
  // (or never starts) is noticed at once, even when something else keeps
  // its ends of the connections open (a program it started, or a copy
  // inherited by another child of the caller).
  pollfd p[3] = {{c->thread_ch.fd, POLLIN, 0}, {c->window_ch.fd, POLLIN, 0}, {c->server_process.pidfd, POLLIN, 0}};
  const nfds_t count = c->server_process.pidfd >= 0 ? 3 : 2;
  const int n = poll(p, count, static_cast<int>(std::max<int64_t>(timeout_ms, 0)));
  if (n < 0) return errno == EINTR;
  if (n == 0) return true;
  if (p[0].revents && !Drain(c, &c->thread_ch)) return false;
  if (p[1].revents && !Drain(c, &c->window_ch)) return false;
  if (count == 3 && p[2].revents) {
    // What it sent before it ended is still taken.
    if (Drain(c, &c->thread_ch)) Drain(c, &c->window_ch);
    c->server_gone = true;
    return false;
  }
  return true;
}

bool TalivoWaitFor(TalivoClient* c, const std::function<bool()>& pred, int64_t timeout_ms) {
  const int64_t deadline = PlatNowMs() + timeout_ms;
  while (!pred()) {
    const int64_t left = deadline - PlatNowMs();
    if (left <= 0) return false;
    if (!TalivoPump(c, std::min<int64_t>(left, 100))) return pred();
  }
  return true;
}

namespace {

// The server's environment: the client's, with TALIVO_REGISTRY set to
// `settings` when it is not empty.
std::vector<std::string> ServerEnvironment(const std::string& settings) {
  std::vector<std::string> env;
  const std::string key = std::string(kPlatSettingsEnv) + "=";
  for (char** e = environ; e && *e; ++e)
    if (settings.empty() || std::strncmp(*e, key.c_str(), key.size()) != 0) env.emplace_back(*e);
  if (!settings.empty()) env.push_back(key + settings);
  return env;
}

}  // namespace

bool TalivoOpen(TalivoClient* c, const TalivoStartOptions& o, const std::function<void()>& meanwhile) {
  if (access(o.server_path.c_str(), X_OK) != 0) return Fail(c, "the server program " + o.server_path + " is missing");
  // The two connections are made here and inherited by the server: nothing
  // to wait for before it listens, and no one else can reach them.
  PlatChannel server_ends[2];
  if (PlatChannelPair(&c->thread_ch, &server_ends[0]) != 0 || PlatChannelPair(&c->window_ch, &server_ends[1]) != 0)
    return Fail(c, "cannot make the server's connections: " + std::string(strerror(errno)));
  // Everything the child needs is made before the fork: the caller may have
  // threads (the engine as a library), so between fork and exec the child
  // makes only async-signal-safe calls.
  const std::vector<std::string> env_strings =
      ServerEnvironment(o.settings_fd >= 0 ? "/proc/self/fd/5" : o.settings_path);
  std::vector<char*> envp;
  for (const std::string& e : env_strings) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const char* argv[] = {o.server_path.c_str(), "--fds", "3", "4", nullptr};
  const pid_t pid = fork();
  if (pid < 0) {
    PlatChannelClose(&server_ends[0]);
    PlatChannelClose(&server_ends[1]);
    return Fail(c, "cannot start the server: " + std::string(strerror(errno)));
  }
  if (pid == 0) {
    // Moved out of the way first, so that none lands on another; dup2
    // clears close-on-exec on the copies the server gets. The settings of
    // a descriptor are opened by name (/proc/self/fd/5), so that each read
    // of them starts at their beginning.
    const int t = fcntl(server_ends[0].fd, F_DUPFD_CLOEXEC, 10);
    const int w = fcntl(server_ends[1].fd, F_DUPFD_CLOEXEC, 10);
    const int s = o.settings_fd >= 0 ? fcntl(o.settings_fd, F_DUPFD_CLOEXEC, 10) : -1;
    if (t < 0 || w < 0 || dup2(t, 3) != 3 || dup2(w, 4) != 4) _exit(127);
    if (o.settings_fd >= 0 && (s < 0 || dup2(s, 5) != 5)) _exit(127);
    execve(argv[0], const_cast<char* const*>(argv), envp.data());
    _exit(127);
  }
  PlatChannelClose(&server_ends[0]);
  PlatChannelClose(&server_ends[1]);
  c->server = pid;
  PlatProcessOpen(&c->server_process, pid);
  return TalivoConnect(c, meanwhile);
}

bool TalivoConnect(TalivoClient* c, const std::function<void()>& meanwhile) {
  const int err = PlatMappingCreate(&c->record, "Mirdal32Mem", kTalivoRecordBytes);
  if (err != 0) return Fail(c, "cannot create the shared record: " + std::string(strerror(err)));
  Set32(c, MIRSRV_REC_AREA_OFFSET, MIRSRV_REC_SIZE);
  // Connection and registration go together: the server answers them in
  // order, and nothing waits for the first answer before the second request.
  if (PlatChannelPost(&c->thread_ch, MIRSRV_MSG_CONNECT, 0, getpid(), c->record.fd) != kPlatSendDone ||
      PlatChannelPost(&c->thread_ch, MIRSRV_MSG_REGISTER, 0, getpid()) != kPlatSendDone)
    return ServerDied(c, "connecting");
  if (meanwhile) meanwhile();
  int64_t r = 0;
  if (!Reply(c, MIRSRV_MSG_CONNECT, &r, "connecting")) return false;
  if (r != 1) return Fail(c, "the server refused the connection");
  if (!Reply(c, MIRSRV_MSG_REGISTER, &r, "registering")) return false;
  if (r != 1) return Fail(c, "the server refused the registration");
  return true;
}

bool TalivoStartEngine(TalivoClient* c, const std::string& section, const std::function<void()>& meanwhile) {
  uint8_t* area = static_cast<uint8_t*>(c->record.base) + MIRSRV_REC_SIZE;
  std::memset(area, 0, 324);
  if (!section.empty()) {
    const uint32_t len = 260;
    std::memcpy(area, &len, 4);
    std::memcpy(area + 4, section.data(), std::min<size_t>(section.size(), 48));
  }
  Set32(c, MIRSRV_REC_WINDOW, 1);
  c->engine_state = 0;
  if (!TalivoPost(c, MIRDAL_START, 0)) return false;
  if (meanwhile) meanwhile();
  if (!Wait(c, [c] { return c->engine_state != 0; }, c->wait_ms, "starting the engine")) return false;
  if (c->engine_state != MIRDAL_ENGINE_READY)
    return Fail(c, "the engine failed to start (see the trace file of the settings)");
  return true;
}

bool TalivoPost(TalivoClient* c, int code, int32_t value) {
  Set32(c, MIRSRV_REC_VALUE, static_cast<uint32_t>(value));
  if (PlatChannelPost(&c->thread_ch, MIRSRV_MSG_CALL, code, 0) != kPlatSendDone) {
    c->server_gone = true;
    return Fail(c, "the server process died");
  }
  return true;
}

bool TalivoCall(TalivoClient* c, int code, int32_t value, int32_t* result) {
  Set32(c, MIRSRV_REC_VALUE, static_cast<uint32_t>(value));
  if (PlatChannelPost(&c->thread_ch, MIRSRV_MSG_CALL_REPLY, code, 0) != kPlatSendDone) {
    c->server_gone = true;
    return Fail(c, "the server process died");
  }
  int64_t r = 0;
  if (!Reply(c, code, &r, "waiting for a call's reply")) return false;
  *result = static_cast<int32_t>(r);
  return true;
}

bool TalivoSetAndWait(TalivoClient* c, int code, int32_t value, uint32_t msg, int64_t w, int64_t timeout_ms,
                      int64_t* taken) {
  const size_t from = c->log.size();
  int32_t r = 0;
  if (!TalivoCall(c, code, value, &r)) return false;
  if (r != MIRDAL_OK) return Fail(c, "the engine refused the value " + std::to_string(value) + " (" + std::to_string(r) + ")");
  const bool took = TalivoWaitFor(c, [&] {
    for (size_t i = from; i < c->log.size(); ++i)
      if (c->log[i].msg == msg && c->log[i].w == w) {
        if (taken) *taken = c->log[i].l;
        return true;
      }
    return false;
  }, timeout_ms);
  if (took) return true;
  return Fail(c, c->server_gone ? std::string("the server process died")
                                : "the engine did not take the value " + std::to_string(value) + " within " +
                                      std::to_string(timeout_ms) + " ms");
}

bool TalivoSpeak(TalivoClient* c, const std::string& text, int32_t* result) {
  if (text.size() + 1 > kTalivoRecordBytes - MIRSRV_REC_SIZE) return Fail(c, "the text is too long");
  uint8_t* area = static_cast<uint8_t*>(c->record.base) + MIRSRV_REC_SIZE;
  std::memcpy(area, text.data(), text.size());
  area[text.size()] = 0;
  return TalivoCall(c, MIRDAL_SPEAK, static_cast<int32_t>(text.size()), result);
}

int TalivoClose(TalivoClient* c) {
  int code = -1;
  if (c->server > 0) {
    if (!c->server_gone && ServerRunning(c)) {
      if (c->engine_state == MIRDAL_ENGINE_READY) {
        Set32(c, MIRSRV_REC_VALUE, 0);
        PlatChannelPost(&c->thread_ch, MIRSRV_MSG_CALL_REPLY, MIRDAL_STOP, 0);
        TalivoWaitFor(c, [c] { return c->engine_state == MIRDAL_ENGINE_ENDED; }, c->wait_ms);
      }
      PlatChannelPost(&c->thread_ch, MIRSRV_MSG_CLOSE, 0, 0);
    }
    // Served until its connections close, then waited for as it ends.
    const int64_t deadline = PlatNowMs() + c->wait_ms;
    while (ServerRunning(c) && !c->server_gone && PlatNowMs() < deadline) TalivoPump(c, deadline - PlatNowMs());
    if (!PlatProcessWaitEnd(c->server_process, deadline - PlatNowMs())) {
      kill(c->server, SIGKILL);
      PlatProcessWaitEnd(c->server_process, 1000);
    }
    int status = 0;
    if (waitpid(c->server, &status, 0) == c->server && WIFEXITED(status)) code = WEXITSTATUS(status);
    c->server = 0;
  }
  PlatChannelClose(&c->thread_ch);
  PlatChannelClose(&c->window_ch);
  PlatMappingClose(&c->record);
  PlatProcessClose(&c->server_process);
  return code;
}

std::string TalivoProgramDir() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = 0;
  std::string p(buf);
  return p.substr(0, p.rfind('/'));
}

std::string TalivoSettingsFile() {
  const std::string settings = TalivoLayoutFrom(TalivoProgramDir(), TalivoSelf::kProgram).settings;
  if (access(settings.c_str(), R_OK) != 0) {
    std::fprintf(stderr, "talivo: the settings file %s is missing (build the data, or set TALIVO_REGISTRY)\n",
                 settings.c_str());
    return "";
  }
  // A directory passes the test above, and then fails at the engine's start
  // with a message that cannot name it.
  struct stat st;
  if (stat(settings.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "talivo: the settings file %s is not a file\n", settings.c_str());
    return "";
  }
  return settings;
}

/*
 * Serves one client over two channels. MirsrvRun receives the client's messages on thread_ch and
 * dispatches them through MirsrvHandle, which maps the shared record, registers the client process
 * and runs engine operations with arguments read from that record. Engine messages return through
 * the hooks that MirsrvAttachEngine installs: from the main thread they go on thread_ch, from the
 * engine thread on window_ch. Until g_server is set, those hooks drop or fail every message. The
 * loop ends once exit_code is set, and MirsrvStopEngine then brings the engine down.
 */
#include "mirsrv/mirsrv.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mirsrv/protocol.h"
#include "modules/waveout/waveout.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "server/engine_thread.h"
#include "server/state/engine_state.h"

namespace {

// The main thread's messages go on the thread connection, the engine
// thread's on the window connection: each connection has one sending thread.
thread_local bool tl_main_thread = false;
MirsrvServer* g_server = nullptr;

// Caps each receive wait, so the loop rechecks exit_code and the ping deadline at least this
// often.
constexpr int64_t kLoopSliceMs = 200;

// The test hook, when set, takes the message instead of the client's thread connection.
void Post(MirsrvServer* s, uint32_t msg, int64_t w, int64_t l) {
  if (s->post)
    s->post(s, msg, w, l);
  else
    PlatChannelPost(&s->thread_ch, msg, w, l);
}

uint32_t Get32(const PlatMapping& m, size_t off) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(m.base) + off, 4);
  return v;
}
void Set32(PlatMapping* m, size_t off, uint32_t v) { std::memcpy(static_cast<uint8_t*>(m->base) + off, &v, 4); }

// Resolves the data areas: the record's offsets, checked against the
// mapping, are written back in the reference fields (an address does not
// fit 32 bits; the offset from the start of the record stands for it).
// Returns data area 0 and the bytes that follow it in the mapping.
void Areas(MirsrvServer* s, const uint8_t** data, size_t* size) {
  *data = nullptr;
  *size = 0;
  for (int i = 0; i < 4; ++i) {
    const uint32_t off = Get32(s->record, MIRSRV_REC_AREA_OFFSET + 4 * i);
    // An area must start past the fixed record and inside the mapping. With a 4096-byte mapping,
    // offset 200 gives data area 0 at base + 200 with 3896 bytes, while an offset below
    // MIRSRV_REC_SIZE, or at 4096 or beyond, is written back as 0.
    const bool inside = off >= MIRSRV_REC_SIZE && off < s->record.size;
    Set32(&s->record, MIRSRV_REC_AREA_REF + 4 * i, inside ? off : 0);
    if (i == 0 && inside) {
      *data = static_cast<const uint8_t*>(s->record.base) + off;
      *size = s->record.size - off;
    }
  }
}

void Connect(MirsrvServer* s, PlatMessage* m) {
  const int fd = PlatMessageTakeFd(m);
  // Once connected, only the same client thread may connect again; another thread's attempt is
  // refused and its descriptor closed.
  if (s->connected && m->lparam != s->client_thread) {
    if (fd >= 0) close(fd);
    Post(s, MIRSRV_MSG_REPLY, MIRSRV_MSG_CONNECT, -1);
    return;
  }
  if (fd < 0) {
    std::fprintf(s->log, "MIRSRV32: ERROR(%x) accessing FileMapping Mirdal32Mem\n", EBADF);
    Post(s, MIRSRV_MSG_REPLY, MIRSRV_MSG_CONNECT, -1);
    return;
  }
  PlatMapping fresh;
  const int err = PlatMappingFromFd(&fresh, fd, MIRSRV_REC_SIZE);
  if (err != 0) {
    std::fprintf(s->log, "MIRSRV32: ERROR(%x) accessing FileMapping Mirdal32Mem\n", err);
    Post(s, MIRSRV_MSG_REPLY, MIRSRV_MSG_CONNECT, -1);
    return;
  }
  // The old mapping is closed only after the new one is ready, so a failed reconnect keeps the
  // current record.
  PlatMappingClose(&s->record);
  std::swap(s->record.base, fresh.base);
  std::swap(s->record.size, fresh.size);
  std::swap(s->record.fd, fresh.fd);
  std::swap(s->record.writable, fresh.writable);
  s->connected = true;
  s->client_thread = m->lparam;
  Post(s, MIRSRV_MSG_REPLY, MIRSRV_MSG_CONNECT, 1);
}

void Register(MirsrvServer* s, const PlatMessage& m) {
  if (s->registered) {
    Post(s, MIRSRV_MSG_REPLY, MIRSRV_MSG_REGISTER, -1);
    return;
  }
  const pid_t pid = static_cast<pid_t>(m.lparam);
  // A failed registration sets exit code 2, which ends the loop; a repeated registration is only
  // refused.
  if (m.lparam <= 0 || m.lparam > INT32_MAX || PlatProcessOpen(&s->client, pid) != 0) {
    Post(s, MIRSRV_MSG_REPLY, MIRSRV_MSG_REGISTER, -1);
    s->exit_code = 2;
    return;
  }
  s->registered = true;
  Post(s, MIRSRV_MSG_REPLY, MIRSRV_MSG_REGISTER, 1);
}

void Call(MirsrvServer* s, const PlatMessage& m) {
  if (s->record.base == nullptr) {
    std::fprintf(s->log, "TALIVO SAPI ENGINE: Unable to lock the mirdalParam global memory handle or mapping file.\n");
    return;
  }
  // Out-of-range codes become INT32_MIN or INT32_MAX instead of wrapping.
  const int code = static_cast<int>(std::clamp<int64_t>(m.wparam, INT32_MIN, INT32_MAX));
  MirdalArgs args;
  Areas(s, &args.data, &args.data_size);
  // MIRDAL_START runs in two steps. Its first arrival only queues a CALL_REPLY copy and returns,
  // so the operation runs from MirsrvRun's self-posted queue after the current message has been
  // answered.
  if (code == MIRDAL_START && !(m.number == MIRSRV_MSG_CALL_REPLY && s->start_second_step)) {
    // The first step: the engine starts from the server's own queue.
    PlatMessage again;
    again.number = MIRSRV_MSG_CALL_REPLY;
    again.wparam = m.wparam;
    again.lparam = m.lparam;
    s->self_posted.push_back(std::move(again));
    s->start_second_step = true;
    return;
  }
  if (code == MIRDAL_START) s->start_second_step = false;
  args.client_window = Get32(s->record, MIRSRV_REC_WINDOW);
  args.start_flags = Get32(s->record, MIRSRV_REC_START_FLAGS);
  args.value = static_cast<int32_t>(Get32(s->record, MIRSRV_REC_VALUE));
  const int32_t result = s->call(code, args);
  // The result is written to the record for every code, but a reply message is posted only for
  // CALL_REPLY and never for START or STOP.
  Set32(&s->record, MIRSRV_REC_RESULT, static_cast<uint32_t>(result));
  if (m.number == MIRSRV_MSG_CALL_REPLY && code != MIRDAL_START && code != MIRDAL_STOP)
    Post(s, MIRSRV_MSG_REPLY, code, result);
}

void Ping(MirsrvServer* s) {
  bool answered = false;
  // Pings only when the engine has a client window and no test hook is set. An unanswered ping
  // ends the server with code 1 unless the registered client process still runs, so an
  // unregistered server without a client window ends at the first ping.
  if (MirdalEngineGet()->client_window != 0 && !s->post) {
    int64_t reply = 0;
    answered = PlatChannelSend(&s->thread_ch, MIRSRV_MSG_PING, 0, 0, s->ping_ms, &reply) == kPlatSendDone;
  }
  if (!answered && !(s->registered && PlatProcessIsRunning(s->client))) s->exit_code = 1;
}

// Engine hooks.
void HookPost(void*, uint32_t, uint32_t msg, int64_t w, int64_t l) {
  MirsrvServer* s = g_server;
  if (s == nullptr) return;
  if (tl_main_thread)
    Post(s, msg, w, l);
  else
    PlatChannelPost(&s->window_ch, msg, w, l);
}
// Passes no window and takes the same route as HookPost.
void HookPostThread(void* ctx, uint32_t msg, int64_t w, int64_t l) { HookPost(ctx, 0, msg, w, l); }
// Every registered name gets the same message number.
uint32_t HookRegister(void*, const char*) { return MIRSRV_MSG_NOTIF; }

// Each audio call returns false when no server is attached or the send does not complete within
// kWaveoutSendMs.
bool AudioSend(void*, uint32_t msg, int64_t w, int64_t l, int64_t* reply) {
  return g_server && PlatChannelSend(&g_server->window_ch, msg, w, l, kWaveoutSendMs, reply) == kPlatSendDone;
}
bool AudioCopy(void*, uint32_t code, const void* data, size_t size, int64_t* reply) {
  return g_server &&
         PlatChannelSendCopyData(&g_server->window_ch, code, data, size, kWaveoutSendMs, reply) == kPlatSendDone;
}

// Events: queued on the window connection, they leave with the next message
// that waits for a reply (or when the queue is full).
bool AudioPost(void*, uint32_t msg, int64_t w, int64_t l) {
  return g_server && PlatChannelPostLater(&g_server->window_ch, msg, w, l) == kPlatSendDone;
}
bool AudioPostCopy(void*, uint32_t code, const void* data, size_t size) {
  return g_server && PlatChannelPostCopyData(&g_server->window_ch, code, data, size, true) == kPlatSendDone;
}

}  // namespace

void MirsrvHandle(MirsrvServer* s, PlatMessage* m) {
  switch (m->number) {
    case MIRSRV_MSG_CONNECT:
      Connect(s, m);
      break;
    case MIRSRV_MSG_REGISTER:
      Register(s, *m);
      break;
    case MIRSRV_MSG_CALL:
    case MIRSRV_MSG_CALL_REPLY:
      Call(s, *m);
      break;
    case MIRSRV_MSG_CLOSE:
    case MIRSRV_MSG_QUIT:
      s->exit_code = 0;
      break;
    default:
      break;  // nothing else is the server's
  }
}

int MirsrvRun(MirsrvServer* s) {
  tl_main_thread = true;
  int64_t next_ping = PlatNowMs() + s->ping_ms;
  while (s->exit_code < 0) {
    // Self-posted messages run before the next receive, so the second step of a start comes before
    // any further client message.
    if (!s->self_posted.empty()) {
      PlatMessage m = std::move(s->self_posted.front());
      s->self_posted.pop_front();
      MirsrvHandle(s, &m);
      continue;
    }
    const int64_t wait = std::clamp<int64_t>(next_ping - PlatNowMs(), 0, kLoopSliceMs);
    PlatMessage m;
    std::string problem;
    switch (PlatChannelReceive(&s->thread_ch, &m, wait, &problem)) {
      case kPlatReceived:
        // Each received message is answered with 0 before it is handled.
        PlatChannelReply(&s->thread_ch, m, 0);
        MirsrvHandle(s, &m);
        break;
      case kPlatReceiveClosed:
      case kPlatReceiveFailed:
        std::fprintf(s->log, "mirsrv: the client has gone\n");
        s->exit_code = 1;
        break;
      case kPlatReceiveBad:
        std::fprintf(s->log, "mirsrv: malformed message dropped (%s)\n", problem.c_str());
        break;
      case kPlatReceiveTimedOut:
        break;
    }
    // The next deadline counts from the end of the ping, so a slow answer delays the following
    // ping.
    if (s->exit_code < 0 && PlatNowMs() >= next_ping) {
      Ping(s);
      next_ping = PlatNowMs() + s->ping_ms;
    }
  }
  return s->exit_code;
}

int64_t MirsrvPingSetting(const std::string& settings_path) {
  const PlatSettings st = PlatSettingsLoad(settings_path);
  const uint32_t v = PlatSettingsDword(st, "Server Configuration", "PingMs", kMirsrvPingMs);
  // Values outside 100 ms to one hour fall back to the default: 50 gives 30000.
  return v >= 100 && v <= 3600000 ? v : kMirsrvPingMs;
}

void MirsrvAttachEngine(MirsrvServer* s) {
  // Set before the hooks so that the first hook call finds the server.
  g_server = s;
  MirdalEngine* e = MirdalEngineGet();
  e->hooks.ctx = s;
  e->hooks.post_window = HookPost;
  e->hooks.post_thread = HookPostThread;
  e->hooks.register_message = HookRegister;
  e->hooks.wait_message = nullptr;
  WaveoutClient c;
  c.ctx = s;
  c.send = AudioSend;
  c.copy_data = AudioCopy;
  c.post = AudioPost;
  c.post_copy = AudioPostCopy;
  WaveoutSetClient(c);
  // A client that reads nothing holds no send longer than a message's
  // time-out (queued events included).
  PlatChannelSetSendTimeout(&s->window_ch, kWaveoutSendMs);
}

bool MirsrvStopEngine(MirsrvServer* s) {
  MirdalEngine* e = MirdalEngineGet();
  if (!MirdalEngineThreadAlive(e)) {
    MirdalJoinEngine();
    return true;
  }
  // The client will not read any more: its sends fail at once from now on.
  if (s->window_ch.fd >= 0) shutdown(s->window_ch.fd, SHUT_RDWR);
  // An interrupt first: the audio output drops what it holds for the
  // client, so that the stop reaches the end of the chain.
  if (e->kernel_running.load()) MirdalInterrupt(e);
  const int64_t deadline = PlatNowMs() + kMirsrvEngineEndMs;
  while (MirdalEngineThreadAlive(e) && PlatNowMs() < deadline) {
    // Stop is repeated every 20 ms while the kernel runs, until the thread ends or
    // kMirsrvEngineEndMs pass.
    if (e->kernel_running.load()) MirdalStop(e);
    PlatSleepMs(20);
  }
  // On time-out the thread is left unjoined.
  if (MirdalEngineThreadAlive(e)) return false;
  MirdalJoinEngine();
  return true;
}

#include "platform/channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/clock.h"
#include "platform/fd_pass.h"

namespace {

// Every record starts with this header; copy-data bytes follow it.
struct Wire {
  uint32_t kind;
  uint32_t seq;
  uint32_t number;
  uint32_t size;  // bytes after the header
  int64_t wparam;
  int64_t lparam;
};
static_assert(sizeof(Wire) == 32);

int64_t Remaining(int64_t deadline) {
  if (deadline < 0) return kPlatInfinite;
  int64_t left = deadline - PlatNowMs();
  return left < 0 ? 0 : left;
}

int64_t DeadlineOf(int64_t timeout_ms) {
  if (timeout_ms == kPlatInfinite) return -1;
  return PlatNowMs() + (timeout_ms < 0 ? 0 : timeout_ms);
}

PlatSend SendRecord(PlatChannel* ch, const Wire& w, const void* data, int fd) {
  if (ch->fd < 0) return kPlatSendFailed;
  std::vector<uint8_t> packet(sizeof(Wire) + w.size);
  std::memcpy(packet.data(), &w, sizeof(Wire));
  if (w.size > 0 && data) std::memcpy(packet.data() + sizeof(Wire), data, w.size);
  int err = PlatSendPacket(ch->fd, packet.data(), packet.size(), fd);
  if (err == 0) return kPlatSendDone;
  if (err == EPIPE || err == ECONNRESET || err == ENOTCONN) return kPlatSendClosed;
  return kPlatSendFailed;
}

// Reads one record from the socket, waiting until `deadline` (-1: no end).
PlatReceive ReadRecord(PlatChannel* ch, PlatMessage* m, int64_t deadline, std::string* problem) {
  if (ch->fd < 0) return kPlatReceiveFailed;
  for (;;) {
    int64_t left = Remaining(deadline);
    pollfd p{ch->fd, POLLIN, 0};
    int timeout = left == kPlatInfinite ? -1 : static_cast<int>(left > 1000000 ? 1000000 : left);
    int r = poll(&p, 1, timeout);
    if (r < 0) {
      if (errno == EINTR) continue;
      return kPlatReceiveFailed;
    }
    if (r == 0) {
      if (deadline >= 0 && PlatNowMs() >= deadline) return kPlatReceiveTimedOut;
      continue;
    }
    break;
  }
  ch->inbox.resize(sizeof(Wire) + kPlatCopyDataMax + 1);
  size_t size;
  bool truncated;
  int fd;
  int err = PlatReceivePacket(ch->fd, ch->inbox.data(), ch->inbox.size(), &size, &truncated, &fd);
  if (err == ECONNRESET) return kPlatReceiveClosed;
  if (err != 0) return kPlatReceiveFailed;
  auto bad = [&](const char* why) {
    if (fd >= 0) close(fd);
    if (problem != nullptr) *problem = why;
    return kPlatReceiveBad;
  };
  if (truncated || size < sizeof(Wire)) return bad("record of a wrong size");
  Wire w;
  std::memcpy(&w, ch->inbox.data(), sizeof(Wire));
  if (w.kind < kPlatPosted || w.kind > kPlatReply) return bad("record of an unknown kind");
  if (w.size != size - sizeof(Wire)) return bad("record whose length does not match its header");
  if (w.kind != kPlatCopyData && w.size != 0) return bad("message record with bytes after it");
  if (w.kind == kPlatReply && fd >= 0) return bad("reply with a descriptor");
  *m = PlatMessage();
  m->kind = static_cast<PlatRecordKind>(w.kind);
  m->seq = w.seq;
  m->number = w.number;
  m->wparam = w.wparam;
  m->lparam = w.lparam;
  m->data.assign(ch->inbox.begin() + sizeof(Wire), ch->inbox.begin() + static_cast<long>(size));
  m->fd = fd;
  return kPlatReceived;
}

// Sends a record that wants a reply and waits for it, keeping what else comes.
PlatSend SendAndWait(PlatChannel* ch, const Wire& w, const void* data, int fd, int64_t timeout_ms,
                     int64_t* reply) {
  int64_t deadline = DeadlineOf(timeout_ms);
  PlatSend s = SendRecord(ch, w, data, fd);
  if (s != kPlatSendDone) return s;
  for (;;) {
    PlatMessage m;
    switch (ReadRecord(ch, &m, deadline, nullptr)) {
      case kPlatReceived:
        break;
      case kPlatReceiveTimedOut:
        return kPlatSendTimedOut;
      case kPlatReceiveClosed:
        return kPlatSendClosed;
      case kPlatReceiveBad:
        ++ch->dropped;
        continue;
      case kPlatReceiveFailed:
        return kPlatSendFailed;
    }
    if (m.kind == kPlatReply) {
      if (m.seq == w.seq) {
        if (reply != nullptr) *reply = m.lparam;
        return kPlatSendDone;
      }
      ++ch->late_replies;
      continue;
    }
    if (ch->queued.size() >= kPlatChannelQueueMax) {
      ++ch->dropped;
      continue;
    }
    ch->queued.push_back(std::move(m));
  }
}

uint32_t NextSeq(PlatChannel* ch) {
  uint32_t seq = ch->next_seq++;
  if (ch->next_seq == 0) ch->next_seq = 1;
  return seq;
}

void ReadCredentials(PlatChannel* ch) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(ch->fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0) {
    ch->peer_pid = cred.pid;
    ch->peer_uid = cred.uid;
  }
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.data(), path.size());
  return true;
}

}  // namespace

PlatMessage::~PlatMessage() {
  if (fd >= 0) close(fd);
}

PlatMessage::PlatMessage(PlatMessage&& o) noexcept
    : kind(o.kind), seq(o.seq), number(o.number), wparam(o.wparam), lparam(o.lparam),
      data(std::move(o.data)), fd(o.fd) {
  o.fd = -1;
}

PlatMessage& PlatMessage::operator=(PlatMessage&& o) noexcept {
  if (this != &o) {
    if (fd >= 0) close(fd);
    kind = o.kind;
    seq = o.seq;
    number = o.number;
    wparam = o.wparam;
    lparam = o.lparam;
    data = std::move(o.data);
    fd = o.fd;
    o.fd = -1;
  }
  return *this;
}

int PlatMessageTakeFd(PlatMessage* m) {
  int fd = m->fd;
  m->fd = -1;
  return fd;
}

bool PlatMessageWantsReply(const PlatMessage& m) {
  return m.kind == kPlatSent || m.kind == kPlatCopyData;
}

PlatChannel::~PlatChannel() { PlatChannelClose(this); }
PlatListener::~PlatListener() { PlatListenerClose(this); }

int PlatListen(PlatListener* l, const std::string& path) {
  PlatListenerClose(l);
  sockaddr_un addr;
  if (!FillAddress(path, &addr)) return ENAMETOOLONG;
  // A socket file may be left by a server that died: replace it, but only
  // when nobody answers on it and it is a socket (never another file).
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return EEXIST;
    int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (probe < 0) return errno;
    int r = connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    int err = errno;
    close(probe);
    if (r == 0) return EADDRINUSE;
    if (err != ECONNREFUSED) return err;
    unlink(path.c_str());
  }
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      chmod(path.c_str(), 0600) != 0 || listen(fd, 8) != 0) {
    int err = errno;
    close(fd);
    return err;
  }
  l->fd = fd;
  l->path = path;
  return 0;
}

void PlatListenerClose(PlatListener* l) {
  if (l->fd >= 0) {
    close(l->fd);
    unlink(l->path.c_str());
  }
  l->fd = -1;
  l->path.clear();
}

PlatAccept PlatChannelAccept(PlatListener* l, PlatChannel* ch, int64_t timeout_ms,
                             uid_t allowed_uid) {
  PlatChannelClose(ch);
  if (l->fd < 0) return kPlatAcceptFailed;
  int64_t deadline = DeadlineOf(timeout_ms);
  for (;;) {
    int64_t left = Remaining(deadline);
    pollfd p{l->fd, POLLIN, 0};
    int r = poll(&p, 1, left == kPlatInfinite ? -1 : static_cast<int>(left > 1000000 ? 1000000 : left));
    if (r < 0 && errno != EINTR) return kPlatAcceptFailed;
    if (r > 0) break;
    if (r == 0 && deadline >= 0 && PlatNowMs() >= deadline) return kPlatAcceptTimedOut;
  }
  int fd = accept4(l->fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return (errno == EAGAIN || errno == EINTR) ? kPlatAcceptTimedOut : kPlatAcceptFailed;
  ch->fd = fd;
  ch->peer_uid = static_cast<uid_t>(-1);
  ReadCredentials(ch);
  if (ch->peer_uid != allowed_uid) {
    close(ch->fd);
    ch->fd = -1;
    return kPlatAcceptRefused;
  }
  return kPlatAccepted;
}

int PlatChannelConnect(PlatChannel* ch, const std::string& path) {
  PlatChannelClose(ch);
  sockaddr_un addr;
  if (!FillAddress(path, &addr)) return ENAMETOOLONG;
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  int r;
  do {
    r = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    int err = errno;
    close(fd);
    return err;
  }
  ch->fd = fd;
  ReadCredentials(ch);
  return 0;
}

int PlatChannelPair(PlatChannel* a, PlatChannel* b) {
  PlatChannelClose(a);
  PlatChannelClose(b);
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return errno;
  a->fd = fds[0];
  b->fd = fds[1];
  ReadCredentials(a);
  ReadCredentials(b);
  return 0;
}

void PlatChannelClose(PlatChannel* ch) {
  if (ch->fd >= 0) close(ch->fd);
  ch->fd = -1;
  ch->peer_pid = 0;
  ch->peer_uid = 0;
  ch->queued.clear();
}

PlatSend PlatChannelPost(PlatChannel* ch, uint32_t number, int64_t wparam, int64_t lparam,
                         int fd) {
  Wire w{kPlatPosted, NextSeq(ch), number, 0, wparam, lparam};
  return SendRecord(ch, w, nullptr, fd);
}

PlatSend PlatChannelSend(PlatChannel* ch, uint32_t number, int64_t wparam, int64_t lparam,
                         int64_t timeout_ms, int64_t* reply, int fd) {
  Wire w{kPlatSent, NextSeq(ch), number, 0, wparam, lparam};
  return SendAndWait(ch, w, nullptr, fd, timeout_ms, reply);
}

PlatSend PlatChannelSendCopyData(PlatChannel* ch, uint32_t number, const void* data, size_t size,
                                 int64_t timeout_ms, int64_t* reply) {
  if (size > kPlatCopyDataMax || (size > 0 && data == nullptr)) return kPlatSendFailed;
  Wire w{kPlatCopyData, NextSeq(ch), number, static_cast<uint32_t>(size), 0, 0};
  return SendAndWait(ch, w, data, -1, timeout_ms, reply);
}

PlatReceive PlatChannelReceive(PlatChannel* ch, PlatMessage* m, int64_t timeout_ms,
                               std::string* problem) {
  if (!ch->queued.empty()) {
    *m = std::move(ch->queued.front());
    ch->queued.pop_front();
    return kPlatReceived;
  }
  int64_t deadline = DeadlineOf(timeout_ms);
  for (;;) {
    PlatReceive r = ReadRecord(ch, m, deadline, problem);
    if (r != kPlatReceived) return r;
    if (m->kind != kPlatReply) return kPlatReceived;
    ++ch->late_replies;  // a reply nobody waits for any more
  }
}

PlatSend PlatChannelReply(PlatChannel* ch, const PlatMessage& m, int64_t value) {
  if (!PlatMessageWantsReply(m)) return kPlatSendDone;
  Wire w{kPlatReply, m.seq, m.number, 0, 0, value};
  return SendRecord(ch, w, nullptr, -1);
}

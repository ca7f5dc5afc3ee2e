/*
 * Carries message and copy-data records over a Unix-domain SOCK_SEQPACKET socket, one record or
 * one batch per packet, each opening with a 32-byte Wire header. SendRecord first flushes the
 * outbox, so posted records keep their order. QueueRecord packs posted records into the outbox
 * until FlushOutbox sends them as a lone record or a kPlatBatch packet. ReadPacket checks each
 * packet and either returns a reply or appends records to ch->queued. SendAndWait loops on it
 * until the reply with its seq arrives, and PlatChannelReceive serves ch->queued first.
 */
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
// Four uint32_t and two int64_t fields add up to 32 bytes with no padding, so the header is copied
// to and from the wire with memcpy.
static_assert(sizeof(Wire) == 32);

int64_t Remaining(int64_t deadline) {
  // A deadline of -1 means no end; a passed deadline gives 0, which callers take as a time-out.
  if (deadline < 0) return kPlatInfinite;
  int64_t left = deadline - PlatNowMs();
  return left < 0 ? 0 : left;
}

int64_t DeadlineOf(int64_t timeout_ms) {
  // A negative time-out counts as 0, giving a deadline of now, so a read tries once without
  // waiting.
  if (timeout_ms == kPlatInfinite) return -1;
  return PlatNowMs() + (timeout_ms < 0 ? 0 : timeout_ms);
}

uint32_t NextSeq(PlatChannel* ch);

PlatSend SendPacket(PlatChannel* ch, const void* data, size_t size, int fd) {
  if (ch->fd < 0) return kPlatSendFailed;
  const int err = PlatSendPacket(ch->fd, data, size, fd);
  if (err == 0) return kPlatSendDone;
  if (err == EPIPE || err == ECONNRESET || err == ENOTCONN) return kPlatSendClosed;
  // A would-block error, as a send time-out set through SO_SNDTIMEO gives, is reported as a
  // time-out.
  if (err == EAGAIN || err == EWOULDBLOCK) return kPlatSendTimedOut;
  return kPlatSendFailed;
}

// The outbox begins with room for the batch header; the records follow.
PlatSend FlushOutbox(PlatChannel* ch) {
  if (ch->outbox_records == 0) return kPlatSendDone;
  PlatSend s;
  // The reserved header slot is skipped, so a single record leaves without a batch wrapper, which
  // Unbatch would refuse for a count under 2.
  if (ch->outbox_records == 1) {  // a lone record leaves as itself
    s = SendPacket(ch, ch->outbox.data() + sizeof(Wire), ch->outbox.size() - sizeof(Wire), -1);
  } else {
    const Wire head{kPlatBatch, NextSeq(ch), ch->outbox_records,
                    static_cast<uint32_t>(ch->outbox.size() - sizeof(Wire)), 0, 0};
    std::memcpy(ch->outbox.data(), &head, sizeof head);
    s = SendPacket(ch, ch->outbox.data(), ch->outbox.size(), -1);
  }
  // The outbox is emptied whatever the send result, so records of a failed flush are not sent
  // again.
  ch->outbox.clear();
  ch->outbox_records = 0;
  return s;
}

PlatSend QueueRecord(PlatChannel* ch, const Wire& w, const void* data) {
  if (ch->fd < 0) return kPlatSendFailed;
  const size_t bytes = sizeof(Wire) + w.size;
  // A batch must fit the receiver's inbox of one header plus kPlatCopyDataMax bytes, so a record
  // that would overflow it first flushes what waits.
  if (!ch->outbox.empty() && ch->outbox.size() + bytes > sizeof(Wire) + kPlatCopyDataMax) {
    const PlatSend s = FlushOutbox(ch);
    if (s != kPlatSendDone) return s;
  }
  if (ch->outbox.empty()) ch->outbox.resize(sizeof(Wire));
  const size_t at = ch->outbox.size();
  ch->outbox.resize(at + bytes);
  std::memcpy(ch->outbox.data() + at, &w, sizeof w);
  if (w.size > 0) std::memcpy(ch->outbox.data() + at + sizeof(Wire), data, w.size);
  ++ch->outbox_records;
  // With 32-byte message records, the outbox reaches kPlatBatchBytes at 1023 records (32 + 1023 *
  // 32 = 32768) and leaves at once. A 128 KiB copy-data record exceeds it alone and leaves at once
  // as a lone record.
  return ch->outbox.size() >= kPlatBatchBytes ? FlushOutbox(ch) : kPlatSendDone;
}

// Sends one record now, after what waits in the outbox.
PlatSend SendRecord(PlatChannel* ch, const Wire& w, const void* data, int fd) {
  if (ch->fd < 0) return kPlatSendFailed;
  // Waiting posted records go first, so the peer sees records in the order they were made.
  const PlatSend flushed = FlushOutbox(ch);
  if (flushed != kPlatSendDone) return flushed;
  // Only this direct path passes a descriptor; queued records never carry one.
  if (w.size == 0) return SendPacket(ch, &w, sizeof w, fd);
  std::vector<uint8_t> packet(sizeof(Wire) + w.size);
  std::memcpy(packet.data(), &w, sizeof(Wire));
  if (data) std::memcpy(packet.data() + sizeof(Wire), data, w.size);
  return SendPacket(ch, packet.data(), packet.size(), fd);
}

bool Posted(uint32_t kind) { return kind == kPlatPosted || kind == kPlatCopyDataPosted; }
bool CarriesBytes(uint32_t kind) { return kind == kPlatCopyData || kind == kPlatCopyDataPosted; }

PlatMessage MessageOf(const Wire& w, const uint8_t* data, int fd) {
  PlatMessage m;
  m.kind = static_cast<PlatRecordKind>(w.kind);
  m.seq = w.seq;
  m.number = w.number;
  m.wparam = w.wparam;
  m.lparam = w.lparam;
  m.data.assign(data, data + w.size);
  m.fd = fd;
  return m;
}

void Keep(PlatChannel* ch, PlatMessage&& m) {
  // Past kPlatChannelQueueMax, the new record is dropped and counted; the oldest ones stay.
  if (ch->queued.size() >= kPlatChannelQueueMax) {
    ++ch->dropped;
    return;
  }
  ch->queued.push_back(std::move(m));
}

// The records of a batch, checked whole before any is kept.
const char* Unbatch(PlatChannel* ch, const Wire& head, const uint8_t* p, size_t size) {
  size_t at = 0;
  // The first pass only checks, so a malformed batch adds no record to ch->queued.
  for (uint32_t i = 0; i < head.number; ++i) {
    Wire w;
    if (size - at < sizeof w) return "batch shorter than its count";
    std::memcpy(&w, p + at, sizeof w);
    // Only posted kinds may sit in a batch, which also keeps batches from nesting.
    if (!Posted(w.kind)) return "batch with a record that wants a reply";
    if (!CarriesBytes(w.kind) && w.size != 0) return "message record with bytes after it";
    // The earlier check makes size - at at least sizeof w, so this subtraction cannot wrap.
    if (w.size > size - at - sizeof w) return "batch record longer than the batch";
    at += sizeof w + w.size;
  }
  // A count under 2 is refused because FlushOutbox sends a lone record as itself; bytes left after
  // the counted records are refused too.
  if (head.number < 2 || at != size) return "batch whose count does not match its length";
  at = 0;
  for (uint32_t i = 0; i < head.number; ++i) {
    Wire w;
    std::memcpy(&w, p + at, sizeof w);
    Keep(ch, MessageOf(w, p + at + sizeof w, -1));
    at += sizeof w + w.size;
  }
  return nullptr;
}

// Reads one packet, waiting until `deadline` (-1: no end). A reply is put in
// *reply (reply->kind == kPlatReply); other records join ch->queued.
PlatReceive ReadPacket(PlatChannel* ch, PlatMessage* reply, int64_t deadline, std::string* problem) {
  if (ch->fd < 0) return kPlatReceiveFailed;
  ch->inbox.resize(sizeof(Wire) + kPlatCopyDataMax + 1);
  size_t size;
  bool truncated;
  int fd;
  int err = PlatReceivePacket(ch->fd, ch->inbox.data(), ch->inbox.size(), &size, &truncated, &fd, true);
  while (err == EAGAIN || err == EWOULDBLOCK) {
    const int64_t left = Remaining(deadline);
    if (left == 0) return kPlatReceiveTimedOut;
    pollfd p{ch->fd, POLLIN, 0};
    // poll takes an int millisecond count, so long waits are cut to 1,000,000 ms and the loop
    // works out again what remains.
    const int r = poll(&p, 1, left == kPlatInfinite ? -1 : static_cast<int>(left > 1000000 ? 1000000 : left));
    if (r < 0 && errno != EINTR) return kPlatReceiveFailed;
    // A poll time-out or EINTR goes round again, and Remaining ends the wait once the deadline has
    // passed.
    if (r <= 0) continue;
    err = PlatReceivePacket(ch->fd, ch->inbox.data(), ch->inbox.size(), &size, &truncated, &fd, true);
  }
  if (err == ECONNRESET) return kPlatReceiveClosed;
  if (err != 0) return kPlatReceiveFailed;
  auto bad = [&](const char* why) {
    // A descriptor that came with a rejected packet is closed here, since no message takes
    // ownership of it.
    if (fd >= 0) close(fd);
    if (problem != nullptr) *problem = why;
    return kPlatReceiveBad;
  };
  if (truncated || size < sizeof(Wire)) return bad("record of a wrong size");
  Wire w;
  std::memcpy(&w, ch->inbox.data(), sizeof(Wire));
  // Kinds outside 1 to 6 are rejected before the rest of the header is used.
  if (w.kind < kPlatPosted || w.kind > kPlatBatch) return bad("record of an unknown kind");
  if (w.size != size - sizeof(Wire)) return bad("record whose length does not match its header");
  if (!CarriesBytes(w.kind) && w.kind != kPlatBatch && w.size != 0) return bad("message record with bytes after it");
  // Only message and copy-data records may bring a descriptor.
  if ((w.kind == kPlatReply || w.kind == kPlatBatch) && fd >= 0) return bad("reply or batch with a descriptor");
  const uint8_t* data = ch->inbox.data() + sizeof(Wire);
  if (w.kind == kPlatBatch) {
    const char* why = Unbatch(ch, w, data, w.size);
    return why ? bad(why) : kPlatReceived;
  }
  if (w.kind == kPlatReply) {
    *reply = MessageOf(w, data, -1);
    return kPlatReceived;
  }
  Keep(ch, MessageOf(w, data, fd));
  return kPlatReceived;
}

// Sends a record that wants a reply and waits for it, keeping what else comes.
PlatSend SendAndWait(PlatChannel* ch, const Wire& w, const void* data, int fd, int64_t timeout_ms,
                     int64_t* reply) {
  // The deadline starts before sending, so the time a blocked send takes counts against
  // timeout_ms.
  int64_t deadline = DeadlineOf(timeout_ms);
  PlatSend s = SendRecord(ch, w, data, fd);
  if (s != kPlatSendDone) return s;
  for (;;) {
    PlatMessage m;
    switch (ReadPacket(ch, &m, deadline, nullptr)) {
      case kPlatReceived:
        break;
      case kPlatReceiveTimedOut:
        return kPlatSendTimedOut;
      case kPlatReceiveClosed:
        return kPlatSendClosed;
      // A malformed packet is counted in dropped, and the wait goes on.
      case kPlatReceiveBad:
        ++ch->dropped;
        continue;
      case kPlatReceiveFailed:
        return kPlatSendFailed;
    }
    // ReadPacket has already kept any non-reply records in ch->queued; only replies fill m.
    if (m.kind != kPlatReply) continue;
    if (m.seq == w.seq) {
      if (reply != nullptr) *reply = m.lparam;
      return kPlatSendDone;
    }
    // A reply with another seq answers an earlier send that gave up; it is counted and skipped.
    ++ch->late_replies;
  }
}

uint32_t NextSeq(PlatChannel* ch) {
  uint32_t seq = ch->next_seq++;
  // 0 is never handed out: after 0xFFFFFFFF the counter goes to 1.
  if (ch->next_seq == 0) ch->next_seq = 1;
  return seq;
}

void ReadCredentials(PlatChannel* ch) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // On failure, peer_pid and peer_uid keep their earlier values.
  if (getsockopt(ch->fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0) {
    ch->peer_pid = cred.pid;
    ch->peer_uid = cred.uid;
  }
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  // The path must leave room for the terminating NUL that the memset put there; an empty path is
  // refused as well.
  if (path.empty() || path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.data(), path.size());
  return true;
}

}  // namespace

PlatMessage::~PlatMessage() {
  // The message owns its descriptor and closes it, unless PlatMessageTakeFd took it out.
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

bool PlatMessageIsCopyData(const PlatMessage& m) { return CarriesBytes(m.kind); }

PlatChannel::~PlatChannel() { PlatChannelClose(this); }
PlatListener::~PlatListener() { PlatListenerClose(this); }

int PlatListen(PlatListener* l, const std::string& path) {
  PlatListenerClose(l);
  sockaddr_un addr;
  if (!FillAddress(path, &addr)) return ENAMETOOLONG;
  // A socket file may be left by a server that died: replace it, but only
  // when nobody answers on it and it is a socket (never another file).
  struct stat st;
  // lstat does not follow a symbolic link, so only a file that is itself a socket can be replaced.
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return EEXIST;
    int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (probe < 0) return errno;
    // A successful connect means a live listener. Only ECONNREFUSED, meaning nobody listens, lets
    // the file be removed.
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
    // The file is removed only while a socket is open, so closing an unused listener removes
    // nothing.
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
  // The connection can vanish between poll and accept4, and EAGAIN or EINTR is then reported as a
  // time-out.
  if (fd < 0) return (errno == EAGAIN || errno == EINTR) ? kPlatAcceptTimedOut : kPlatAcceptFailed;
  ch->fd = fd;
  // peer_uid starts at (uid_t)-1, so a failed credential read refuses the peer unless allowed_uid
  // is that same value.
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
  // Queued records and the unsent outbox are discarded; next_seq, dropped and late_replies keep
  // their values.
  ch->queued.clear();
  ch->outbox.clear();
  ch->outbox_records = 0;
}

PlatSend PlatChannelPost(PlatChannel* ch, uint32_t number, int64_t wparam, int64_t lparam,
                         int fd) {
  Wire w{kPlatPosted, NextSeq(ch), number, 0, wparam, lparam};
  return SendRecord(ch, w, nullptr, fd);
}

PlatSend PlatChannelPostLater(PlatChannel* ch, uint32_t number, int64_t wparam, int64_t lparam) {
  const Wire w{kPlatPosted, NextSeq(ch), number, 0, wparam, lparam};
  return QueueRecord(ch, w, nullptr);
}

PlatSend PlatChannelPostCopyData(PlatChannel* ch, uint32_t number, const void* data, size_t size,
                                 bool later) {
  // size is checked before the cast, so it always fits the 32-bit header field.
  if (size > kPlatCopyDataMax || (size > 0 && data == nullptr)) return kPlatSendFailed;
  const Wire w{kPlatCopyDataPosted, NextSeq(ch), number, static_cast<uint32_t>(size), 0, 0};
  return later ? QueueRecord(ch, w, data) : SendRecord(ch, w, data, -1);
}

PlatSend PlatChannelFlush(PlatChannel* ch) { return FlushOutbox(ch); }

int PlatChannelSetSendTimeout(PlatChannel* ch, int64_t timeout_ms) {
  if (ch->fd < 0) return EBADF;
  // Milliseconds become seconds and microseconds: 1500 gives {1, 500000}.
  timeval tv{static_cast<time_t>(timeout_ms / 1000), static_cast<suseconds_t>(timeout_ms % 1000 * 1000)};
  return setsockopt(ch->fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0 ? 0 : errno;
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
  const int64_t deadline = DeadlineOf(timeout_ms);
  for (;;) {
    if (!ch->queued.empty()) {
      *m = std::move(ch->queued.front());
      ch->queued.pop_front();
      return kPlatReceived;
    }
    PlatMessage reply;
    const PlatReceive r = ReadPacket(ch, &reply, deadline, problem);
    if (r != kPlatReceived) return r;
    // No send waits for a reply read here, so it is counted and the loop reads again under the
    // same deadline.
    if (reply.kind == kPlatReply) ++ch->late_replies;  // a reply nobody waits for any more
  }
}

PlatSend PlatChannelReply(PlatChannel* ch, const PlatMessage& m, int64_t value) {
  // Posted records get no reply packet, and kPlatSendDone is returned all the same.
  if (!PlatMessageWantsReply(m)) return kPlatSendDone;
  // The reply reuses the record's seq, so the sender's SendAndWait can match it; the value travels
  // in lparam.
  Wire w{kPlatReply, m.seq, m.number, 0, 0, value};
  return SendRecord(ch, w, nullptr, -1);
}

// A message channel between two processes, standing for the thread and
// window messages of the engine's client protocol: a connected Unix-domain
// SOCK_SEQPACKET socket that carries fixed-size message records {message
// number, wparam, lparam} and copy-data records {number, bytes}.
//
// A record is posted (no answer) or sent: the sender then waits, with a
// time-out, for the receiver's reply value. While it waits, records that the
// peer sends meanwhile are kept in order for the next receive; a reply that
// comes after its sender gave up is dropped. Message numbers and the layout
// of copy-data bytes are the caller's: the channel moves bytes and numbers.
//
// Posted records may also be queued in the channel's outbox and leave
// together, as one batch packet, when the outbox is full, before any other
// record the channel sends, or at PlatChannelFlush: the receiver gets them
// one by one, in the order they were posted. A stream of events that nobody
// answers then costs a system call per batch, not per event.
//
// A channel is used by one thread at a time (each thread that sends and
// waits for replies has a connection of its own).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/wait.h"

// Most bytes one copy-data record carries.
inline constexpr size_t kPlatCopyDataMax = 128 * 1024;
// Most records kept while a sender waits for its reply; more are dropped
// and counted in PlatChannel::dropped.
inline constexpr size_t kPlatChannelQueueMax = 4096;
// An outbox that holds this many bytes is sent at once.
inline constexpr size_t kPlatBatchBytes = 32 * 1024;

enum PlatRecordKind : uint32_t {
  kPlatPosted = 1,    // message, no reply wanted
  kPlatSent = 2,      // message, the sender waits for a reply
  kPlatCopyData = 3,  // copy-data record, the sender waits for a reply
  kPlatReply = 4,     // a reply (never handed to the caller)
  kPlatCopyDataPosted = 5,  // copy-data record, no reply wanted
  kPlatBatch = 6,     // posted records in one packet (never handed to the caller)
};

struct PlatMessage {
  PlatRecordKind kind = kPlatPosted;
  uint32_t seq = 0;         // the sender's number of the record
  uint32_t number = 0;      // message number, or copy-data number
  int64_t wparam = 0;
  int64_t lparam = 0;
  std::vector<uint8_t> data;  // copy-data bytes
  int fd = -1;              // a descriptor that came with the record (owned)
  PlatMessage() = default;
  ~PlatMessage();
  PlatMessage(PlatMessage&& o) noexcept;
  PlatMessage& operator=(PlatMessage&& o) noexcept;
  PlatMessage(const PlatMessage&) = delete;
  PlatMessage& operator=(const PlatMessage&) = delete;
};

// Takes the descriptor out of a message (the caller closes it); -1 if none.
int PlatMessageTakeFd(PlatMessage* m);
bool PlatMessageWantsReply(const PlatMessage& m);
// Whether the message is a copy-data record (answered or posted).
bool PlatMessageIsCopyData(const PlatMessage& m);

struct PlatChannel {
  int fd = -1;
  pid_t peer_pid = 0;  // from the socket's credentials (0 for a pair)
  uid_t peer_uid = 0;
  uint32_t next_seq = 1;
  std::deque<PlatMessage> queued;  // records that came while a send waited
  uint64_t dropped = 0;            // records dropped from a full queue
  uint64_t late_replies = 0;       // replies that came after a time-out
  std::vector<uint8_t> inbox;      // receive buffer
  std::vector<uint8_t> outbox;     // posted records waiting to leave as a batch
  uint32_t outbox_records = 0;
  PlatChannel() = default;
  ~PlatChannel();
  PlatChannel(const PlatChannel&) = delete;
  PlatChannel& operator=(const PlatChannel&) = delete;
};

struct PlatListener {
  int fd = -1;
  std::string path;
  PlatListener() = default;
  ~PlatListener();
  PlatListener(const PlatListener&) = delete;
  PlatListener& operator=(const PlatListener&) = delete;
};

// Listens on a socket file at `path` (made readable and writable by its
// owner only). A socket file left by a process that has gone is replaced; one
// where a process still listens gives EADDRINUSE. Returns 0 or errno.
int PlatListen(PlatListener* l, const std::string& path);
// Closes the listening socket and removes its file.
void PlatListenerClose(PlatListener* l);

enum PlatAccept {
  kPlatAccepted = 0,
  kPlatAcceptTimedOut = 1,
  kPlatAcceptRefused = 2,  // the peer runs as another user; it was disconnected
  kPlatAcceptFailed = 3,
};

// Waits up to `timeout_ms` for a connection and accepts it when the peer's
// process runs as user `allowed_uid` (normally geteuid()). The peer's pid and
// uid are put in the channel, also for a refused peer.
PlatAccept PlatChannelAccept(PlatListener* l, PlatChannel* ch, int64_t timeout_ms,
                             uid_t allowed_uid);

// Connects to a listener. Returns 0 or errno.
int PlatChannelConnect(PlatChannel* ch, const std::string& path);

// Two connected ends (for two threads, or a parent and its child).
int PlatChannelPair(PlatChannel* a, PlatChannel* b);

void PlatChannelClose(PlatChannel* ch);

enum PlatSend {
  kPlatSendDone = 0,      // delivered (and, for a send, answered)
  kPlatSendTimedOut = 1,  // no reply within the time-out
  kPlatSendClosed = 2,    // the peer has gone
  kPlatSendFailed = 3,    // bad arguments or a socket error
};

// Posts a message; `fd` (unless -1) travels with it (the caller keeps its
// copy).
PlatSend PlatChannelPost(PlatChannel* ch, uint32_t number, int64_t wparam, int64_t lparam,
                         int fd = -1);

// Posts a copy-data record (at most kPlatCopyDataMax bytes) that wants no
// reply. With `later` it waits in the outbox (see above).
PlatSend PlatChannelPostCopyData(PlatChannel* ch, uint32_t number, const void* data, size_t size,
                                 bool later = false);
// Posts a message through the outbox.
PlatSend PlatChannelPostLater(PlatChannel* ch, uint32_t number, int64_t wparam, int64_t lparam);
// Sends what waits in the outbox.
PlatSend PlatChannelFlush(PlatChannel* ch);
// Bounds the time a send may block on a peer that reads nothing
// (kPlatSendTimedOut then). Returns 0 or errno.
int PlatChannelSetSendTimeout(PlatChannel* ch, int64_t timeout_ms);

// Sends a message and waits up to `timeout_ms` for the reply value.
PlatSend PlatChannelSend(PlatChannel* ch, uint32_t number, int64_t wparam, int64_t lparam,
                         int64_t timeout_ms, int64_t* reply, int fd = -1);

// Sends a copy-data record (at most kPlatCopyDataMax bytes) and waits up to
// `timeout_ms` for the reply value.
PlatSend PlatChannelSendCopyData(PlatChannel* ch, uint32_t number, const void* data, size_t size,
                                 int64_t timeout_ms, int64_t* reply);

enum PlatReceive {
  kPlatReceived = 0,
  kPlatReceiveTimedOut = 1,
  kPlatReceiveClosed = 2,  // the peer has gone
  kPlatReceiveBad = 3,     // a malformed record was read and dropped (*problem says why)
  kPlatReceiveFailed = 4,
};

// Takes the next record (queued ones first), waiting up to `timeout_ms`
// (0: only what is already there). A sent record must be answered with
// PlatChannelReply.
PlatReceive PlatChannelReceive(PlatChannel* ch, PlatMessage* m, int64_t timeout_ms,
                               std::string* problem = nullptr);

// Answers a sent record or copy-data record with a value. Records that want
// no reply are left unanswered (kPlatSendDone).
PlatSend PlatChannelReply(PlatChannel* ch, const PlatMessage& m, int64_t value);

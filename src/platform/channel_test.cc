// The message channel: posts, sends with replies and time-outs, copy-data,
// malformed records, connections between processes and their credentials.
#include "platform/channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/mapping.h"
#include "platform/thread.h"

namespace {

// Answers `count` records on a channel end: posts 7 and 8 first when asked
// to, then replies wparam + lparam (or the byte count for copy-data).
struct Answerer {
  PlatChannel* ch;
  int count;
  bool post_first;
};

void Answer(void* arg) {
  auto* a = static_cast<Answerer*>(arg);
  for (int i = 0; i < a->count; ++i) {
    PlatMessage m;
    if (PlatChannelReceive(a->ch, &m, 5000) != kPlatReceived) return;
    if (a->post_first) {
      PlatChannelPost(a->ch, 7, 0, 0);
      PlatChannelPost(a->ch, 8, 0, 0);
    }
    int64_t value = m.kind == kPlatCopyData ? static_cast<int64_t>(m.data.size()) + m.number
                                            : m.wparam + m.lparam;
    PlatChannelReply(a->ch, m, value);
  }
}

class ChannelPair : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(PlatChannelPair(&a_, &b_), 0); }
  PlatChannel a_, b_;
};

TEST_F(ChannelPair, PostCarriesNumberAndParameters) {
  ASSERT_EQ(PlatChannelPost(&a_, 1159, 1, -1), kPlatSendDone);
  PlatMessage m;
  ASSERT_EQ(PlatChannelReceive(&b_, &m, 1000), kPlatReceived);
  EXPECT_EQ(m.kind, kPlatPosted);
  EXPECT_EQ(m.number, 1159u);
  EXPECT_EQ(m.wparam, 1);
  EXPECT_EQ(m.lparam, -1);
  EXPECT_FALSE(PlatMessageWantsReply(m));
  EXPECT_EQ(PlatChannelReceive(&b_, &m, 0), kPlatReceiveTimedOut);
}

TEST_F(ChannelPair, SendGetsTheReplyAndKeepsWhatCameMeanwhile) {
  Answerer ans{&b_, 1, true};
  PlatThread t;
  ASSERT_EQ(PlatThreadStart(&t, Answer, &ans), 0);
  int64_t reply = 0;
  EXPECT_EQ(PlatChannelSend(&a_, 1142, 40, 2, 5000, &reply), kPlatSendDone);
  PlatThreadJoin(&t);
  EXPECT_EQ(reply, 42);
  // The two posts that arrived before the reply come out next, in order.
  PlatMessage m;
  ASSERT_EQ(PlatChannelReceive(&a_, &m, 0), kPlatReceived);
  EXPECT_EQ(m.number, 7u);
  ASSERT_EQ(PlatChannelReceive(&a_, &m, 0), kPlatReceived);
  EXPECT_EQ(m.number, 8u);
  EXPECT_EQ(PlatChannelReceive(&a_, &m, 0), kPlatReceiveTimedOut);
}

TEST_F(ChannelPair, SendTimesOutAndALateReplyIsDropped) {
  int64_t reply = -5;
  EXPECT_EQ(PlatChannelSend(&a_, 1157, 0, 0, 20, &reply), kPlatSendTimedOut);
  EXPECT_EQ(reply, -5);
  // The peer answers after the sender gave up.
  PlatMessage m;
  ASSERT_EQ(PlatChannelReceive(&b_, &m, 1000), kPlatReceived);
  ASSERT_TRUE(PlatMessageWantsReply(m));
  ASSERT_EQ(PlatChannelReply(&b_, m, 111), kPlatSendDone);
  // The next send gets its own reply, not the late one.
  Answerer ans{&b_, 1, false};
  PlatThread t;
  ASSERT_EQ(PlatThreadStart(&t, Answer, &ans), 0);
  EXPECT_EQ(PlatChannelSend(&a_, 1157, 3, 4, 5000, &reply), kPlatSendDone);
  PlatThreadJoin(&t);
  EXPECT_EQ(reply, 7);
  EXPECT_EQ(a_.late_replies, 1u);
}

TEST_F(ChannelPair, CopyDataCarriesItsBytes) {
  Answerer ans{&b_, 1, false};
  PlatThread t;
  ASSERT_EQ(PlatThreadStart(&t, Answer, &ans), 0);
  std::vector<uint8_t> samples(kPlatCopyDataMax, 0x5A);
  int64_t reply = 0;
  EXPECT_EQ(PlatChannelSendCopyData(&a_, 1, samples.data(), samples.size(), 5000, &reply),
            kPlatSendDone);
  PlatThreadJoin(&t);
  EXPECT_EQ(reply, static_cast<int64_t>(kPlatCopyDataMax) + 1);

  std::vector<uint8_t> big(kPlatCopyDataMax + 1);
  EXPECT_EQ(PlatChannelSendCopyData(&a_, 1, big.data(), big.size(), 10, &reply), kPlatSendFailed);
}

TEST_F(ChannelPair, CopyDataBytesArriveUnchanged) {
  const uint8_t event[12] = {2, 0, 0, 0, 17, 0, 0, 0, 0, 1, 0, 0};
  int64_t reply = 0;
  EXPECT_EQ(PlatChannelSendCopyData(&a_, 3, event, sizeof event, 0, &reply), kPlatSendTimedOut);
  PlatMessage m;
  ASSERT_EQ(PlatChannelReceive(&b_, &m, 1000), kPlatReceived);
  EXPECT_EQ(m.kind, kPlatCopyData);
  EXPECT_EQ(m.number, 3u);
  ASSERT_EQ(m.data.size(), sizeof event);
  EXPECT_EQ(std::memcmp(m.data.data(), event, sizeof event), 0);
}

TEST_F(ChannelPair, MalformedRecordsAreReportedAndSkipped) {
  const char junk[5] = "junk";
  ASSERT_EQ(send(a_.fd, junk, sizeof junk, 0), 5);
  uint32_t header[8] = {9, 1, 1, 0, 0, 0, 0, 0};  // unknown kind
  ASSERT_EQ(send(a_.fd, header, sizeof header, 0), 32);
  uint32_t lying[10] = {kPlatCopyData, 1, 1, 100, 0, 0, 0, 0, 0, 0};  // says 100 bytes, has 8
  ASSERT_EQ(send(a_.fd, lying, sizeof lying, 0), 40);
  // A batch of two whose second record wants a reply: none of it is kept.
  uint32_t batch[24] = {kPlatBatch, 1, 2, 64, 0, 0, 0, 0, kPlatPosted, 2, 8, 0, 0, 0, 0, 0, kPlatSent, 3, 9};
  ASSERT_EQ(send(a_.fd, batch, sizeof batch, 0), 96);
  ASSERT_EQ(PlatChannelPost(&a_, 5, 6, 7), kPlatSendDone);

  PlatMessage m;
  std::string problem;
  EXPECT_EQ(PlatChannelReceive(&b_, &m, 1000, &problem), kPlatReceiveBad);
  EXPECT_EQ(problem, "record of a wrong size");
  EXPECT_EQ(PlatChannelReceive(&b_, &m, 1000, &problem), kPlatReceiveBad);
  EXPECT_EQ(problem, "record of an unknown kind");
  EXPECT_EQ(PlatChannelReceive(&b_, &m, 1000, &problem), kPlatReceiveBad);
  EXPECT_EQ(problem, "record whose length does not match its header");
  EXPECT_EQ(PlatChannelReceive(&b_, &m, 1000, &problem), kPlatReceiveBad);
  EXPECT_EQ(problem, "batch with a record that wants a reply");
  ASSERT_EQ(PlatChannelReceive(&b_, &m, 1000), kPlatReceived);
  EXPECT_EQ(m.number, 5u);
}

// Records posted through the outbox wait there, then leave in one packet
// (at a flush, or before the next record sent now), and arrive one by one in
// order.
TEST_F(ChannelPair, OutboxLeavesAsOneBatchInOrder) {
  const uint8_t bytes[3] = {1, 2, 3};
  ASSERT_EQ(PlatChannelPostCopyData(&a_, 4, bytes, sizeof bytes, true), kPlatSendDone);
  ASSERT_EQ(PlatChannelPostLater(&a_, 1140, 2, 17), kPlatSendDone);
  ASSERT_EQ(PlatChannelPostCopyData(&a_, 3, bytes, 1, true), kPlatSendDone);
  PlatMessage m;
  EXPECT_EQ(PlatChannelReceive(&b_, &m, 0), kPlatReceiveTimedOut);
  ASSERT_EQ(PlatChannelFlush(&a_), kPlatSendDone);
  ASSERT_EQ(PlatChannelPostLater(&a_, 1141, 0, 0), kPlatSendDone);
  ASSERT_EQ(PlatChannelPost(&a_, 1156, 0, 0), kPlatSendDone);
  const struct {
    PlatRecordKind kind;
    uint32_t number;
    size_t size;
  } want[] = {{kPlatCopyDataPosted, 4, 3}, {kPlatPosted, 1140, 0}, {kPlatCopyDataPosted, 3, 1},
              {kPlatPosted, 1141, 0},      {kPlatPosted, 1156, 0}};
  for (size_t i = 0; i < 5; ++i) {
    ASSERT_EQ(PlatChannelReceive(&b_, &m, 1000), kPlatReceived) << i;
    EXPECT_EQ(m.kind, want[i].kind) << i;
    EXPECT_EQ(m.number, want[i].number) << i;
    EXPECT_EQ(m.data.size(), want[i].size) << i;
    EXPECT_FALSE(PlatMessageWantsReply(m)) << i;
    EXPECT_EQ(PlatMessageIsCopyData(m), want[i].size > 0) << i;
  }
  EXPECT_EQ(PlatChannelReceive(&b_, &m, 0), kPlatReceiveTimedOut);

  // Records flushed together come in one packet: once the first is taken,
  // the socket is empty.
  ASSERT_EQ(PlatChannelPostLater(&a_, 1, 0, 0), kPlatSendDone);
  ASSERT_EQ(PlatChannelPostLater(&a_, 2, 0, 0), kPlatSendDone);
  ASSERT_EQ(PlatChannelFlush(&a_), kPlatSendDone);
  ASSERT_EQ(PlatChannelReceive(&b_, &m, 1000), kPlatReceived);
  char peek;
  EXPECT_EQ(recv(b_.fd, &peek, 1, MSG_PEEK | MSG_DONTWAIT), -1);
  ASSERT_EQ(PlatChannelReceive(&b_, &m, 0), kPlatReceived);
  EXPECT_EQ(m.number, 2u);

  // A full outbox leaves by itself.
  std::vector<uint8_t> event(28, 9);
  const size_t each = 32 + event.size();
  size_t posted = 0;
  while (PlatChannelReceive(&b_, &m, 0) == kPlatReceiveTimedOut && posted < 2 * kPlatBatchBytes / each) {
    ASSERT_EQ(PlatChannelPostCopyData(&a_, 4, event.data(), event.size(), true), kPlatSendDone);
    ++posted;
  }
  EXPECT_GT(posted * each, kPlatBatchBytes - 2 * each);
  EXPECT_LE(posted * each, kPlatBatchBytes);
  for (size_t i = 1; i < posted; ++i) ASSERT_EQ(PlatChannelReceive(&b_, &m, 0), kPlatReceived) << i;
  EXPECT_EQ(PlatChannelReceive(&b_, &m, 0), kPlatReceiveTimedOut);
}

TEST_F(ChannelPair, GonePeerIsSeenBySendAndReceive) {
  PlatChannelClose(&b_);
  int64_t reply;
  EXPECT_EQ(PlatChannelSend(&a_, 1157, 0, 0, 1000, &reply), kPlatSendClosed);
  PlatMessage m;
  EXPECT_EQ(PlatChannelReceive(&a_, &m, 1000), kPlatReceiveClosed);
}

TEST_F(ChannelPair, WaitingSendSeesThePeerGo) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PlatMessage m;
    _exit(PlatChannelReceive(&b_, &m, 5000) == kPlatReceived ? 0 : 1);  // exits unanswered
  }
  PlatChannelClose(&b_);
  int64_t reply;
  EXPECT_EQ(PlatChannelSend(&a_, 1157, 0, 0, 10000, &reply), kPlatSendClosed);
  int status;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

class ChannelSocket : public testing::Test {
 protected:
  void SetUp() override {
    path_ = testing::TempDir() + "talivo_ch_" + std::to_string(getpid()) + ".sock";
    unlink(path_.c_str());
  }
  void TearDown() override { unlink(path_.c_str()); }

  // Forks a client that connects (as `uid` unless it is -1), posts 1285 with
  // shared memory holding "record", and exits 0 on success.
  pid_t StartClient(uid_t uid) {
    pid_t child = fork();
    if (child != 0) return child;
    if (uid != static_cast<uid_t>(-1) && setuid(uid) != 0) _exit(10);
    PlatChannel ch;
    if (PlatChannelConnect(&ch, path_) != 0) _exit(11);
    PlatMapping m;
    if (PlatMappingCreate(&m, "record", 64) != 0) _exit(12);
    std::strcpy(static_cast<char*>(m.base), "record");
    // A refused client may find the connection closed already.
    PlatSend s = PlatChannelPost(&ch, 1285, 0, getpid(), m.fd);
    if (s != kPlatSendDone && s != kPlatSendClosed) _exit(13);
    PlatMessage reply;
    // Wait for the server to close (accepted) or to have closed (refused).
    PlatReceive r = PlatChannelReceive(&ch, &reply, 5000);
    _exit(r == kPlatReceiveClosed ? 0 : 14);
  }

  int Finish(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  std::string path_;
};

TEST_F(ChannelSocket, AcceptsTheSameUserAndTakesItsMemory) {
  PlatListener l;
  ASSERT_EQ(PlatListen(&l, path_), 0);
  pid_t child = StartClient(static_cast<uid_t>(-1));
  ASSERT_GT(child, 0);
  PlatChannel ch;
  ASSERT_EQ(PlatChannelAccept(&l, &ch, 5000, geteuid()), kPlatAccepted);
  EXPECT_EQ(ch.peer_pid, child);
  PlatMessage m;
  ASSERT_EQ(PlatChannelReceive(&ch, &m, 5000), kPlatReceived);
  EXPECT_EQ(m.number, 1285u);
  EXPECT_EQ(m.lparam, child);
  PlatMapping map;
  ASSERT_EQ(PlatMappingFromFd(&map, PlatMessageTakeFd(&m), 64), 0);
  EXPECT_STREQ(static_cast<char*>(map.base), "record");
  PlatChannelClose(&ch);
  EXPECT_EQ(Finish(child), 0);
}

TEST_F(ChannelSocket, RefusesAnotherUser) {
  PlatListener l;
  ASSERT_EQ(PlatListen(&l, path_), 0);
  pid_t child = StartClient(static_cast<uid_t>(-1));
  ASSERT_GT(child, 0);
  PlatChannel ch;
  // The same connection judged against a user it does not run as.
  EXPECT_EQ(PlatChannelAccept(&l, &ch, 5000, geteuid() + 1), kPlatAcceptRefused);
  EXPECT_EQ(ch.peer_uid, geteuid());
  EXPECT_EQ(ch.fd, -1);
  EXPECT_EQ(Finish(child), 0);
  EXPECT_EQ(PlatChannelAccept(&l, &ch, 0, geteuid()), kPlatAcceptTimedOut);
}

TEST_F(ChannelSocket, RefusesAProcessOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  PlatListener l;
  ASSERT_EQ(PlatListen(&l, path_), 0);
  ASSERT_EQ(chmod(path_.c_str(), 0666), 0);  // let the other user reach the socket
  pid_t child = StartClient(65534);
  ASSERT_GT(child, 0);
  PlatChannel ch;
  EXPECT_EQ(PlatChannelAccept(&l, &ch, 5000, geteuid()), kPlatAcceptRefused);
  EXPECT_EQ(ch.peer_uid, 65534u);
  EXPECT_EQ(Finish(child), 0);
}

TEST_F(ChannelSocket, ListenReplacesOnlyADeadSocketFile) {
  {
    // A socket file left by a server that died.
    int s = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path_.c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(s);
  }
  PlatListener l;
  ASSERT_EQ(PlatListen(&l, path_), 0);
  PlatListener second;
  EXPECT_EQ(PlatListen(&second, path_), EADDRINUSE);  // a server still listens
  PlatListenerClose(&l);
  EXPECT_NE(access(path_.c_str(), F_OK), 0);  // closing removed the file

  FILE* f = fopen(path_.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(PlatListen(&second, path_), EEXIST);  // never removes another file
  EXPECT_EQ(PlatListen(&second, std::string(200, 'x')), ENAMETOOLONG);
}

}  // namespace

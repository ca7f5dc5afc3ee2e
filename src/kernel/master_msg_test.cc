/*
 * Exercises the message helpers and the kernel's two-buffer receive queue: what SycMsgSetData
 * keeps when the data is over the 272-byte limit, how SycMsgText lays out a default header, and
 * how the queue overflows, swaps and empties.
 */
#include "kernel/master_msg.h"

#include <gtest/gtest.h>

#include <memory>

#include "kernel/trace_capture_test_util.h"

namespace {

TEST(MasterMsg, DataOverTheLimitKeepsOneWord) {
  SycMsg m;
  uint8_t big[300];
  for (int i = 0; i < 300; ++i) big[i] = static_cast<uint8_t>(i);
  SycMsgSetData(&m, big, 300);
  EXPECT_EQ(m.length, 44);
  EXPECT_EQ(SycMsgDataSize(m), 4);
  // Only bytes 0x00 to 0x03 survive, so the length is 40 + 4 = 44 and data[4] keeps its zero.
  EXPECT_EQ(SycMsgValue(m), 0x03020100);
  EXPECT_EQ(m.data[4], 0);
}

TEST(MasterMsg, TraceLine) {
  SycMsg m;
  m.kind = SYC_MSG_PAUSE;
  m.cls = SYC_MSG_RQT;
  m.sequence = 7;
  // A default header prints as group:origin, path:secondary and set:position, then class, kind and
  // sequence.
  EXPECT_EQ(SycMsgText(m), "( 2:1 )[ 0:-1]< -1:-1>\t RQT PAUSE    7 ");
  m.kind = 40;
  m.cls = 5;
  EXPECT_EQ(SycMsgText(m), "( 2:1 )[ 0:-1]< -1:-1>\t XXX ?????    7 ");
}

TEST(MasterMsg, QueueSwapsAndTheTwentySixthOverwritesTheLast) {
  TraceCapture cap;
  auto q = std::make_unique<SycMsgQueue>();
  for (int i = 0; i < 26; ++i) {
    SycMsg m;
    m.sequence = static_cast<int16_t>(i);
    SycMsgQueuePush(q.get(), m);
  }
  EXPECT_NE(cap.Text().find("Bourrage sur le tampon de reception des requetes"), std::string::npos);
  SycMsg* filled;
  ASSERT_EQ(SycMsgQueueSwap(q.get(), &filled), 25);
  EXPECT_EQ(filled[0].sequence, 0);
  // The 26th push, sequence 25, replaced the 25th, sequence 24.
  EXPECT_EQ(filled[24].sequence, 25);
  SycMsg m;
  m.sequence = 99;
  SycMsgQueuePush(q.get(), m);  // goes to the other buffer
  SycMsg* next;
  ASSERT_EQ(SycMsgQueueSwap(q.get(), &next), 1);
  EXPECT_EQ(next[0].sequence, 99);
  // The first swap emptied the buffer that now comes back, so a third swap hands over nothing.
  EXPECT_EQ(SycMsgQueueSwap(q.get(), &next), 0);
}

}  // namespace

#include "appl/queue.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "kernel/stream.h"

namespace {

// Items go into a rotating buffer from a_ to b_; the queue belongs to b_,
// which puts into a second buffer read by c_.
class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SykLinkBuffer(&a_, &b_), 0);
    ASSERT_EQ(SykLinkBuffer(&b_, &c_), 0);
  }
  void TearDown() override {
    SycQueueDrop(&q_, &b_);
    for (SycTask* t : {&a_, &b_, &c_}) {
      SykCloseIn(t);
      SykCloseOut(t);
    }
  }
  SycTask a_, b_, c_;
  SycWaitQueue q_;
};

TEST_F(QueueTest, FlushPutsInPushOrderWithPayloads) {
  char word[] = "word";
  SycPutData(&a_, SYC_TXT, word, 4);
  SycItem sil = SycImmediate(SYC_SIL, 30);
  SycPut(&a_, &sil);
  SycPutData(&a_, SYC_ORTHO, word, 3);

  SycItem it = SycNext(&b_);  // payload still in the input: the queue keeps it
  ASSERT_EQ(SycQueuePush(&q_, &b_, &it), 1);
  it = SycNext(&b_);
  ASSERT_EQ(SycQueuePush(&q_, &b_, &it), 1);
  it = SycNext(&b_);
  ASSERT_EQ(SycKeep(&b_, &it), 3);  // already a kernel block: taken over
  ASSERT_EQ(SycQueuePush(&q_, &b_, &it), 1);
  EXPECT_EQ(it.data, nullptr);
  char mine[] = "own";
  SycItem producer = SycPayload(SYC_TXT, mine, 3);  // the caller's buffer: copied
  ASSERT_EQ(SycQueuePush(&q_, &b_, &producer), 1);
  mine[0] = 'X';

  SycQueueFlush(&q_, &b_);
  EXPECT_TRUE(SycQueueEmpty(q_));
  struct Expect {
    uint16_t code;
    std::string payload;
    uint32_t value;
  };
  const Expect expected[] = {
      {SYC_TXT, "word", 0}, {SYC_SIL, "", 30}, {SYC_ORTHO, "wor", 0}, {SYC_TXT, "own", 0}};
  for (const Expect& e : expected) {
    SycItem got = SycNext(&c_);
    EXPECT_EQ(got.code, e.code);
    if (e.payload.empty()) {
      EXPECT_EQ(got.value, e.value);
    } else {
      std::string s(static_cast<size_t>(got.length), '\0');
      EXPECT_EQ(SycRead(&c_, s.data(), got.length), got.length);
      EXPECT_EQ(s, e.payload);
    }
  }
  EXPECT_EQ(SycNext(&c_).code, SYC_NULL);
}

TEST_F(QueueTest, PopPutOneAndDrop) {
  SycItem it;
  EXPECT_FALSE(SycQueuePop(&q_, &it));
  EXPECT_EQ(SycQueuePutOne(&q_, &b_), 0);
  char text[] = "abc";
  for (int i = 0; i < 3; ++i) {
    SycItem p = SycPayload(SYC_TXT, text, 3);
    ASSERT_EQ(SycQueuePush(&q_, &b_, &p), 1);
  }
  SycItem sil = SycImmediate(SYC_SIL, 1);
  ASSERT_EQ(SycQueuePush(&q_, &b_, &sil), 1);
  EXPECT_EQ(SycQueuePutOne(&q_, &b_), 11);
  ASSERT_TRUE(SycQueuePop(&q_, &it));
  EXPECT_EQ(it.length, -3);  // the caller's kernel block now
  SycDrop(&b_, &it);
  SycQueueDrop(&q_, &b_);  // one payload item and one immediate left
  EXPECT_TRUE(SycQueueEmpty(q_));
  EXPECT_EQ(SycNext(&c_).code, SYC_TXT);
  EXPECT_EQ(SycNext(&c_).code, SYC_NULL);
}

}  // namespace

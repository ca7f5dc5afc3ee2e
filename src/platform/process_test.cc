#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace {

TEST(Process, RunningChildThenExitedWithItsCode) {
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char c;
    _exit(read(go[0], &c, 1) == 1 ? 7 : 1);
  }
  close(go[0]);
  EXPECT_TRUE(PlatProcessRunning(child));
  PlatProcess p;
  ASSERT_EQ(PlatProcessOpen(&p, child), 0);
  EXPECT_TRUE(PlatProcessIsRunning(p));
  EXPECT_EQ(PlatChildState(child).kind, kPlatStillRunning);

  EXPECT_FALSE(PlatProcessWaitEnd(p, 20));  // the wait runs out

  ASSERT_EQ(write(go[1], "x", 1), 1);
  close(go[1]);
  // Wait on the handle until the child has ended (not collected yet).
  ASSERT_TRUE(PlatProcessWaitEnd(p, 10000));
  EXPECT_FALSE(PlatProcessRunning(child));  // ended, though not collected
  PlatExit e = PlatChildState(child);
  EXPECT_EQ(e.kind, kPlatExited);
  EXPECT_EQ(e.code, 7);
  EXPECT_EQ(PlatChildState(child).kind, kPlatExited);  // asking again does not collect
  e = PlatChildCollect(child);
  EXPECT_EQ(e.kind, kPlatExited);
  EXPECT_EQ(e.code, 7);
  EXPECT_EQ(PlatChildState(child).kind, kPlatNotChild);
  EXPECT_FALSE(PlatProcessIsRunning(p));  // the handle still names the ended process
}

TEST(Process, KilledChildReportsItsSignal) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (;;) pause();
  }
  ASSERT_EQ(kill(child, SIGKILL), 0);
  PlatExit e;
  do {
    usleep(1000);
    e = PlatChildCollect(child);
  } while (e.kind == kPlatStillRunning);
  EXPECT_EQ(e.kind, kPlatKilled);
  EXPECT_EQ(e.code, SIGKILL);
}

TEST(Process, OtherProcesses) {
  EXPECT_TRUE(PlatProcessRunning(getpid()));
  EXPECT_TRUE(PlatProcessRunning(1));  // init: running, maybe as another user
  EXPECT_FALSE(PlatProcessRunning(0));
  EXPECT_FALSE(PlatProcessRunning(-1));
  EXPECT_EQ(PlatChildState(getppid()).kind, kPlatNotChild);
  PlatProcess p;
  EXPECT_EQ(PlatProcessOpen(&p, 0), ESRCH);
  EXPECT_FALSE(PlatProcessIsRunning(p));
}

}  // namespace

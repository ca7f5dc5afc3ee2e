// The named mutex and the named mapping, shared with a forked process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/named_map.h"
#include "platform/named_mutex.h"
#include "platform/named_object.h"

namespace {

// The process id keeps separate test runs from sharing one object. The name is built before the
// fork, so parent and child use the same one.
std::string UniqueName(const char* base) { return std::string(base) + std::to_string(getpid()); }

// Removes the object's name at the end of a test, whatever happened.
struct Unlinker {
  std::string name;
  ~Unlinker() { PlatObjectUnlink(name); }
};

TEST(NamedObject, AcceptsOnlyPlainNames) {
  std::string out;
  EXPECT_TRUE(PlatObjectName("dfsderbp0", &out));
  EXPECT_EQ(out, "/talivo.dfsderbp0");
  EXPECT_FALSE(PlatObjectName("", &out));
  EXPECT_FALSE(PlatObjectName("a/b", &out));
  EXPECT_FALSE(PlatObjectName("a b", &out));
  EXPECT_FALSE(PlatObjectName(std::string(kPlatMaxObjectName + 1, 'a'), &out));
  PlatNamedMutex m;
  // PlatObjectName refuses the '/', so Open returns EINVAL without mapping anything and m.shared
  // stays null.
  EXPECT_EQ(PlatNamedMutexOpen(&m, "../x"), EINVAL);
  EXPECT_EQ(PlatNamedMutexLock(&m, 0), kPlatWaitFailed);  // never opened
}

TEST(NamedMutex, RecoveredAfterItsHolderIsKilled) {
  std::string name = UniqueName("test-mutex-");
  Unlinker cleanup{name};
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PlatNamedMutex m;
    // The child reports through the pipe only after taking the mutex, so the parent's later waits
    // really meet a held lock.
    char c = PlatNamedMutexOpen(&m, name) == 0 && PlatNamedMutexLock(&m, 1000) == kPlatAcquired
                 ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(3);
    for (;;) pause();  // dies holding the mutex
  }
  close(ready[1]);
  char c = 0;
  // Blocks until the child has written, which orders every check below after the child's lock.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  ASSERT_EQ(c, 'y');

  PlatNamedMutex m;
  ASSERT_EQ(PlatNamedMutexOpen(&m, name), 0);
  // Both the single try and the 20 ms wait time out while the child lives: a robust mutex still
  // excludes other processes until its holder dies.
  EXPECT_EQ(PlatNamedMutexLock(&m, 0), kPlatTimedOut);
  EXPECT_EQ(PlatNamedMutexLock(&m, 20), kPlatTimedOut);

  // waitpid makes sure the child is gone before the next lock, which then meets EOWNERDEAD and
  // reports kPlatAbandoned.
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));

  EXPECT_EQ(PlatNamedMutexLock(&m, 1000), kPlatAbandoned);
  // An abandoned lock is held and needs its unlock. PlatNamedMutexLock already made the mutex
  // consistent, so the next lock succeeds normally.
  EXPECT_TRUE(PlatNamedMutexUnlock(&m));
  // Made consistent again: later waits take it normally.
  EXPECT_EQ(PlatNamedMutexLock(&m, 1000), kPlatAcquired);
  EXPECT_TRUE(PlatNamedMutexUnlock(&m));
}

TEST(NamedMutex, ExcludesAnotherProcess) {
  std::string name = UniqueName("test-excl-");
  Unlinker cleanup{name};
  PlatNamedMutex m;
  ASSERT_EQ(PlatNamedMutexOpen(&m, name), 0);
  // The parent keeps the lock across the fork. The child is another process, so the recursive
  // mutex does not let it in, and its 20 ms wait must time out.
  ASSERT_EQ(PlatNamedMutexLock(&m, 1000), kPlatAcquired);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PlatNamedMutex other;
    if (PlatNamedMutexOpen(&other, name) != 0) _exit(2);
    // Exit status 0 means it timed out as expected, 1 means any other lock result, and 2 means a
    // failed open.
    _exit(PlatNamedMutexLock(&other, 20) == kPlatTimedOut ? 0 : 1);
  }
  int status;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(PlatNamedMutexUnlock(&m));
}

TEST(NamedMap, SharedBetweenProcessesAndCreatedOnce) {
  std::string name = UniqueName("test-map-");
  Unlinker cleanup{name};
  PlatNamedMap a;
  ASSERT_EQ(PlatNamedMapOpen(&a, name, 16), 0);
  EXPECT_TRUE(a.created);
  const char zeros[16] = {};
  EXPECT_EQ(std::memcmp(a.base, zeros, 16), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PlatNamedMap b;
    if (PlatNamedMapOpen(&b, name, 16) != 0 || b.created) _exit(1);
    // Sixteen bytes are the fifteen characters plus their NUL, so the parent can compare the bytes
    // as a C string.
    std::memcpy(b.base, "from the child!", 16);
    _exit(0);
  }
  int status;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // The child's bytes reach the parent because both map the same object with MAP_SHARED.
  EXPECT_STREQ(static_cast<const char*>(a.base), "from the child!");
  PlatNamedMap zero;
  EXPECT_EQ(PlatNamedMapOpen(&zero, name, 0), EINVAL);
}

}  // namespace

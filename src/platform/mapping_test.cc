// Shared memory passed between processes as a descriptor, and read-only
// mappings of files.
#include "platform/mapping.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdio>
#include <string>
#include <cstring>

#include "platform/fd_pass.h"

namespace {

// How many descriptors of this process refer to the memfd of that name.
int OpenMemfds(const char* name) {
  std::string want = std::string("/memfd:") + name + " ";
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return -1;
  while (dirent* e = readdir(d)) {
    char target[256];
    std::string link = std::string("/proc/self/fd/") + e->d_name;
    ssize_t len = readlink(link.c_str(), target, sizeof target - 1);
    if (len <= 0) continue;
    target[len] = 0;
    if (std::strncmp(target, want.c_str(), want.size()) == 0) ++n;
  }
  closedir(d);
  return n;
}

TEST(Mapping, MemoryPassedAsDescriptorIsSharedBothWays) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child makes the memory (as the client makes its record), writes
    // into it, passes it on and waits for the parent's answer in it.
    close(sv[0]);
    PlatMapping m;
    if (PlatMappingCreate(&m, "record", 4096) != 0) _exit(1);
    std::strcpy(static_cast<char*>(m.base), "written by the child");
    if (PlatSendPacket(sv[1], "map", 3, m.fd) != 0) _exit(2);
    char ack;
    if (read(sv[1], &ack, 1) != 1) _exit(3);
    _exit(std::strcmp(static_cast<char*>(m.base) + 100, "answered by the parent") == 0 ? 0 : 4);
  }
  close(sv[1]);
  char buf[16];
  size_t size;
  bool truncated;
  int fd;
  ASSERT_EQ(PlatReceivePacket(sv[0], buf, sizeof buf, &size, &truncated, &fd), 0);
  EXPECT_EQ(size, 3u);
  EXPECT_FALSE(truncated);
  ASSERT_GE(fd, 0);
  PlatMapping m;
  ASSERT_EQ(PlatMappingFromFd(&m, fd, 1024), 0);
  EXPECT_EQ(m.size, 4096u);
  EXPECT_STREQ(static_cast<char*>(m.base), "written by the child");
  std::strcpy(static_cast<char*>(m.base) + 100, "answered by the parent");
  ASSERT_EQ(write(sv[0], "k", 1), 1);
  int status;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(sv[0]);
}

TEST(Mapping, RefusesDescriptorsThatAreNotSealedMemoryOfTheSize) {
  PlatMapping m;
  PlatMapping made;
  ASSERT_EQ(PlatMappingCreate(&made, "small", 64), 0);
  EXPECT_EQ(PlatMappingFromFd(&m, dup(made.fd), 65), EINVAL);  // smaller than needed
  EXPECT_EQ(m.base, nullptr);

  int unsealed = memfd_create("unsealed", MFD_CLOEXEC);
  ASSERT_GE(unsealed, 0);
  ASSERT_EQ(ftruncate(unsealed, 4096), 0);
  EXPECT_EQ(PlatMappingFromFd(&m, unsealed, 16), EINVAL);  // could shrink under us

  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[1]);
  EXPECT_EQ(PlatMappingFromFd(&m, p[0], 16), EINVAL);
  EXPECT_EQ(PlatMappingFromFd(&m, -1, 16), EBADF);

  // The sealed memory cannot be shrunk by its maker either.
  EXPECT_NE(ftruncate(made.fd, 8), 0);
  EXPECT_EQ(PlatMappingFromFd(&m, dup(made.fd), 64), 0);
}

TEST(Mapping, MapsAFileReadOnly) {
  std::string path = testing::TempDir() + "image_" + std::to_string(getpid()) + ".dat";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("static data image", f);
  fclose(f);
  PlatMapping m;
  ASSERT_EQ(PlatMappingFileReadOnly(&m, path), 0);
  EXPECT_EQ(m.size, 17u);
  EXPECT_FALSE(m.writable);
  EXPECT_EQ(std::memcmp(m.base, "static data image", 17), 0);
  PlatMappingClose(&m);

  f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(PlatMappingFileReadOnly(&m, path), EINVAL);  // empty: nothing to map
  EXPECT_EQ(PlatMappingFileReadOnly(&m, testing::TempDir()), EINVAL);
  EXPECT_EQ(PlatMappingFileReadOnly(&m, path + ".absent"), ENOENT);
  unlink(path.c_str());
}

TEST(FdPass, KeepsTheFirstDescriptorAndClosesTheRest) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
  int a = memfd_create("a", 0), b = memfd_create("b", 0);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // Two descriptors in one packet, as a careless peer might send.
  int fds[2] = {a, b};
  char x = 'x';
  iovec iov{&x, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof fds);
  std::memcpy(CMSG_DATA(c), fds, sizeof fds);
  ASSERT_EQ(sendmsg(sv[0], &msg, 0), 1);
  close(a);
  close(b);
  char buf[4];
  size_t size;
  bool truncated;
  int fd;
  ASSERT_EQ(PlatReceivePacket(sv[1], buf, sizeof buf, &size, &truncated, &fd), 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(OpenMemfds("a"), 1);
  EXPECT_EQ(OpenMemfds("b"), 0);  // closed on receipt, not leaked
  close(fd);
  // A closed peer reads as ECONNRESET.
  close(sv[0]);
  EXPECT_EQ(PlatReceivePacket(sv[1], buf, sizeof buf, &size, &truncated, &fd), ECONNRESET);
  close(sv[1]);
}

}  // namespace

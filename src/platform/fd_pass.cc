/*
 * Sends and receives single packets on a Unix-domain socket, passing at most one SCM_RIGHTS
 * descriptor. Sending adds a control message only when a descriptor is given. Receiving keeps the
 * first descriptor that arrives and closes the others. Both retry on EINTR.
 */
#include "platform/fd_pass.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr int kMaxFds = 8;  // room for what a careless peer may attach
}

int PlatSendPacket(int sock, const void* data, size_t size, int fd) {
  iovec iov{const_cast<void*>(data), size};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  if (fd >= 0) {
    std::memset(control, 0, sizeof control);
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
  }
  for (;;) {
    ssize_t n = sendmsg(sock, &msg, MSG_NOSIGNAL);
    // A packet sent only in part counts as a failure and is reported as EMSGSIZE.
    if (n >= 0) return static_cast<size_t>(n) == size ? 0 : EMSGSIZE;
    if (errno != EINTR) return errno;
  }
}

int PlatReceivePacket(int sock, void* buf, size_t cap, size_t* size, bool* truncated, int* fd,
                      bool nowait) {
  *size = 0;
  *truncated = false;
  *fd = -1;
  iovec iov{buf, cap};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)];
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = recvmsg(sock, &msg, MSG_CMSG_CLOEXEC | (nowait ? MSG_DONTWAIT : 0));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    // The control message's payload length divided by the size of an int; for example, a message
    // carrying two descriptors gives a count of 2.
    size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int got;
      std::memcpy(&got, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
      if (*fd < 0) {
        *fd = got;
      } else {
        close(got);
      }
    }
  }
  // A zero-length read means the peer closed, unless it carried a descriptor, in which case the
  // empty packet is delivered.
  if (n == 0 && *fd < 0) return ECONNRESET;
  *size = static_cast<size_t>(n);
  *truncated = (msg.msg_flags & MSG_TRUNC) != 0;
  return 0;
}

// One packet on a Unix-domain socket, with at most one file descriptor
// riding along (SCM_RIGHTS). This is how shared memory moves between
// processes: the sender passes the descriptor, the receiver maps it.
#pragma once

#include <cstddef>

// Sends `size` bytes as one packet, with `fd` attached unless it is -1 (the
// sender keeps its own copy). Never raises SIGPIPE. Returns 0 or the error
// number (EPIPE when the peer has gone).
int PlatSendPacket(int sock, const void* data, size_t size, int fd);

// Receives one packet into buf (at most `cap` bytes); *size gets its length,
// *truncated whether it was longer than cap (the rest is lost). *fd gets the
// attached descriptor (close-on-exec) or -1; descriptors beyond the first are
// closed here, so a peer cannot make us leak them. Returns 0, ECONNRESET when
// the peer has closed its end (a zero-length read), or the error number
// (EAGAIN when `nowait` is set and no packet is there).
int PlatReceivePacket(int sock, void* buf, size_t cap, size_t* size, bool* truncated, int* fd,
                      bool nowait = false);

// Arbitrary packets from the peer of a channel: each input is cut into
// packets (a 16-bit length before each) sent on one end of a pair and
// received on the other. Whatever a packet holds, the receiver keeps only
// well-formed records, each within the size of a copy-data record.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#include "platform/channel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static PlatChannel a, b;
  if (a.fd < 0 && PlatChannelPair(&a, &b) != 0) return 0;
  size_t at = 0, packets = 0;
  while (at + 2 <= size && packets < 16) {
    const size_t n = (data[at] | data[at + 1] << 8) % 4096;
    at += 2;
    const size_t take = n < size - at ? n : size - at;
    if (send(a.fd, data + at, take, MSG_DONTWAIT) < 0) break;
    at += take;
    ++packets;
  }
  for (;;) {
    PlatMessage m;
    const PlatReceive r = PlatChannelReceive(&b, &m, 0);
    if (r == kPlatReceiveTimedOut) break;
    if (r != kPlatReceived) continue;
    if (m.kind < kPlatPosted || m.kind > kPlatCopyDataPosted || m.kind == kPlatReply ||
        m.data.size() > kPlatCopyDataMax || (!PlatMessageIsCopyData(m) && !m.data.empty()))
      __builtin_trap();
  }
  return 0;
}

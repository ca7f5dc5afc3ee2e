// Arbitrary messages, records and shared-record contents through the
// server's message handler: the operations only check that the data area
// they are given lies inside the mapping.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mirsrv/mirsrv.h"
#include "mirsrv/protocol.h"

namespace {

const PlatMapping* g_record = nullptr;  // the server's own view

int32_t CheckedCall(int, const MirdalArgs& a) {
  if (a.data != nullptr) {
    const auto* base = static_cast<const uint8_t*>(g_record->base);
    if (a.data < base || a.data_size == 0 || a.data + a.data_size > base + g_record->size) std::abort();
    volatile uint8_t x = a.data[a.data_size - 1];
    (void)x;
  }
  return 1;
}

void Drop(MirsrvServer*, uint32_t, int64_t, int64_t) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static PlatMapping map;
  if (map.base == nullptr && PlatMappingCreate(&map, "fuzz", 4096) != 0) return 0;
  // The first 96 bytes fill the record, the rest are messages of 12 bytes:
  // number (16 bits), wparam, lparam (32 bits each), and a flag byte.
  const size_t head = size < MIRSRV_REC_SIZE ? size : MIRSRV_REC_SIZE;
  std::memset(map.base, 0, MIRSRV_REC_SIZE);
  std::memcpy(map.base, data, head);
  MirsrvServer s;
  s.post = Drop;
  s.call = CheckedCall;
  static FILE* quiet = std::fopen("/dev/null", "w");  // refusals are expected here
  if (quiet) s.log = quiet;
  g_record = &s.record;
  const uint32_t numbers[] = {MIRSRV_MSG_CALL, MIRSRV_MSG_CALL_REPLY, MIRSRV_MSG_CONNECT, MIRSRV_MSG_REGISTER,
                              MIRSRV_MSG_CLOSE, 0};
  for (size_t i = head; i + 11 <= size && s.exit_code < 0; i += 11) {
    PlatMessage m;
    uint16_t n;
    int32_t w, l;
    std::memcpy(&n, data + i, 2);
    std::memcpy(&w, data + i + 2, 4);
    std::memcpy(&l, data + i + 6, 4);
    m.number = n % 7 < 6 ? numbers[n % 7] : n;
    m.wparam = w;
    m.lparam = m.number == MIRSRV_MSG_REGISTER ? getpid() : l;
    if (m.number == MIRSRV_MSG_CONNECT && (data[i + 10] & 1)) m.fd = dup(map.fd);
    MirsrvHandle(&s, &m);
    while (!s.self_posted.empty()) {
      PlatMessage again = std::move(s.self_posted.front());
      s.self_posted.pop_front();
      MirsrvHandle(&s, &again);
    }
  }
  return 0;
}

// Reads arbitrary bytes as a byte-stream input (method 0, a memory file)
// until the end of the stream or a failure, fetching payloads in every way a
// module may: read in two parts, kept then dropped, dropped unread, or left
// for the next read to skip.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "kernel/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = memfd_create("byte_stream_fuzz", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  char name[64];
  std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
  SycTask task;
  task.input_method = SYC_ITF_SYC;
  if (SykOpenIn(&task, name) == 0) {
    static uint8_t scratch[SYC_PAYLOAD_MAX];
    for (int step = 0; step < 100000; ++step) {
      SycItem it = SycNext(&task);
      if (it.code == SYC_FIN || task.status != 0) break;
      if (it.length == 0) continue;
      switch (step % 4) {
        case 0: {
          int half = it.length / 2;
          if (SycRead(&task, scratch, half) < 0) break;
          SycRead(&task, scratch, it.length - half);
          break;
        }
        case 1:
          if (SycKeep(&task, &it) > 0) SycDrop(&task, &it);
          break;
        case 2:
          SycDrop(&task, &it);
          break;
        default:
          break;  // skipped by the next SycNext
      }
    }
    SykCloseIn(&task);
  }
  close(fd);
  return 0;
}

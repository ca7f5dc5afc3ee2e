// Reads arbitrary bytes as a channel description, as talivo analyse does,
// and builds the chain it would run from it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/talivo_analyse.h"
#include "modules/module_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("channel", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  TalivoChannelDesc desc;
  std::string error;
  if (TalivoReadChannel("/proc/self/fd/" + std::to_string(fd), &desc, &error)) {
    static SycModule table[SYC_MODULE_COUNT];
    SycSystemModules(table);
    std::vector<std::string> chain;
    int set = 0;
    for (const char* upto : {"", "exsc", "waveout"})
      if (TalivoAnalyseChain(desc, table, SYC_MODULE_COUNT, upto, &chain, &set, &error) && (set < 0 || set > 2))
        __builtin_trap();
  }
  close(fd);
  return 0;
}

#include "kernel/main/wsyc.h"

#include <cstdio>
#include <cstring>

#include "kernel/main/kernel_main.h"

int SycWsycMain(int argc, char** argv, SycModule* modules, int count) {
  SycKernelSetModules(modules, count);
  // The first argument names the trace and the default image: the program's
  // name, not the path it was started by.
  if (argc > 0 && argv[0]) {
    const char* slash = std::strrchr(argv[0], '/');
    if (slash && slash[1]) argv[0] = const_cast<char*>(slash + 1);
  }
  if (SycKernelEntry(argc, argv, nullptr, SYK_PHASE_INIT, false) != 0) {
    std::fprintf(stderr, "%s: the kernel could not start (see the trace, option /e)\n",
                 argc > 0 ? argv[0] : "wsyc");
    return 1;
  }
  SycKernelEntry(argc, argv, nullptr, SYK_PHASE_EXEC | SYK_PHASE_CLOSE, false);
  if (SycKernelLostStream()) {
    std::fprintf(stderr, "%s: a stream was lost on an error (see the trace, option /e)\n",
                 argc > 0 ? argv[0] : "wsyc");
    return 1;
  }
  return 0;
}

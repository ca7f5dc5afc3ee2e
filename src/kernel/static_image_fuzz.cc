// Maps arbitrary bytes as a static-data image: a damaged image must be
// refused cleanly, an accepted one must be walkable without reading outside
// the areas.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "kernel/static_data.h"
#include "kernel/trace.h"

namespace {

int LoadNothing(void*, SycStadFile*, void*) { return 0; }

int ImageFile() {
  static int fd = memfd_create("static_image_fuzz", MFD_CLOEXEC);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = ImageFile();
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  if (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (SycStaticDataStart(path.c_str(), nullptr, 0, 0)) {
    volatile uint32_t sum = 0;
    for (int area : {SYC_AREA_EXEC, SYC_AREA_INIT}) {
      int n = 0;
      for (const SycStadFile* r = SycStadNext(area, nullptr); r && n < 100000;
           r = SycStadNext(area, r), ++n) {
        sum = sum + static_cast<uint32_t>(std::strlen(r->name)) + r->uses;
        if (r->state == SYC_STAD_LOADED && SycStaticValid(area, r->data, 1))
          sum = sum + SycStaticBase(area)[r->data];
        if (r->kind < SYC_STAD_COMPILE) continue;  // opening files named by the input: no
        SycStadFile* again = SycGetStad(area, SYC_STAD_COMPILE_ASIS, r->name, {});
        if (again) SycLoadStad(LoadNothing, nullptr, again, nullptr);
      }
    }
    SycStaticDataRelease(SYC_AREA_INIT);
    SycStaticDataRelease(SYC_AREA_EXEC);
  }
  SycStaticDataReset();
  return 0;
}

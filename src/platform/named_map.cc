/*
 * Maps a named shared object of a fixed size read-write into this process. Opening first closes
 * any earlier mapping, and closing resets the record to empty.
 */
#include "platform/named_map.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "platform/named_object.h"

PlatNamedMap::~PlatNamedMap() { PlatNamedMapClose(this); }

int PlatNamedMapOpen(PlatNamedMap* m, std::string_view name, size_t size, mode_t mode) {
  PlatNamedMapClose(m);
  if (size == 0) return EINVAL;
  bool created = false;
  int fd = PlatObjectOpen(name, size, mode, &created);
  if (fd < 0) return errno;
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // errno is saved before close, which may overwrite it. The mapping stays valid after its
  // descriptor is closed.
  int err = errno;
  close(fd);
  if (p == MAP_FAILED) return err;
  m->base = p;
  m->size = size;
  m->created = created;
  return 0;
}

void PlatNamedMapClose(PlatNamedMap* m) {
  if (m->base != nullptr) munmap(m->base, m->size);
  m->base = nullptr;
  m->size = 0;
  m->created = false;
}

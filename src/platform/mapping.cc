#include "platform/mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

PlatMapping::~PlatMapping() { PlatMappingClose(this); }

namespace {

// Maps the descriptor's first size bytes for reading and writing, shared;
// the mapping owns the descriptor from then on (closed on failure).
int MapShared(PlatMapping* m, int fd, size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    const int err = errno;
    close(fd);
    return err;
  }
  m->base = p;
  m->size = size;
  m->fd = fd;
  m->writable = true;
  return 0;
}

}  // namespace

int PlatMappingCreate(PlatMapping* m, const char* label, size_t size) {
  PlatMappingClose(m);
  if (size == 0) return EINVAL;
  int fd = memfd_create(label != nullptr ? label : "talivo", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return errno;
  if (ftruncate(fd, static_cast<off_t>(size)) != 0 ||
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    int err = errno;
    close(fd);
    return err;
  }
  return MapShared(m, fd, size);
}

int PlatMappingFromFd(PlatMapping* m, int fd, size_t min_size) {
  PlatMappingClose(m);
  if (fd < 0) return EBADF;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    return err;
  }
  // Only memory that behaves as a plain file of a fixed size is mapped: a
  // pipe, a socket or a device from the peer would map something else or
  // nothing at all, and memory it could shrink would fault our reads.
  int seals = fcntl(fd, F_GET_SEALS);
  if (seals < 0 || (seals & F_SEAL_SHRINK) == 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || static_cast<uint64_t>(st.st_size) < min_size ||
      static_cast<uint64_t>(st.st_size) > SIZE_MAX) {
    close(fd);
    return EINVAL;
  }
  size_t size = static_cast<size_t>(st.st_size);
  return MapShared(m, fd, size);
}

int PlatMappingFileReadOnly(PlatMapping* m, const std::string& path) {
  PlatMappingClose(m);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    return err;
  }
  if (!S_ISREG(st.st_mode) || st.st_size <= 0 || static_cast<uint64_t>(st.st_size) > SIZE_MAX) {
    close(fd);
    return EINVAL;
  }
  size_t size = static_cast<size_t>(st.st_size);
  void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  int err = errno;
  close(fd);  // the mapping stays valid without the descriptor
  if (p == MAP_FAILED) return err;
  m->base = p;
  m->size = size;
  m->fd = -1;
  m->writable = false;
  return 0;
}

void PlatMappingClose(PlatMapping* m) {
  if (m->base != nullptr) munmap(m->base, m->size);
  if (m->fd >= 0) close(m->fd);
  m->base = nullptr;
  m->size = 0;
  m->fd = -1;
  m->writable = false;
}

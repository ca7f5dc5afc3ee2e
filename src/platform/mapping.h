// Mappings of memory that is not named: anonymous shared memory that one
// process creates and hands to another as a file descriptor (the client's
// parameter record), and read-only mappings of files (static-data images).
#pragma once

#include <cstddef>
#include <string>

struct PlatMapping {
  void* base = nullptr;
  size_t size = 0;
  int fd = -1;             // the descriptor of shared memory (-1 for a file)
  bool writable = false;
  PlatMapping() = default;
  ~PlatMapping();
  PlatMapping(const PlatMapping&) = delete;
  PlatMapping& operator=(const PlatMapping&) = delete;
};

// Creates anonymous shared memory of `size` bytes (zeros) and maps it for
// reading and writing; m->fd can be passed to another process. The size is
// sealed: no process can shrink the memory under another's mapping. `label`
// only names it in /proc. Returns 0 or the error number.
int PlatMappingCreate(PlatMapping* m, const char* label, size_t size);

// Maps shared memory received as a descriptor, reading and writing; the
// mapping takes over the descriptor (closed on failure too). Only memory
// made by PlatMappingCreate (or sealed the same way) is accepted: memory the
// sender could still shrink would fault our reads. The memory must be at
// least `min_size` bytes; all of it is mapped. Returns 0, EINVAL when the
// descriptor is not such memory or is too small, or the error number.
int PlatMappingFromFd(PlatMapping* m, int fd, size_t min_size);

// Maps a whole regular file read-only (private). Returns 0, EINVAL when it
// is not a regular file or is empty, or the error number of open/mmap.
int PlatMappingFileReadOnly(PlatMapping* m, const std::string& path);

void PlatMappingClose(PlatMapping* m);

// A named shared mapping of a fixed size, seen by every process of the
// machine (of the same user, by default) that opens the same name; the audio
// pacing record is one. Its bytes outlive the processes until the name is
// removed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

struct PlatNamedMap {
  void* base = nullptr;
  size_t size = 0;
  bool created = false;  // this process created the object (its bytes are zeros)
  PlatNamedMap() = default;
  ~PlatNamedMap();
  PlatNamedMap(const PlatNamedMap&) = delete;
  PlatNamedMap& operator=(const PlatNamedMap&) = delete;
};

// Opens or creates the named mapping with `size` bytes. Returns 0 or the
// error number (EINVAL for a bad name or a size of 0).
int PlatNamedMapOpen(PlatNamedMap* m, std::string_view name, size_t size, mode_t mode = 0600);
void PlatNamedMapClose(PlatNamedMap* m);

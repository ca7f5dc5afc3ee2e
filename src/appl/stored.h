// Reading texts back from static data, which may come from an image file:
// nothing is trusted before it is checked against memory of the area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kernel/static_data.h"

constexpr int SYC_STAD_NAME = 260;  // bytes of a stored file name

// The NUL-terminated text at off in the area, or null when it does not lie
// wholly in memory of the area or is longer than max characters.
inline const char* SycStoredString(int area, SycOff off, size_t max) {
  if (off == 0 || off > UINT32_MAX - max - 1) return nullptr;
  for (size_t i = 0; i <= max; ++i) {
    if (!SycStaticValid(area, off + static_cast<SycOff>(i), 1)) return nullptr;
    if (SycStaticPtr<char>(area, off)[i] == '\0') return SycStaticPtr<char>(area, off);
  }
  return nullptr;
}

// The text of a fixed-size field (a file or dictionary name), which need not
// end with a NUL inside the field.
inline std::string SycFieldText(const char* field, size_t size) {
  size_t n = 0;
  while (n < size && field[n] != '\0') ++n;
  return std::string(field, n);
}

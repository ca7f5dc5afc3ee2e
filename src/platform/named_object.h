// Named shared-memory objects, the common ground of the named mutex and the
// named mapping: a name given by the caller (as a Windows object name would
// be) becomes the POSIX shared-memory name "/talivo.<name>".
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

// Longest name accepted (letters, digits and "._-" only).
inline constexpr size_t kPlatMaxObjectName = 200;

// The shared-memory name for `name`, or false when the name is empty, too
// long or holds other characters.
bool PlatObjectName(std::string_view name, std::string* out);

// Opens the named object, creating it when absent, and makes sure it has at
// least `size` bytes (new bytes read as zeros). *created tells whether this
// call created it. Returns the descriptor, or -1 with errno set (EINVAL for a
// bad name).
int PlatObjectOpen(std::string_view name, size_t size, mode_t mode, bool* created);

// Removes the name (objects already open stay usable). Returns 0 or errno.
int PlatObjectUnlink(std::string_view name);

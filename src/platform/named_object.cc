#include "platform/named_object.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool PlatObjectName(std::string_view name, std::string* out) {
  if (name.empty() || name.size() > kPlatMaxObjectName) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  *out = "/talivo.";
  *out += name;
  return true;
}

int PlatObjectOpen(std::string_view name, size_t size, mode_t mode, bool* created) {
  std::string shm;
  if (!PlatObjectName(name, &shm)) {
    errno = EINVAL;
    return -1;
  }
  *created = false;
  int fd = shm_open(shm.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd >= 0) {
    *created = true;
  } else if (errno == EEXIST) {
    fd = shm_open(shm.c_str(), O_RDWR | O_CLOEXEC, 0);
  }
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  // A process that opens the object just after its creator may find it still
  // empty: growing it to the same size from both sides is harmless, and
  // growing only ever adds zeros.
  if (static_cast<size_t>(st.st_size) < size && ftruncate(fd, static_cast<off_t>(size)) != 0) {
    int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

int PlatObjectUnlink(std::string_view name) {
  std::string shm;
  if (!PlatObjectName(name, &shm)) return EINVAL;
  return shm_unlink(shm.c_str()) == 0 ? 0 : errno;
}

/*
 * Reads and writes the engine's item stream on files or on standard input and output. SycByteNext
 * reads a 4-byte header, plus a 4-byte value for an item of zero length. A SYC_C_BOUT item sets
 * the byte order and is consumed rather than returned. Payloads are left for SycByteRead or
 * SycByteSkip, except in big-endian order, where SycByteNext reads and converts them at once and
 * hands them back through *block. An output opens with a little-endian marker, then writes a
 * header with a value or a payload for each item. Failures are traced and recorded as an error
 * class in the task's status.
 */
#include "kernel/byte_stream.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "kernel/task.h"
#include "kernel/trace.h"

namespace {

// owned is set when the file was opened here, so it is closed on close (stdin is not). pipe means
// no seeking, so skips read the bytes instead. big_endian is set by the last SYC_C_BOUT item.
struct ByteIn {
  FILE* file = nullptr;
  bool owned = false;
  bool pipe = false;
  bool big_endian = false;
};

struct ByteOut {
  int fd = -1;
  bool owned = false;
};

// Replaces the bits above the low four with cls, keeping those four bits. It does so only while
// the status is below SYC_STATUS_FAILED.
void SetClass(SycTask* task, int cls) {
  if (task->status < SYC_STATUS_FAILED) task->status = (task->status & 0xF) | cls;
}

// Reads exactly n bytes. Returns n, or the count read when the stream ended
// or failed first (ferror tells which).
size_t ReadFull(FILE* f, void* dest, size_t n) { return std::fread(dest, 1, n, f); }

// For example, the bytes 0x34 0x12 give 0x1234.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Writes all n bytes, retrying short writes and interrupted calls. A write
// to a pipe whose reader is gone must fail with EPIPE rather than end the
// process: SIGPIPE is held for the call and a pending one discarded.
// Returns n, 0 when the stream accepted nothing, or -1 (errno set).
ssize_t WriteAll(int fd, const void* data, size_t n) {
  sigset_t pipe_set, old_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  // SIGPIPE is blocked for this thread only while the writes run.
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  const auto* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  ssize_t result = static_cast<ssize_t>(n);
  while (done < n) {
    ssize_t w = ::write(fd, p + done, n - done);
    // An interrupted call wrote nothing, so the same span is retried.
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      result = -1;
      break;
    }
    // A write that accepts zero bytes ends the loop with 0 instead of spinning.
    if (w == 0) {
      result = 0;
      break;
    }
    done += static_cast<size_t>(w);
  }
  // A SIGPIPE can be pending only after EPIPE. It is taken off with a zero timeout so that it is
  // not delivered once the mask is restored, and errno is kept across the call.
  if (result < 0 && errno == EPIPE) {
    int saved = errno;
    const timespec zero{0, 0};
    sigtimedwait(&pipe_set, nullptr, &zero);
    errno = saved;
  }
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  return result;
}

}  // namespace

void* SycByteOpenIn(SycTask* task, const char* name, bool pipe) {
  auto* in = new (std::nothrow) ByteIn;
  if (!in) {
    SYC_REPORT(SYC_TRACE_PERTE, task, "-> impossible to get memory for input  %s.\n",
               name ? name : "");
    return nullptr;
  }
  in->pipe = pipe;
  // A null or empty name reads standard input.
  if (name && name[0]) {
    in->file = std::fopen(name, "rb");
    if (!in->file) {
      SYC_REPORT(SYC_TRACE_PERTE, task, "-> impossible to open  %s.\n", name);
      delete in;
      return nullptr;
    }
    in->owned = true;
  } else {
    in->file = stdin;
  }
  return in;
}

void SycByteCloseIn(void* state) {
  auto* in = static_cast<ByteIn*>(state);
  if (!in) return;
  if (in->owned) std::fclose(in->file);
  delete in;
}

SycItem SycByteNext(SycTask* task, void* state, uint8_t** block) {
  auto* in = static_cast<ByteIn*>(state);
  *block = nullptr;
  // Loops only to consume byte-order items.
  for (;;) {
    uint8_t head[4];
    size_t got = ReadFull(in->file, head, 4);
    if (got < 4) {
      if (std::ferror(in->file)) {
        SYC_REPORT(SYC_TRACE_PERTE, task, "-> erreur sur stream d'entree.\n");
        SetClass(task, SYC_ERR_INPUT);
        return SycItem{};
      }
      // No byte at all is a clean end, given as an immediate SYC_FIN item. A header cut short is
      // an error.
      if (got == 0) return SycImmediate(SYC_FIN, SYC_FIN_STREAM);
      SYC_REPORT(SYC_TRACE_PERTE, task, "-> fin d'entree en cours de lecture d'item.\n");
      SetClass(task, SYC_ERR_INPUT);
      return SycItem{};
    }
    SycItem it;
    it.code = Le16(head);
    // The length is signed, so a header word of 0x8000 or more reads as negative and is rejected.
    it.length = static_cast<int16_t>(Le16(head + 2));
    if (in->big_endian) SycSwapHeader(&it.code, &it.length);
    if (it.length < 0) {
      SYC_REPORT(SYC_TRACE_PERTE, task, "-> item monstrueux sur stream d'entree.\n");
      SetClass(task, SYC_ERR_INPUT);
      return SycItem{};
    }
    // A zero length means the item carries a 4-byte value instead of a payload.
    if (it.length == 0) {
      uint8_t v[4];
      if (ReadFull(in->file, v, 4) < 4) {
        if (std::ferror(in->file))
          SYC_REPORT(SYC_TRACE_PERTE, task, "-> erreur sur stream d'entree.\n");
        else
          SYC_REPORT(SYC_TRACE_PERTE, task, "-> fin d'entree en cours de lecture d'item.\n");
        SetClass(task, SYC_ERR_INPUT);
        return SycItem{};
      }
      std::memcpy(&it.value, v, 4);
      if (in->big_endian) SycSwapBody(&it);
      if (it.code == SYC_C_BOUT) {
        // A value of 0 selects big-endian and any other value little-endian. The item itself is
        // consumed.
        in->big_endian = it.value == 0;
        continue;
      }
      return it;
    }
    // In little-endian order the payload stays in the stream for the caller to read or skip.
    if (in->big_endian) {
      // The payload is converted with the header, so it is read now.
      auto* p = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(it.length)));
      if (!p) {
        SYC_REPORT(SYC_TRACE_PERTE, task, "-> erreur de malloc dans SycKeep().\n");
        SetClass(task, SYC_ERR_MEMORY);
        return SycItem{};
      }
      if (ReadFull(in->file, p, static_cast<size_t>(it.length)) <
          static_cast<size_t>(it.length)) {
        if (std::ferror(in->file))
          SYC_REPORT(SYC_TRACE_PERTE, task, "-> erreur sur stream d'entree.\n");
        else
          SYC_REPORT(SYC_TRACE_PERTE, task, "-> fin d'entree en cours de lecture d'item.\n");
        SetClass(task, SYC_ERR_INPUT);
        std::free(p);
        return SycItem{};
      }
      // SycSwapBody works through it.data, which is set only for the swap. p then passes to the
      // caller through *block, and nothing here frees it.
      it.data = p;
      SycSwapBody(&it);
      it.data = nullptr;
      *block = p;
    }
    return it;
  }
}

int SycByteRead(SycTask* task, void* state, void* dest, int n) {
  auto* in = static_cast<ByteIn*>(state);
  // A count of zero or less reads nothing and succeeds.
  if (n <= 0) return 0;
  if (ReadFull(in->file, dest, static_cast<size_t>(n)) == static_cast<size_t>(n)) return n;
  if (std::ferror(in->file))
    SYC_REPORT(SYC_TRACE_PERTE, task, "-> erreur sur stream d'entree.\n");
  else
    SYC_REPORT(SYC_TRACE_PERTE, task, "-> fin d'entree inattendue.\n");
  SetClass(task, SYC_ERR_PAYLOAD);
  return -1;
}

int SycByteSkip(SycTask* task, void* state, int n) {
  auto* in = static_cast<ByteIn*>(state);
  if (n <= 0) return 0;
  // A file is skipped by seeking. A pipe cannot seek, so its bytes are read and discarded 512 at a
  // time.
  if (!in->pipe) {
    if (std::fseek(in->file, n, SEEK_CUR) == 0) return 0;
    SYC_REPORT(SYC_TRACE_PERTE, task, "-> erreur interne, seek impossible.\n");
    SetClass(task, SYC_ERR_PAYLOAD);
    return -1;
  }
  uint8_t scratch[512];
  while (n > 0) {
    size_t piece = n < 512 ? static_cast<size_t>(n) : 512;
    if (ReadFull(in->file, scratch, piece) < piece) {
      SYC_REPORT(SYC_TRACE_PERTE, task, "-> fin d'entree inattendue.\n");
      SetClass(task, SYC_ERR_PAYLOAD);
      return -1;
    }
    n -= static_cast<int>(piece);
  }
  return 0;
}

int SycByteSeekEnd(SycTask* task, void* state) {
  auto* in = static_cast<ByteIn*>(state);
  // Moving to the end drops whatever is still unread.
  if (std::fseek(in->file, 0, SEEK_END) == 0) return 0;
  SYC_REPORT(SYC_TRACE_PERTE, task, "-> erreur interne, seek de purge impossible.\n");
  SetClass(task, SYC_ERR_INPUT);
  return -1;
}

void* SycByteOpenOut(SycTask* task, const char* name, bool pipe) {
  auto* out = new (std::nothrow) ByteOut;
  if (!out) {
    SYC_REPORT(SYC_TRACE_PERTE, task, "-> impossible d'ouvrir la sortie %s.\n", name ? name : "");
    return nullptr;
  }
  if (name && name[0]) {
    // With pipe set the file is opened without O_TRUNC. O_CLOEXEC keeps the descriptor out of
    // programs this process executes.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (pipe ? 0 : O_TRUNC);
    out->fd = ::open(name, flags, 0666);
    if (out->fd < 0) {
      SYC_REPORT(SYC_TRACE_PERTE, task, "-> impossible d'ouvrir la sortie %s.\n", name);
      delete out;
      return nullptr;
    }
    out->owned = true;
  } else {
    out->fd = STDOUT_FILENO;
  }
  // SYC_C_BOUT 1: what follows is little-endian.
  static const uint8_t kBout[8] = {0x01, 0x01, 0, 0, 1, 0, 0, 0};
  // The marker is a SYC_C_BOUT item of value 1, which SycByteNext reads as little-endian and
  // consumes.
  ssize_t w = WriteAll(out->fd, kBout, sizeof kBout);
  if (w <= 0) {
    if (w == 0)
      SYC_REPORT(SYC_TRACE_PERTE, task,
                 "-> cloture inattendue du stream de sortie a son ouverture\n");
    else
      SYC_REPORT(SYC_TRACE_PERTE, task, "-> erreur sur stream de sortie a son ouverture.\n");
    SetClass(task, SYC_ERR_OUTPUT);
    // Closes the descriptor opened here and frees the state.
    SycByteCloseOut(out);
    return nullptr;
  }
  return out;
}

void SycByteCloseOut(void* state) {
  auto* out = static_cast<ByteOut*>(state);
  if (!out) return;
  if (out->owned) ::close(out->fd);
  delete out;
}

int SycByteWrite(SycTask* task, void* state, const SycItem& item) {
  auto* out = static_cast<ByteOut*>(state);
  const int size = SycPayloadSize(item);
  uint8_t head[8];
  // Code and signed length are copied in the machine's byte order. The value follows only for an
  // item without a payload.
  std::memcpy(head, &item.code, 2);
  int16_t len = static_cast<int16_t>(size);
  std::memcpy(head + 2, &len, 2);
  std::memcpy(head + 4, &item.value, 4);
  // For example, an item with a 20-byte payload writes 4 + 20 bytes and returns 24, while an item
  // without a payload writes and returns 8.
  const size_t head_size = size == 0 ? 8 : 4;
  ssize_t w = WriteAll(out->fd, head, head_size);
  if (w > 0 && size > 0) w = WriteAll(out->fd, item.data, static_cast<size_t>(size));
  if (w <= 0) {
    // A stream that accepted nothing is reported as EPIPE.
    int e = w == 0 ? EPIPE : errno;
    SycTraceWhere(task, __FILE__, __LINE__);
    SycTrace(SYC_TRACE_PERTE, "%s\n", std::strerror(e));
    SYC_REPORT(SYC_TRACE_PERTE, task, "-> erreur %d sur stream de sortie.\n", e);
    SetClass(task, SYC_ERR_OUTPUT);
    return -1;
  }
  return static_cast<int>(head_size) + size;
}

// Test support: what a stream receives, kept in memory (MemoryStream), and
// the trace sent to such a stream for the life of the object (TraceCapture),
// so that a test can read back exactly what was reported.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel/trace.h"

class MemoryStream {
 public:
  MemoryStream() : stream_(open_memstream(&buf_, &size_)) {}
  ~MemoryStream() {
    std::fclose(stream_);
    std::free(buf_);
  }
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  FILE* stream() const { return stream_; }
  // Everything written so far.
  std::string Text() {
    std::fflush(stream_);
    return std::string(buf_, size_);
  }
  // What was written since the last Take().
  std::string Take() {
    std::string t = Text().substr(taken_);
    taken_ += t.size();
    return t;
  }

 private:
  FILE* stream_ = nullptr;
  char* buf_ = nullptr;
  size_t size_ = 0;
  size_t taken_ = 0;
};

class TraceCapture : public MemoryStream {
 public:
  TraceCapture() { SycTraceToStream(stream()); }
  ~TraceCapture() { SycTraceClose(); }
};

// Test support: sends the trace to a memory buffer for the life of the
// object, so that a test can read back exactly what was reported.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel/trace.h"

class TraceCapture {
 public:
  TraceCapture() {
    stream_ = open_memstream(&buf_, &size_);
    SycTraceToStream(stream_);
  }
  ~TraceCapture() {
    SycTraceClose();
    std::fclose(stream_);
    std::free(buf_);
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // Everything reported so far.
  std::string Text() {
    std::fflush(stream_);
    return std::string(buf_, size_);
  }
  // What was reported since the last Take().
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

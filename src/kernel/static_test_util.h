// Test helpers for static data: a captured trace, a scratch directory, and a
// small loader that compiles a text file into static data.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "kernel/static_data.h"
#include "kernel/trace_capture_test_util.h"

// Captures the trace and starts every test with static data reset.
class StaticFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SycStaticDataReset();
    SycTraceSetName("talivo");
    char tmpl[] = "/tmp/talivo_static_XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    SycStaticDataReset();
    std::filesystem::remove_all(dir_);
  }
  std::string Trace() { return trace_.Text(); }
  size_t Count(const std::string& text) {
    std::string t = Trace();
    size_t n = 0;
    for (size_t at = t.find(text); at != std::string::npos; at = t.find(text, at + 1)) ++n;
    return n;
  }
  std::string Write(const std::string& rel, const std::string& text) {
    std::filesystem::path p = std::filesystem::path(dir_) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
    return p.string();
  }

  std::string dir_;

 private:
  TraceCapture trace_;
};

// Loader: copies the file's contents, NUL-terminated, into the area given as
// argument; counts its calls.
struct TextLoader {
  int area = SYC_AREA_EXEC;
  int calls = 0;
  bool fail = false;
};
inline int LoadText(void* arg, SycStadFile* rec, void*) {
  auto* l = static_cast<TextLoader*>(arg);
  ++l->calls;
  if (l->fail) return 0;
  FILE* f = std::fopen(rec->name, "rb");
  if (!f) return 0;
  std::string text;
  char chunk[512];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
  std::fclose(f);
  SycOff off = SycStaticDataMalloc(l->area, text.size() + 1);
  if (!off) return 0;
  std::memcpy(SycStaticPtr<char>(l->area, off), text.c_str(), text.size() + 1);
  rec->data = off;
  return 1;
}

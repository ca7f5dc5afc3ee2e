// Test support: a scratch directory for description files, static data
// started anew, and the trace captured for checking messages.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "appl/resource.h"
#include "appl/voice.h"
#include "kernel/static_data.h"
#include "kernel/trace_capture_test_util.h"
#include "kernel/voice_names.h"

class ApplTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/talivo_appl_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    SycTraceSetLevel(0);
    SycStaticDataReset();
    ASSERT_TRUE(SycStaticDataStart(nullptr, nullptr, 0, 0));
    SycSetImageDirectory(nullptr);
    SycResourcesForget();
    SycVoicesForget();
    SycVoiceNamesSet({});
  }
  void TearDown() override {
    SycResourcesForget();
    SycVoicesForget();
    SycStaticDataReset();
    std::filesystem::remove_all(dir_);
  }
  // Writes a file in the scratch directory; returns its path.
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Moves the first `size` bytes of the block a loaded record holds to 2
  // bytes past an aligned block, as a damaged image could place them.
  void Misalign(SycStadFile* rec, size_t size) {
    const int area = SycStadArea(rec);
    const SycOff off = SycStaticDataMalloc(area, size + 4);
    ASSERT_NE(off, 0u);
    std::memcpy(SycStaticPtr<uint8_t>(area, off) + 2, SycStaticPtr<uint8_t>(area, rec->data), size);
    rec->data = off + 2;
  }
  // Everything traced so far.
  std::string Trace() { return trace_.Text(); }
  std::string dir_;
  TraceCapture trace_;
};

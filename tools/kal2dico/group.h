// Reader of a Festival/Edinburgh Speech Tools diphone group file (the
// LPC-coded kal database): its index, each diphone's track of pitch-mark
// frames with LPC coefficients, and its mu-law residual.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kal {

constexpr int kLpcOrder = 16;

struct LpcFrame {
  float time = 0;                 // seconds from the diphone's first sample
  float power = 0;
  float coef[kLpcOrder] = {};     // a1..a16
};

struct GroupDiphone {
  std::string name;               // "LEFT-RIGHT"
  std::string left, right;
  int mid_frame = 0;              // frame at the phone boundary
  int sample_rate = 0;
  std::vector<LpcFrame> frames;
  std::vector<uint8_t> residual;  // one mu-law byte per sample
};

struct GroupFile {
  std::vector<GroupDiphone> diphones;
};

// Parses a whole group file held in memory. On failure returns false and
// puts a one-line reason, naming the entry and what was wrong, in *error.
bool ParseGroup(std::string_view bytes, GroupFile* out, std::string* error);

// Reads and parses the file at path.
bool ReadGroupFile(const std::string& path, GroupFile* out, std::string* error);

}  // namespace kal

// Hanning half windows of the synthesizer. Lengths 20 to 399 are read from
// one block of the execution area, built once ("Fenetres_de_Hanning") and
// shared by every voice and task: 17 windows are stored, the lengths in
// between are read from the next longer stored window. Other lengths are
// computed on demand.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/static_data.h"

constexpr int TDS_WINDOW_MIN = 20;
constexpr int TDS_WINDOW_MAX = 400;
constexpr int TDS_WINDOW_STORED = 17;
constexpr int TDS_WINDOW_VALUES = 2449;
constexpr uint32_t TDS_WINDOW_BYTES = 8 + 4 * (TDS_WINDOW_MAX - TDS_WINDOW_MIN + 1) + 4 * TDS_WINDOW_VALUES;
constexpr const char* TDS_WINDOW_KEY = "Fenetres_de_Hanning";

// The stored lengths: 20, 24, 29, ..., 392, 400.
extern const int kTdsStoredLengths[TDS_WINDOW_STORED];

// Static-data loader of the block (rec is the key "Fenetres_de_Hanning").
int TdsLoadWindows(void* arg, SycStadFile* rec, void* user);

// Locates and builds the block, with the load messages; null after a report.
const uint8_t* TdsWindowsLocate();
// The block of a loaded record, checked (size, offsets); null when invalid.
const uint8_t* TdsWindowsOf(const SycStadFile* rec);

// The falling half windows a task reads: from the shared block for lengths
// 20..399, computed once per length otherwise.
struct TdsWindows {
  const uint8_t* block = nullptr;
  std::vector<std::vector<float>> computed;  // by length
  // The n values w(0) .. w(n - 1); null for n <= 0.
  const float* Get(int n);
};

// The window w(0..n-1) computed directly: w(0) = 1, w(j) = (1 + cos(pi j /
// (n - 1))) / 2.
std::vector<float> TdsComputeWindow(int n);

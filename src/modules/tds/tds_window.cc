/*
 * Builds, checks and reads one shared block of Hanning falling half windows in the execution
 * static area. The block holds a header (byte size, then 2), one 32-bit byte offset for each
 * length from 20 to 400, and then the float values of the 17 stored windows. SycLoadStad runs
 * TdsLoadWindows to allocate the block and Fill to write it. TdsWindowsLocate finds the keyed
 * record, loads it and validates it through TdsWindowsOf. TdsWindows::Get reads a length's offset
 * from that block, or computes the window and caches it per length.
 */
#include "modules/tds/tds_window.h"

#include <cmath>
#include <cstring>

#include "kernel/trace.h"

// These lengths sum to 2449, TDS_WINDOW_VALUES, so the last window ends exactly at
// TDS_WINDOW_BYTES.
const int kTdsStoredLengths[TDS_WINDOW_STORED] = {20,  24,  29,  35,  43,  52,  63,  77,  94,
                                                  115, 141, 173, 212, 260, 319, 392, 400};

namespace {

constexpr int kOffsets = TDS_WINDOW_MAX - TDS_WINDOW_MIN + 1;  // 381
// The values start after the 8-byte header and 381 offsets, at byte 1532.
constexpr uint32_t kValuesAt = 8 + 4 * kOffsets;

// Gives 1 at j = 0 and 0 at j = m, falling by half a cosine period over m steps.
float CosValue(int j, int m) {
  return static_cast<float>((1.0 + std::cos(M_PI * j / m)) / 2.0);
}

void Store32(uint8_t* p, uint32_t off, uint32_t v) { std::memcpy(p + off, &v, 4); }

// Fills the block: header, offsets, then the stored windows.
void Fill(uint8_t* b) {
  Store32(b, 0, TDS_WINDOW_BYTES);
  Store32(b, 4, 2);
  uint32_t at = kValuesAt;
  int prev = TDS_WINDOW_MIN;
  for (int s = 0; s < TDS_WINDOW_STORED; ++s) {
    const int u = kTdsStoredLengths[s];
    // A stored window of length u holds `ones` leading 1s, then the m falling values of the
    // previous stored length, then zeros. For u = 24, m = 20: ones = 2, j = 2..21 falls, and j =
    // 22 and 23 are 0.
    const int m = s == 0 ? TDS_WINDOW_MIN : prev;
    const int ones = (u - m) / 2;
    for (int j = 0; j < u; ++j) {
      float w = j < ones ? 1.0f : j < ones + m ? CosValue(j - ones, m) : 0.0f;
      std::memcpy(b + at + 4 * j, &w, 4);
    }
    Store32(b, 8 + 4 * (u - TDS_WINDOW_MIN), at);
    if (s > 0) {
      // Lengths n = m + k between m and u are read inside the window of u.
      const int c = u - m - 1;
      for (int k = 1; k <= c; ++k) {
        // For u = 24, m = 20: c = 3, which is odd, so lengths 21, 22 and 23 start at indices 1, 1
        // and 0.
        const int n_ones = (k + 1) / 2 - (c % 2 == 0 ? 1 : 0);
        const int start = (u - m) / 2 - n_ones;
        Store32(b, 8 + 4 * (m + k - TDS_WINDOW_MIN), at + 4 * static_cast<uint32_t>(start));
      }
    }
    at += 4 * static_cast<uint32_t>(u);
    prev = u;
  }
}

}  // namespace

int TdsLoadWindows(void*, SycStadFile* rec, void*) {
  const SycOff off = SycStaticDataMalloc(SYC_AREA_EXEC, TDS_WINDOW_BYTES);
  // If the allocation fails, rec->data is left untouched and the loader reports failure.
  if (!off) {
    SycTrace(SYC_TRACE_PERTE, "allocation de memoire pour la table des fenetres de Hanning impossible.\n");
    return 0;
  }
  Fill(SycStaticBase(SYC_AREA_EXEC) + off);
  rec->data = off;
  return 1;
}

const uint8_t* TdsWindowsOf(const SycStadFile* rec) {
  if (!rec || rec->state != SYC_STAD_LOADED || !SycStaticValid(SYC_AREA_EXEC, rec->data, TDS_WINDOW_BYTES))
    return nullptr;
  const uint8_t* b = SycStaticBase(SYC_AREA_EXEC) + rec->data;
  // The windows are read in place as floats: the table and each window
  // must lie on a float's alignment.
  if (reinterpret_cast<uintptr_t>(b) % alignof(float) != 0) return nullptr;
  uint32_t size, two;
  std::memcpy(&size, b, 4);
  std::memcpy(&two, b + 4, 4);
  if (size != TDS_WINDOW_BYTES || two != 2) return nullptr;
  // Only lengths 20 to 399, the ones Get reads from the block, are checked: each offset must fall
  // in the values area and must leave room for n floats.
  for (int n = TDS_WINDOW_MIN; n < TDS_WINDOW_MAX; ++n) {
    uint32_t at;
    std::memcpy(&at, b + 8 + 4 * (n - TDS_WINDOW_MIN), 4);
    if (at < kValuesAt || at % alignof(float) != 0 || at + 4u * static_cast<uint32_t>(n) > TDS_WINDOW_BYTES)
      return nullptr;
  }
  return b;
}

const uint8_t* TdsWindowsLocate() {
  SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, TDS_WINDOW_KEY, {});
  if (!rec) {
    SycTrace(SYC_TRACE_PERTE, "Impossible de trouver les fenetres de Hanning.\n");
    return nullptr;
  }
  // The load messages are traced only when this call is the one that builds the block.
  const bool built = rec->state == SYC_STAD_LOADED;
  const uint8_t* b = nullptr;
  if (!SycLoadStad(TdsLoadWindows, nullptr, rec, nullptr) || !(b = TdsWindowsOf(rec))) {
    SycTrace(SYC_TRACE_PERTE, "Impossible de calculer les fenetres de Hanning.\n");
    return nullptr;
  }
  if (!built) {
    SycTrace(SYC_TRACE_PLAIN, "\tfenetrage\t\t%s\n", "Hanning");
    SycTrace(SYC_TRACE_PLAIN, "\t         \t\t%d fenetres pre-calculees\n", TDS_WINDOW_STORED);
    SycTrace(SYC_TRACE_PLAIN, "\t         \t\t%d octets\n", static_cast<int>(TDS_WINDOW_BYTES));
  }
  return b;
}

std::vector<float> TdsComputeWindow(int n) {
  // The last value is 0, since cos(pi) = -1. For example, n = 3 gives 1, 0.5, 0; n = 1 gives just
  // 1, and the loop never divides by zero.
  std::vector<float> w(static_cast<size_t>(n > 0 ? n : 0));
  if (n <= 0) return w;
  w[0] = 1.0f;
  for (int j = 1; j < n; ++j) w[static_cast<size_t>(j)] = CosValue(j, n - 1);
  return w;
}

const float* TdsWindows::Get(int n) {
  if (n <= 0) return nullptr;
  // Lengths 1 to 19, 400 and above, and any length read without a block are computed once and kept
  // in computed, indexed by length.
  if (block && n >= TDS_WINDOW_MIN && n < TDS_WINDOW_MAX) {
    uint32_t at;
    std::memcpy(&at, block + 8 + 4 * (n - TDS_WINDOW_MIN), 4);
    return reinterpret_cast<const float*>(block + at);
  }
  if (computed.size() <= static_cast<size_t>(n)) computed.resize(static_cast<size_t>(n) + 1);
  std::vector<float>& w = computed[static_cast<size_t>(n)];
  if (w.empty()) w = TdsComputeWindow(n);
  return w.data();
}

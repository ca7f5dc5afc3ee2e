// The PSOLA synthesis of one task: signal references and diphones in,
// SYC_C_SIG, SYC_SIG and SYC_PHO_SYNC out. Kept apart from the kernel: what
// it writes goes through a sink, and the signals of dictionary parts are
// resolved through the voice's record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "appl/dico_phones.h"
#include "kernel/item.h"
#include "kernel/task.h"
#include "modules/tds/tds_window.h"

constexpr int TDS_BLOCK = 4000;        // samples of one SYC_SIG item
constexpr int TDS_MAX_PERIOD = 800;    // longest synthesis period of a plan
constexpr int TDS_ERROR = 1776;        // end value of the module's errors
constexpr int TDS_MAX_PARTS = 5;

// Where the payload items go: code, bytes, length; negative on failure.
struct TdsSink {
  void* ctx = nullptr;
  int (*put)(void* ctx, uint16_t code, const void* data, int length) = nullptr;
};

// The signal sources of the current voice.
struct TdsVoiceData {
  int rate = 0;
  int coding = SYC_CODING_LINEAR;
  const DicoPhones* phones = nullptr;
  const uint8_t* part[TDS_MAX_PARTS] = {};   // .ana bytes held by this module
  uint32_t part_size[TDS_MAX_PARTS] = {};
  const uint8_t* any[TDS_MAX_PARTS] = {};    // .ana blocks loaded by anyone
  uint32_t any_size[TDS_MAX_PARTS] = {};
  void* trame = nullptr;                     // decompression state (trame coding)
};

struct TdsPlan {
  int index = -1;
  int v = 0;       // periods
  int P = 0;       // first period length
  float s = 0.0f;  // step
  int Length(int k) const { return P + static_cast<int>(static_cast<float>(k) * s); }
};

struct TdsDiphone {
  int n = 0;                     // marks
  std::vector<int32_t> m;
  std::vector<float> t, p;       // per interval
  int boundary = 0;
  char phone[2] = {'#', ' '};
  int cont = 0;
  std::vector<int16_t> sig;      // samples 0 .. last mark (and beyond when available)
  int A(int i) const { return m[static_cast<size_t>(i) + 1] - m[static_cast<size_t>(i)]; }
  int Mark(int i) const { return m[static_cast<size_t>(i)]; }
  int Last() const { return n - 1; }
  // The length of the interval that starts at mark k (at the last mark:
  // the one that ends there).
  int After(int k) const { return k < n - 1 ? A(k) : A(n - 2); }
  int Before(int k) const { return k > 0 ? A(k - 1) : After(0); }
  float S(int i) const {
    return i >= 0 && i < static_cast<int>(sig.size()) ? static_cast<float>(sig[static_cast<size_t>(i)]) : 0.0f;
  }
};

struct TdsState {
  SycTask* task = nullptr;  // for reports only
  TdsSink sink;
  TdsWindows win;
  TdsVoiceData voice;
  bool active = false;

  // Current signal reference.
  bool has_ref = false;
  int ref_kind = 0, ref_coding = 0, ref_rate = 0;
  std::vector<uint8_t> ref_inline;
  FILE* ref_file = nullptr;

  // Diphones.
  bool has_prev = false;
  TdsDiphone prev, cur;

  // Output block.
  int16_t block[TDS_BLOCK] = {};
  int wp = 0, last_start = 0, prev_start = 0;
  bool tb_valid = false;
  int tb_wp = 0, tb_last = 0, tb_prev = 0;
  int tb_index = -1;        // interval written after the take-back point
  TdsPlan tb_plan;
  int tb_left = 0;          // its left mark
  int written_since_tb = 0;

  float remainder = 0.0f;
  bool fade_in = false;     // the next period written opens a stretch
  bool stretch_open = false;

  // Pending interval (in prev).
  bool pending = false;
  TdsPlan pend_plan;
  int pend_left = 0;        // left mark index in prev
  bool pend_ends_last = true;

  // Synchronisation.
  int32_t sync_count = 0;
  int64_t sync_total = 0;
  char code[2] = {'#', ' '};
  bool owed = false;
  bool sync_written = false;

  bool failed = false;      // a block could not be written
};

void TdsReset(TdsState& st);  // clears everything but the voice and sink
// Drops the speech in progress and keeps the signal reference, which the
// regulator sends only when the voice changes.
void TdsClearSpeech(TdsState& st);
void TdsClearOutput(TdsState& st);

// Items; each returns 0, or TDS_ERROR after a report (the caller ends the
// stream with it).
int TdsRef(TdsState& st, const uint8_t* payload, int length);
int TdsFac(TdsState& st, const SycItem& it);
// Finishes the output (SYC_VOX, SYC_FLUSH, SYC_NIP, SYC_FIN); 0 or -1.
int TdsFinish(TdsState& st);
// Before any other item is passed on: writes the samples before the last two
// periods.
void TdsBeforeOther(TdsState& st);
void TdsSilence(TdsState& st, int32_t ms);
// Writes SYC_C_SIG for the rate.
int TdsPutDesc(TdsState& st, int rate);

// Periods and blocks (tds_period.cc).
struct TdsSrc {
  const int16_t* d = nullptr;
  int n = 0;
  float Get(int i) const { return i >= 0 && i < n ? static_cast<float>(d[i]) : 0.0f; }
};
inline TdsSrc SrcOf(const TdsDiphone& d) { return {d.sig.data(), static_cast<int>(d.sig.size())}; }
// Writes a period of length c: the falling part is L samples of fs from
// fstart (falling window of L), the rising part R samples of rs from rstart
// (rising window of R). False when the block could not be written.
bool TdsWritePeriod(TdsState& st, int c, TdsSrc fs, int fstart, int L, TdsSrc rs, int rstart, int R);
bool TdsPutBlock(TdsState& st, int count);
void TdsPutSync(TdsState& st, const char code[2]);
// Synthesizes st.cur; true when it received at least one period.
bool TdsSynthesize(TdsState& st);
// A sample value to 16 bits: toward zero, limited to the 16-bit range, NaN
// as 0. Clamping before the conversion gives the same result as truncating
// first, and lets loops of it be vectorised.
inline int16_t TdsClip(float v) {
  v = v == v ? v : 0.0f;
  v = v > 32767.0f ? 32767.0f : v;
  v = v < -32768.0f ? -32768.0f : v;
  return static_cast<int16_t>(static_cast<int32_t>(v));
}

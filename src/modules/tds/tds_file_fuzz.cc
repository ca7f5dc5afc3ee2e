// Arbitrary signal files named by a reference item, and diphones read from
// them. Input: the coding (one of the four accepted), the mark count (2 to
// 24), the diphone's offset in the file (16 bits), one step per mark, then
// the file. A diphone of linear, A-law or mu-law samples is synthesized
// exactly when its samples lie in the file; otherwise, and for a file that
// is gone, the item fails with a report.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/static_data.h"
#include "kernel/trace.h"
#include "modules/tds/tds_synth.h"

namespace {

int Discard(void*, uint16_t, const void*, int length) { return length; }

const uint8_t* Windows() {
  static const uint8_t* block = [] {
    SycStaticDataReset();
    SycStaticDataStart(nullptr, nullptr, 0, 0);
    return TdsWindowsLocate();
  }();
  return block;
}

// A scratch directory of the process, removed at exit (plain arrays: they
// outlive the exit handlers).
char g_dir[32] = "/tmp/talivo_tds_fuzz_XXXXXX";
char g_file[48];

const char* SignalFile() {
  if (!g_file[0]) {
    if (!mkdtemp(g_dir)) std::abort();
    std::snprintf(g_file, sizeof g_file, "%s/signal.ana", g_dir);
    std::atexit([] {
      std::remove(g_file);
      rmdir(g_dir);
    });
  }
  return g_file;
}

std::vector<uint8_t> Ref(int16_t coding, const std::string& path) {
  std::vector<uint8_t> ref(8 + path.size() + 1, 0);
  SycSet16(ref.data(), 0, SYC_REF_FILE);
  SycSet16(ref.data(), 2, coding);
  SycSet32(ref.data(), 4, 16000);
  std::memcpy(ref.data() + 8, path.c_str(), path.size());
  return ref;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SycTraceToStream(nullptr);
  if (size < 4) return 0;
  static const int16_t codings[] = {SYC_CODING_MULAW, SYC_CODING_ALAW, SYC_CODING_LINEAR, SYC_CODING_TRAME};
  const int16_t coding = codings[data[0] % 4];
  const int n = 2 + data[1] % 23, m = n - 1;
  const uint32_t offset = data[2] | data[3] << 8;
  if (size < 4u + n) return 0;
  const uint8_t* steps = data + 4;
  const uint8_t* file = steps + n;
  const size_t file_size = size - 4 - n;
  const std::string path = SignalFile();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(file, 1, file_size, f);
  std::fclose(f);

  std::vector<uint8_t> b(static_cast<size_t>(SycUacFacLength(n)), 0);
  SycSet32(b.data(), 0, static_cast<int32_t>(offset));
  SycSet16(b.data(), 6, n);
  SycSet16(b.data(), 14, 1);
  int32_t pos = 0;
  for (int k = 0; k < n; ++k) {
    pos += steps[k];
    SycSet32(b.data(), 16 + 8 * static_cast<size_t>(m) + 4 * static_cast<size_t>(k), pos);
  }
  const float one = 1.0f;
  for (int k = 0; k < 2 * m; ++k) std::memcpy(&b[16 + 4 * static_cast<size_t>(k)], &one, 4);
  SycSet16(b.data(), 14 * static_cast<size_t>(n) + 8, n / 2);
  b[14 * static_cast<size_t>(n) + 10] = 'a';
  b[14 * static_cast<size_t>(n) + 11] = ' ';
  const SycItem fac = SycPayload(SYC_UAC_FAC, b.data(), static_cast<int>(b.size()));

  auto* st = new TdsState;
  st->sink = {nullptr, Discard};
  st->win.block = Windows();
  st->active = true;
  st->voice.rate = 16000;
  TdsReset(*st);
  SycTraceKeepFirstProblem();
  std::vector<uint8_t> ref = Ref(coding, path);
  if (TdsRef(*st, ref.data(), static_cast<int>(ref.size())) != 0) std::abort();
  const int got = TdsFac(*st, fac);
  if (coding != SYC_CODING_TRAME) {
    const uint64_t need = uint64_t(pos + 1) * (coding == SYC_CODING_LINEAR ? 2 : 1);
    if ((got == 0) != (offset + need <= file_size)) std::abort();
  }
  if (got != 0 && *SycTraceFirstProblem() == '\0') std::abort();
  TdsFinish(*st);
  // A file that is gone is a failed reference with its report.
  std::remove(path.c_str());
  SycTraceKeepFirstProblem();
  if (TdsRef(*st, ref.data(), static_cast<int>(ref.size())) == 0 || *SycTraceFirstProblem() == '\0') std::abort();
  TdsReset(*st);
  delete st;
  return 0;
}

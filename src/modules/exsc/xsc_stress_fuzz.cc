// Arbitrary stress tables through the module's loader, from a file on disk
// into static data: a table either loads into rows that every lookup can
// read (sorted, each stress pattern as long as its weights) or is refused
// with a report. The text after the first NUL is a syllabified transcription
// whose stress is placed with each tag of the table.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "appl/fuzz_support.h"
#include "kernel/trace.h"
#include "modules/exsc/xsc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SycTraceToStream(nullptr);
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t cut = in.find('\0');
  const std::string_view table = in.substr(0, cut);
  const std::string_view phones = cut == std::string_view::npos ? "h ae . p iy" : in.substr(cut + 1, 200);
  const std::string path =
      SycFuzzFile(reinterpret_cast<const uint8_t*>(table.data()), table.size(), "stress_table");
  SycTraceKeepFirstProblem();
  SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, path.c_str(), {});
  if (!rec) std::abort();
  xsc::StressTable t;
  if (!SycLoadStad(xsc::LoadStress, nullptr, rec, nullptr)) {
    if (*SycTraceFirstProblem() == '\0') std::abort();  // refused in silence
    if (xsc::StressOfStad(rec, &t)) std::abort();
    return 0;
  }
  if (!xsc::StressOfStad(rec, &t)) std::abort();  // what loads must read back
  for (uint32_t i = 0; i < t.n; ++i) {
    const xsc::StressRow& r = t.rows[i];
    const size_t w = strnlen(r.weights, sizeof r.weights);
    if (w == sizeof r.weights || strnlen(r.stress, sizeof r.stress) != w ||
        strnlen(r.tag, sizeof r.tag) == sizeof r.tag)
      std::abort();
    // Every row is found again by its own key, with its own pattern or
    // that of an equal key loaded before it.
    const char* found = t.Find(r.tag, r.weights);
    if (!found || std::strlen(found) != w) std::abort();
    const std::string placed = xsc::Stress(phones, r.tag, &t);
    if (placed.size() > 4 * phones.size() + 8) std::abort();
  }
  xsc::Stress(phones, "", &t);
  return 0;
}

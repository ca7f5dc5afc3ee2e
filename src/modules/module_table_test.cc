#include "modules/module_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kernel/item.h"
#include "modules/module_rig_test_util.h"

namespace {

// The module's short name: its name text up to the first blank or tab.
std::string ShortName(const SycModule& m) {
  const std::string name = m.name ? m.name : "";
  return name.substr(0, name.find_first_of(" \t"));
}

// A task whose init failed (or never ran) has no state. Its entries must
// not read through it: the go entry of a back-end module ends the stream
// with the module's error value, any other go entry reads nothing and
// returns the status word; no interrupt is handled, and a reset's voice is
// left as it was given.
TEST(ModuleTable, EveryEntryCopesWithATaskWithoutState) {
  const struct {
    const char* name;
    int end;  // the value the stream ends with, 0: nothing read or written
  } expected[] = {
      {"wininput", 0}, {"predoc", 0}, {"ini", 0},      {"abrev", 0},   {"except", 0},
      {"appr", 1728},  {"rgl", 1760}, {"tds", 1776},   {"waveout", 0}, {"enlp", 0},
      {"epro", 0},     {"etag", 0},   {"exsc", 0},     {"etkz", 48},
  };
  SycModule table[SYC_MODULE_COUNT];
  SycSystemModules(table);
  int checked = 0;
  for (const SycModule& m : table) {
    if (!m.go) continue;  // the "null" pseudo-module
    const std::string name = ShortName(m);
    int end = -1;
    for (const auto& e : expected)
      if (name == e.name) end = e.end;
    ASSERT_NE(end, -1) << "no expectation for " << name;
    ++checked;

    ModuleRig rig(m);
    rig.Put(SycImmediate(SYC_FLUSH, 0));
    rig.task()->steps = 0;
    rig.task()->mode = 1;
    EXPECT_EQ(m.go(rig.task()), end) << name;
    int fins = 0, others = 0;
    int32_t fin_value = 0;
    for (SycItem it = SycNext(rig.out()); it.code != SYC_NULL; it = SycNext(rig.out())) {
      if (it.code == SYC_FIN) {
        ++fins;
        fin_value = static_cast<int32_t>(it.value);
      } else {
        ++others;
      }
    }
    EXPECT_EQ(others, 0) << name;
    if (end == 0) {
      EXPECT_EQ(fins, 0) << name;
      EXPECT_EQ(SycNext(rig.task()).code, SYC_FLUSH) << name << ": the input was read";
    } else {
      EXPECT_EQ(fins, 1) << name;
      EXPECT_EQ(fin_value, end) << name;
    }

    for (int code : {SYC_INT_CLEAR, SYC_INT_RESET}) {
      int32_t voice = 3;
      EXPECT_EQ(m.interrupt(rig.task(), code, &voice), 0) << name << " " << code;
      EXPECT_EQ(voice, 3) << name << " " << code;
    }
  }
  EXPECT_EQ(checked, SYC_MODULE_COUNT - 1);
}

}  // namespace

/*
 * Fills the kernel's module table with fifteen entries in a fixed order: built modules through
 * their entry functions, and the unbuilt ones by name only through Named. Each call gives a fresh
 * copy, so the kernel may complete its entries.
 */
#include "modules/module_table.h"

#include "modules/abrev/abrev.h"
#include "modules/appr/appr.h"
#include "modules/epro/epro.h"
#include "modules/etkz/etkz.h"
#include "modules/except/except.h"
#include "modules/exsc/exsc.h"
#include "modules/ini/ini.h"
#include "modules/rgl/rgl.h"
#include "modules/predoc/predoc.h"
#include "modules/tds/tds.h"
#include "modules/waveout/waveout.h"
#include "modules/wininput/wininput.h"

namespace {

// A module not built yet has its name only; a channel description that
// names it is refused when the kernel starts.
constexpr SycModule Named(const char* name) {
  // Value-initialized, so every entry point stays null and only the name is set.
  SycModule m{};
  m.name = name;
  return m;
}

}  // namespace

void SycSystemModules(SycModule out[SYC_MODULE_COUNT]) {
  const SycModule table[SYC_MODULE_COUNT] = {
      WininputModuleEntry(),
      PredocModuleEntry(),
      IniModuleEntry(),
      AbrevModuleEntry(),
      ExceptModuleEntry(),
      ApprModuleEntry(),
      RglModuleEntry(),
      TdsModuleEntry(),
      WaveoutModuleEntry(),
      Named("enlp   2.0     21/04/98 (parser - english)"),
      EproModuleEntry(),
      Named("etag   2.0     21/04/98 (tagger - english)"),
      ExscModuleEntry(),
      EtkzModuleEntry(),
      Named("null"),
  };
  // A C array cannot be assigned whole, so the entries are copied one by one.
  for (int i = 0; i < SYC_MODULE_COUNT; ++i) out[i] = table[i];
}

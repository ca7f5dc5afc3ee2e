// Feeds arbitrary text to the settings parser and reads back what it kept.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  PlatSettings s = PlatSettingsParse(text, "fuzz");
  for (const PlatSettingsSection& sec : s.sections) {
    for (const PlatSettingsValue& v : sec.values) {
      const std::string* found = PlatSettingsFind(s, sec.name, v.name);
      if (found == nullptr) __builtin_trap();  // everything kept can be found again
      PlatSettingsDword(s, sec.name, v.name, 0);
    }
  }
  return 0;
}

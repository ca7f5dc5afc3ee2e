// Builds the engine's command line from arbitrary settings and start blocks:
// the voice section, the custom command line's words, the image line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings.h"
#include "server/engine_cmdline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte: the start flags; then a start block of up to 324 bytes
  // (its length in the second byte), then the settings.
  const uint32_t flags = data[0];
  const size_t block = size > 1 ? data[1] * 324u / 255u : 0;
  const size_t head = 2 + block;
  if (size < head) return 0;
  const std::string name = MirdalStartBlockSection(data + 2, block);
  if (name.size() > kMirdalSectionMax) __builtin_trap();
  const std::string_view text(reinterpret_cast<const char*>(data + head), size - head);
  const PlatSettings s = PlatSettingsParse(text, "fuzz");
  std::vector<std::string> sections = {MirdalVoiceSection(s, name), kMirdalNoSection};
  for (const PlatSettingsSection& sec : s.sections) sections.push_back(sec.name);
  for (const std::string& section : sections) {
    const std::vector<std::string> line = MirdalBuildCommandLine(s, section, flags);
    // At most 19 words of a custom line after the program's name, and the
    // three elements an image line appends.
    if (line.empty() || line.size() > kMirdalCmdLineMax + 3 || line[0] != "WSYC32") __builtin_trap();
    const std::vector<std::string> image = MirdalImageCommandLine(line);
    if (image.size() > line.size() + 1) __builtin_trap();
  }
  MirdalSplitWords(std::string(text));
  return 0;
}

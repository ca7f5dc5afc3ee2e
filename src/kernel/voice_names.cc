/*
 * Holds the voice names in one function-static vector, replaced as a whole by SycVoiceNamesSet and
 * searched linearly by name.
 */
#include "kernel/voice_names.h"

#include <cstring>

namespace {
std::vector<std::string>& Names() {
  static std::vector<std::string> names;
  return names;
}
}  // namespace

void SycVoiceNamesSet(std::vector<std::string> names) { Names() = std::move(names); }

int SycVoiceCount() { return static_cast<int>(Names().size()); }

int SycVoiceIndex(const char* name) {
  // Gives 0 even when no names have been loaded.
  if (name == nullptr || name[0] == '\0') return 0;
  const auto& names = Names();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

const char* SycVoiceName(int index) {
  const auto& names = Names();
  // With no names loaded, index 0 also gives "no_voice".
  if (index < 0) index = 0;
  if (index >= static_cast<int>(names.size())) return "no_voice";
  return names[index].c_str();
}

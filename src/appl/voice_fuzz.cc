// Any voice file gives either a table of 1 to 36 checked voices or the
// refusal.
#include <cstring>

#include "appl/fuzz_support.h"
#include "kernel/voice_names.h"

// Loads arbitrary bytes as a voice file and traps unless a failed load leaves no table, or a
// successful one yields 1 to MAX_SYC_VOX voices that pass the checks below.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = SycFuzzFile(data, size, "voix.dsc");
  SycVoiceNamesSet({});
  if (!SycLoadVoices(path.c_str())) {
    if (SycVoiceTable() != nullptr) __builtin_trap();
    return 0;
  }
  const SycVoice* table = SycVoiceTable();
  int n = SycVoiceCount();
  if (table == nullptr || n < 1 || n > MAX_SYC_VOX) __builtin_trap();
  for (int i = 0; i < n; ++i) {
    const SycVoice& v = table[i];
    // Duplicate names are allowed, but looking a name up must resolve to this index or an earlier
    // one.
    if (std::strlen(SycVoiceName(i)) > SYC_VOICE_NAME || SycVoiceIndex(SycVoiceName(i)) > i)
      __builtin_trap();
    if (v.energy < -100 || v.energy > 100 || v.pitch[0] < 0 || v.speed[1] < 0 ||
        v.prosody < 0 || v.prosody > 6)
      __builtin_trap();
  }
  return 0;
}

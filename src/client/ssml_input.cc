#include "client/ssml_input.h"

#include <cstdio>

#include "client/voice_list.h"

bool TalivoIsSsml(bool asked, const std::string& text) { return asked || SycLooksLikeSsml(text); }

bool TalivoReadSsml(const PlatSettings& settings, int gain, std::string* text, SsmlResult* r) {
  SsmlOptions options;
  if (gain >= 0) options.gain = gain;
  for (const std::string& section : TalivoVoiceSections(settings)) {
    const TalivoVoiceInfo v = TalivoDescribeVoice(settings, section);
    if (!v.error.empty() || v.name.empty()) continue;
    bool known = false;
    for (const SsmlVoice& o : options.voices) known = known || o.name == v.name;
    if (!known) options.voices.push_back({v.name, v.sex, 40});
  }
  std::string out;
  if (!SycSsmlToCommands(*text, &out, r, options)) {
    std::fprintf(stderr, "talivo: SSML: %s\n", r->error.c_str());
    return false;
  }
  for (const std::string& m : r->messages) std::fprintf(stderr, "talivo: SSML: %s\n", m.c_str());
  *text = std::move(out);
  return true;
}

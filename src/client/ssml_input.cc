/*
 * Turns an SSML document into the engine's text for the command line. TalivoReadSsml reads the
 * voices only when the document mentions "voice", passes them and the gain to TalivoSsmlToText,
 * which runs the converter and replaces the text only on success, then writes the error or each
 * message on standard error.
 */
#include "client/ssml_input.h"

#include <cstdio>
#include <vector>

#include "client/voice_list.h"

bool TalivoIsSsml(bool asked, const std::string& text) { return asked || SycLooksLikeSsml(text); }

std::vector<SsmlVoice> TalivoSsmlVoices(const PlatSettings& settings) {
  std::vector<SsmlVoice> voices;
  for (const std::string& section : TalivoVoiceSections(settings)) {
    const TalivoVoiceInfo v = TalivoDescribeVoice(settings, section);
    if (!v.error.empty() || v.name.empty()) continue;
    bool known = false;
    // A voice name given by more than one section is listed once, from the first section that
    // describes it without an error.
    for (const SsmlVoice& o : voices) known = known || o.name == v.name;
    if (!known) voices.push_back({v.name, v.sex, 40});
  }
  return voices;
}

bool TalivoSsmlToText(const std::vector<SsmlVoice>& voices, int gain, std::string* text, SsmlResult* r) {
  SsmlOptions options;
  // A negative gain leaves the options' own gain in place.
  if (gain >= 0) options.gain = gain;
  options.voices = voices;
  std::string out;
  // On failure *text is left as it was.
  if (!SycSsmlToCommands(*text, &out, r, options)) return false;
  *text = std::move(out);
  return true;
}

bool TalivoReadSsml(const PlatSettings& settings, int gain, std::string* text, SsmlResult* r) {
  // The voices are read from their files only for a document that may
  // choose one (<voice>): they cost a millisecond at every start.
  const bool may_choose = text->find("voice") != std::string::npos;
  if (!TalivoSsmlToText(may_choose ? TalivoSsmlVoices(settings) : std::vector<SsmlVoice>{}, gain, text, r)) {
    std::fprintf(stderr, "talivo: SSML: %s\n", r->error.c_str());
    return false;
  }
  // Messages are printed only after a successful conversion.
  for (const std::string& m : r->messages) std::fprintf(stderr, "talivo: SSML: %s\n", m.c_str());
  return true;
}

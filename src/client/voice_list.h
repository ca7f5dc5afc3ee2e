// The voices of the settings: each section with a data directory (Data) is a
// voice, spoken with the voice file of its command line (the first voice of
// that file) and that voice's acoustic dictionary descriptor. talivo voices
// lists them; talivo say checks the section it is given.
#pragma once

#include <string>
#include <vector>

#include "platform/settings.h"

struct TalivoVoiceInfo {
  std::string section;
  bool is_default = false;  // the section DefVoice names
  // From the voice file: the voice's name, language ("en" and its country,
  // e.g. "en-US") and sex ("male" or "female").
  std::string name, language, sex;
  // From the descriptor: the sample rate in Hz and the coding of the stored
  // diphones ("linear", "A-law", "mu-law", "trame").
  int rate = 0;
  std::string coding;
  std::string error;  // why the voice could not be read; the rest is empty then
};

// The voice sections, in the order of the file.
std::vector<std::string> TalivoVoiceSections(const PlatSettings& s);

// Reads what the voice of a section is from its voice file and descriptor,
// through the engine's loaders.
TalivoVoiceInfo TalivoDescribeVoice(const PlatSettings& s, const std::string& section);

// Whether `section` (any case; empty: the default voice) is a voice section
// of the settings; false with *error naming the voice sections.
bool TalivoVoiceKnown(const PlatSettings& s, const std::string& section, std::string* error);

// talivo voices: the arguments after "voices"; the exit status.
int TalivoVoicesMain(int argc, char** argv);

// The names of the voices the engine can speak with. They are loaded with the
// voice file and stay for the life of the process: SYC_VOX items are printed
// and read by name.
#pragma once

#include <string>
#include <vector>

void SycVoiceNamesSet(std::vector<std::string> names);
int SycVoiceCount();
// Index of the voice with exactly that name, -1 when none; a null or empty
// name gives the default voice (0).
int SycVoiceIndex(const char* name);
// The voice's name; a negative index gives the default voice's name, an index
// beyond the last voice "no_voice".
const char* SycVoiceName(int index);

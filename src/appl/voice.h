// The voice file (voix.dsc): one line per voice the engine can speak with.
//
// Each line gives, separated by blanks: the voice name (at most 15
// characters), a language word such as "en.USA.iso" (language, optional
// country, optional character set), a user dictionary ("-" for none), the
// sex letter, three pitch values, two speed values, the energy, the prosody
// style, the rule file, the acoustic dictionary descriptor, and an optional
// output coding such as "lin.16000".
//
// The table is compiled into the initialisation area of static data; the
// voice names go to the execution area and to SycVoiceNamesSet, since they
// are needed for the life of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kernel/module.h"
#include "kernel/static_data.h"

struct SycVoice {
  SycOff name;            // offset of the name in the execution area
  int32_t language;       // SYC_LANG_* value
  int32_t country;        // country code, 0 when none
  int32_t charset;        // SYC_ALPHA_* value, 127 when none
  char reserved[260];     // zero
  char user_dict[260];    // user dictionary file, empty when none
  int32_t sex;            // 0 female, 1 male
  int32_t pitch[3];       // each at least 0
  int32_t speed[2];       // each at least 0
  int32_t energy;         // -100 to 100
  int32_t prosody;        // prosody style, 0 to 6
  char rules[260];        // rule file name
  char dico[260];         // acoustic dictionary descriptor name
  int32_t coding;         // output coding, 0 when none
  int32_t coding_first;   // 0 when absent or "-"
  int32_t coding_second;  // -1 when absent or "-"
  int32_t coding_flag;
};
static_assert(sizeof(SycVoice) == 1104);
static_assert(offsetof(SycVoice, name) == 0);
static_assert(offsetof(SycVoice, language) == 4);
static_assert(offsetof(SycVoice, country) == 8);
static_assert(offsetof(SycVoice, charset) == 12);
static_assert(offsetof(SycVoice, reserved) == 16);
static_assert(offsetof(SycVoice, user_dict) == 276);
static_assert(offsetof(SycVoice, sex) == 536);
static_assert(offsetof(SycVoice, pitch) == 540);
static_assert(offsetof(SycVoice, speed) == 552);
static_assert(offsetof(SycVoice, energy) == 560);
static_assert(offsetof(SycVoice, prosody) == 564);
static_assert(offsetof(SycVoice, rules) == 568);
static_assert(offsetof(SycVoice, dico) == 828);
static_assert(offsetof(SycVoice, coding) == 1088);
static_assert(offsetof(SycVoice, coding_first) == 1092);
static_assert(offsetof(SycVoice, coding_second) == 1096);
static_assert(offsetof(SycVoice, coding_flag) == 1100);

constexpr int SYC_VOICE_LINE = 512;  // bytes of one logical line
constexpr int SYC_VOICE_NAME = 15;   // characters of a voice name
constexpr int32_t SYC_CHARSET_NONE = 127;

// What the loader stores: the count, the default voice and the table.
struct SycVoiceFile {
  int32_t count;
  int32_t default_index;
  SycVoice voices[MAX_SYC_VOX];
};

// Loads the voice file (null or empty: the resource Syc.VoxDsc, else
// "voix.dsc"), searched in the current directory then /usr/local/lib/synth.
// Fills the voice names (SycVoiceIndex, SycVoiceName). Returns false after a
// report.
bool SycLoadVoices(const char* file);

// The voice table, or null when no voice file is loaded (or forgotten).
const SycVoice* SycVoiceTable();
int SycVoiceDefault();
// The number of voices of the table a task can use (at most MAX_SYC_VOX), 0
// without a table.
int SycVoicesUsable();
// Calls f(v, voice) in order for each usable voice the marks of a task name
// (marks[v] not 0); nothing without a table or marks.
template <class F>
void SycForEachMarkedVoice(const int* marks, F f) {
  const int count = marks ? SycVoicesUsable() : 0;
  for (int v = 0; v < count; ++v)
    if (marks[v] != 0) f(v, SycVoiceTable()[v]);
}
// The voice directory, without its final "/": the directory of the mapped
// image, else of the voice file.
const char* SycVoiceDirectory();
// Forgets the table (before the initialisation area is released); the voice
// names stay.
void SycVoicesForget();

// Parses one voice line into *voice and *name (the name is not stored).
// Returns false after reporting the fault at level 2.
bool SycParseVoiceLine(const char* line, SycVoice* voice, std::string* name);

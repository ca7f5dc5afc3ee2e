// Internal state and steps of the document preprocessing module.
#pragma once

#include <cstdint>

#include "kernel/item.h"
#include "kernel/module.h"
#include "kernel/task.h"

namespace predoc {

constexpr int kBufSize = 2052;       // text buffer and line buffer, with the NUL
constexpr int kBufMax = kBufSize - 1;  // characters the buffer ever holds
constexpr int kChunk = 512;          // text read at one step
constexpr int kAppendMax = 2001;     // ordinary text is appended up to this
constexpr int kProsoMax = 2050;      // a prosody block is cut to fit this
constexpr int kNoAlphabet = 127;
// The character set of the text predoc writes: the engine's, Windows-1252
// (its text is converted to it when it comes in another). It is announced
// at the start and again after every change of voice, so that the modules
// downstream always read the text in the set it is in.
constexpr uint32_t kOutputAlphabet = SYC_ALPHA_ISO;

// Module-wide settings, made by the load entry.
struct Settings {
  int diacritics = 1;                 // 1 accented text, 0 with /p
  int language[MAX_SYC_VOX] = {};     // language of each voice
  int alphabet[MAX_SYC_VOX] = {};     // default alphabet of each voice
};
Settings& ModuleSettings();

struct State {
  SycTask* task = nullptr;
  int initial_voice = 0;
  int voice = 0;
  int alphabet = kNoAlphabet;  // alphabet of the incoming text
  bool alphabet_given = false;  // chosen with /c at init
  bool convert = false;         // output converted from the incoming code page
  bool strip_accents = false;
  int blank_run = 2;
  int16_t paragraphs = 0, chapters = 0, spellings = 0, emphases = 0, reprs = 0;
  int pending = 0;              // bytes of the current SYC_TXT still to read
  uint8_t marker = 0x01;
  int word_limit = 256;
  int sentence_limit = 1024;
  char buf[kBufSize] = {};      // text not yet released, NUL-terminated
  int len = 0;
  char silence[3] = "# ";
  bool proso_block = false;
  bool long_buffer = false;
  bool mid_line = false;        // the last release ended inside a line
  int depth = 0;                // releases in progress (commands inside a release)
  char line[kBufSize] = {};     // one output line
};

// Language of the current voice.
int Language(const State& st);

// Text step: reads at most 512 bytes of the pending text and processes it.
void TextStep(State& st);
// Releases the whole buffer (flush, end and item boundaries).
void FinalRelease(State& st);
// Writes released text: the escape scan (commands and notification markers)
// and the lines of plain text between them.
void ReleaseText(State& st, const char* text, int n);
// Writes plain text as SYC_TXT lines (conversion and accent stripping).
void WriteLines(State& st, const char* text, int n);

// The command recogniser at a backslash: text points just after it, n
// characters remain. Returns the characters taken after the backslash (0:
// not a command). *item receives the item (code SYC_NULL when the
// conversion voided it); a text payload points into the text or into arg.
struct Command {
  SycItem item;
  bool entry = false;  // the text of a \proso or \phone entry
  char arg[kBufSize];  // converted argument text (file names, NUL-ended)
};
int RecogniseCommand(const State& st, const char* text, int n, Command* cmd);

// The item dispatcher. Items come from the input, from an in-text command,
// or are the text of a \proso or \phone entry to parse.
enum Origin { kFromInput, kFromCommand, kEntryText };
void Dispatch(State& st, SycItem item, Origin origin);

// Argument of \proso and of \phone.
void ProsodyEntry(State& st, const char* arg, int n);
void PhoneEntry(State& st, const char* arg, int n);

// Label tables: the prosody phone code or phonetic-input label of a written
// label, or nullptr; as many characters are compared as the label has.
const char* ProsodyLabel(int language, const char* label, int n);
const char* PhoneticLabel(int language, const char* label, int n);

// The SYC_NOTIF of a marker's four value bytes.
void PutNotif(State& st, const uint8_t* bytes);

}  // namespace predoc

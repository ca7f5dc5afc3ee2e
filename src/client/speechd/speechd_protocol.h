// The output-module protocol of speech-dispatcher, both ways: command lines
// from the server in, replies and events to the server out.
//
// The reader takes the lines of the module's standard input one at a time
// (without their line feed) and keeps the state between them: the settings
// of the last SET block, and the block or message body being read. When a
// line completes a request it returns it; the replies that need no decision
// of the module (receiving a block or a body, an unknown command) are
// written at once. The writer formats the module's replies and events, each
// as one string to be written whole.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The values of the SET block, as the server sends them before every
// message (the whole set each time, not changes). Numbers are clamped to
// -100..100; a value that is not a number keeps the previous one.
struct SpeechdSettings {
  int rate = 0;
  int pitch = 0;
  int pitch_range = 0;
  int volume = 0;
  std::string punctuation = "none";  // none, some, most, all
  bool spelling = false;
  std::string capitals = "none";  // none, spell, icon
  std::string voice_type = "male1";
  std::string language = "en";
  std::string synthesis_voice;  // "" when NULL
};

// The settings' -100..100 as the engine's per cent. Rate: a third of the
// voice's speed to three times it, 0 its own. Pitch: half to double, 0 its
// own. Volume: silent to the voice's own level, which is what clients get
// by default (Debian's speech-dispatcher sends 100 unless asked
// otherwise): louder would only clip.
int SpeechdRatePercent(int v);
int SpeechdPitchPercent(int v);
int SpeechdVolumePercent(int v);

enum class SpeechdRequestKind {
  kInit,
  kAudio,      // values: the block's key=value lines
  kLogLevel,   // values: the block's key=value lines
  kSet,        // the reader's settings() changed
  kSpeak,      // text: SSML
  kChar,       // text: one character, or "space"
  kKey,        // text: a key name
  kSoundIcon,  // text: an icon name
  kStop,
  kPause,
  kListVoices,
  kDebugOn,    // text: the path of the log file
  kDebugOff,
  kQuit,
};

struct SpeechdRequest {
  SpeechdRequestKind kind;
  std::string text;
  std::map<std::string, std::string> values;
};

class SpeechdReader {
 public:
  // Reads one line (a final CR is dropped). Returns a request when the line
  // completes one; *reply receives what must be written at once (possibly
  // nothing).
  std::optional<SpeechdRequest> Line(std::string_view line, std::string* reply);

  const SpeechdSettings& settings() const { return settings_; }
  // Whether the reader is inside a block or a body (the stream ended in the
  // middle of one when this is true at its end).
  bool InBlock() const { return state_ != State::kCommand; }

 private:
  enum class State { kCommand, kSet, kAudio, kLogLevel, kBody };
  State state_ = State::kCommand;
  SpeechdRequestKind body_kind_ = SpeechdRequestKind::kSpeak;
  std::string body_;
  size_t body_lines_ = 0;
  bool body_too_long_ = false;
  bool set_bad_ = false;
  SpeechdSettings settings_;
  SpeechdSettings pending_;
  std::map<std::string, std::string> values_;
};

// The largest message body the reader keeps; a longer one is refused with
// 301 when it ends (the server would have no way to stop sending it).
inline constexpr size_t kSpeechdMaxBody = 16u << 20;

// A reply or an event: "code-line" for each line but the last, then
// "code last". Line feeds and carriage returns inside a line become blanks,
// so that nothing written can start a line of its own.
std::string SpeechdMessage(int code, const std::vector<std::string>& lines, std::string_view last);

// An index mark reached: "700-name" then "700 INDEX MARK".
std::string SpeechdIndexMark(std::string_view name);

// A block of 16-bit mono samples for the server to play, little endian,
// with the bytes 0x0A and 0x7D escaped.
std::string SpeechdAudio(std::span<const int16_t> samples, int sample_rate);

// The samples of an audio event written by SpeechdAudio (for tests and for
// checking what was sent): false when the event is not well formed.
bool SpeechdReadAudio(std::string_view event, std::vector<int16_t>* samples, int* sample_rate);

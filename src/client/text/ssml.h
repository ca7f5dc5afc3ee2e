// SSML (Speech Synthesis Markup Language 1.1) read into the engine's own
// in-text commands: the text that comes out is the document's spoken text,
// UTF-8 still (the caller turns it into Windows-1252 with SycFromUtf8), with
// \pause, \absduration, \abspitch, \gain, \vox, \phone, \notif and the
// segment marks where the elements ask for them, sentences closed by a period
// and paragraphs by a blank line as the document preprocessor reads them. A
// backslash of the document's own text is followed by a blank, so that the
// text can never give a command.
//
// The reader is expat, fed in pieces: no DTD or external entity is ever
// read, internal entities are expanded under expat's amplification limit,
// and the nesting depth and the size of the output are bounded, so that a
// hostile document is refused quickly with a message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A voice the document may choose with <voice>: the name given to \vox, and
// what <voice gender= age=> compares.
struct SsmlVoice {
  std::string name;
  std::string gender;  // "male", "female", "neutral"
  int age = 40;
};

struct SsmlOptions {
  std::vector<SsmlVoice> voices;  // empty: <voice> keeps the current voice
  double base_pitch_hz = 100;     // the voice's mean pitch, for pitch="120Hz"
  // The caller's own volume in per cent (talivo say --gain): the volume
  // keywords scale it, and the end of a <prosody volume=...> returns to it.
  double gain = 100;
};

// A <mark name=...>: written as \notif{number} at offset in the output, so
// that the engine reports notification `number` at the sample where it falls.
struct SsmlMark {
  std::string name;
  size_t offset = 0;
  int number = 0;
};

struct SsmlResult {
  std::vector<SsmlMark> marks;
  // What was read differently from what the document asked, one a line,
  // each beginning "line L, column C: " (at most kMaxMessages, then one
  // line saying how many more).
  std::vector<std::string> messages;
  // Why the document was refused: "line L, column C: reason".
  std::string error;
  static constexpr size_t kMaxMessages = 50;
};

// Reads a whole document. On success returns true with the text in *out.
// A malformed or hostile document returns false with r->error set and *out
// emptied.
bool SycSsmlToCommands(std::string_view utf8_ssml, std::string* out, SsmlResult* r,
                       const SsmlOptions& options = {});

// Whether a text is SSML by its look: after an optional byte-order mark,
// blanks, an XML declaration and comments, it begins with "<speak".
bool SycLooksLikeSsml(std::string_view text);

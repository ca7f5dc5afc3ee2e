// Text as people write it (UTF-8) in the engine's character set
// (Windows-1252). The text is put in NFC first; typographic punctuation
// becomes what it means to the reader (curly quotes and apostrophes ' and ",
// dashes -, the ellipsis "...", a non-breaking space a space, a bullet a
// blank); a letter outside the set is transliterated (o with double acute
// "o", Greek and Cyrillic in Latin letters); what still has no spelling in
// the set (an emoji, a CJK ideograph, a control character) is dropped and
// counted, never replaced by "?", which the tokenizer would read as the end
// of a sentence. An invalid UTF-8 sequence is dropped and counted on its own:
// it is never read as the Windows-1252 character of its bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct SycUtf8Text {
  std::string text;     // Windows-1252
  size_t dropped = 0;   // characters with no spelling in the set
  size_t invalid = 0;   // invalid UTF-8 sequences
  // Empty when nothing was dropped; else one line saying what was, for the
  // caller's trace or standard error.
  std::string message;
};

SycUtf8Text SycFromUtf8(std::string_view utf8);

// The message of SycUtf8Text for those counts (a text converted in pieces
// reports once, with the sums).
std::string SycUtf8Message(size_t invalid, size_t dropped);

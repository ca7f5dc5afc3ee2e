// Text of any length (UTF-8) taken as it comes and cut into pieces for the
// engine: each ends at a paragraph end (a blank line) or a sentence end (".",
// "!" or "?", closing quotes or brackets after it, then white space), never
// inside an in-text command's braces, and each is converted to the engine's
// character set on its own (SycFromUtf8). The first piece is the first
// sentence, so that speech starts as soon as it is read; the next ones are
// up to kTextPieceMax bytes, so that the engine takes few of them; a piece
// with no end to cut at is cut at the limit, at a character boundary. The
// memory held is a piece and one read, however long the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "client/text/utf8_text.h"

inline constexpr size_t kTextPieceMax = 16384;

class TextPieces {
 public:
  // The text read from a descriptor (a file, a pipe, a terminal).
  explicit TextPieces(int fd);
  // The same, after `already` was read from it (a look at its start).
  TextPieces(int fd, std::string already);
  // A text already whole (the words of a command line).
  explicit TextPieces(std::string_view text);

  // Every piece one sentence (or paragraph), as the first is: for a caller
  // that reports where each sentence begins and ends in the audio.
  void OneSentenceEach() { sentences_ = true; }

  enum Result { kPiece, kWait, kEnd, kError };
  // The next piece in *piece (Windows-1252, never empty or only white
  // space): kPiece. kWait when no whole piece has come yet and the
  // descriptor has nothing more to read now (poll it, or try again later);
  // kEnd after the last piece; kError when a read failed (error() says
  // why).
  Result Next(std::string* piece);

  // What the conversion left out so far: empty, or one line saying what.
  std::string Message() const;
  const std::string& error() const { return error_; }
  size_t bytes_read() const { return read_; }

 private:
  // Reads what the descriptor has without waiting (all of it for a regular
  // file) until the buffer holds kTextPieceMax bytes; false on an error.
  bool Fill(bool* more_now);
  // Where the next piece ends in buf_, or 0 when it must wait for more
  // text (more_now: the descriptor has more to read at once).
  size_t Cut(bool more_now) const;

  int fd_ = -1;
  std::string buf_;   // UTF-8 read and not yet handed on
  bool eof_ = false;
  bool first_ = true;
  bool sentences_ = false;
  size_t read_ = 0;
  SycUtf8Text left_out_;  // counts only
  std::string error_;
};

#include "client/text/text_pieces.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

bool Blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v'; }
bool Upper(char ch) { return ch >= 'A' && ch <= 'Z'; }
// A byte of a word: an ASCII letter or a byte of a UTF-8 sequence.
bool WordByte(char ch) { return Upper(ch) || (ch >= 'a' && ch <= 'z') || static_cast<unsigned char>(ch) >= 0x80; }

// The length of a closing quote or bracket at s[i] (ASCII, or the curly
// closing quotes in UTF-8), else 0.
size_t Closer(std::string_view s, size_t i) {
  if (s[i] == '"' || s[i] == '\'' || s[i] == ')' || s[i] == ']') return 1;
  if (s.substr(i, 3) == "\xE2\x80\x99" || s.substr(i, 3) == "\xE2\x80\x9D") return 3;
  return 0;
}

// Whether a full stop at s[dot] may end an abbreviation or an initial
// ("Dr.", "St.", "J.", "U.S."), which a cut would make a sentence end.
bool MayAbbreviate(std::string_view s, size_t dot) {
  size_t start = dot;
  while (start > 0 && WordByte(s[start - 1])) --start;
  const size_t letters = dot - start;
  if (letters == 1) return true;
  if (start > 0 && s[start - 1] == '.') return true;
  return letters > 0 && letters <= 4 && Upper(s[start]);
}

// Whether a sentence may begin at s[i]: a capital, a figure, an opening
// quote or bracket, an in-text command.
bool MayBegin(std::string_view s, size_t i) {
  const char ch = s[i];
  return Upper(ch) || (ch >= '0' && ch <= '9') || ch == '"' || ch == '\'' || ch == '(' || ch == '[' ||
         ch == '\\' || s.substr(i, 2) == "\xE2\x80";
}

}  // namespace

TextPieces::TextPieces(int fd) : fd_(fd) {}

TextPieces::TextPieces(int fd, std::string already) : fd_(fd), buf_(std::move(already)), read_(buf_.size()) {}

TextPieces::TextPieces(std::string_view text) : buf_(text), eof_(true), read_(text.size()) {}

bool TextPieces::Fill(bool* more_now) {
  *more_now = true;
  while (!eof_ && buf_.size() < kTextPieceMax) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      *more_now = false;
      return true;
    }
    const size_t at = buf_.size();
    buf_.resize(kTextPieceMax);
    const ssize_t n = read(fd_, buf_.data() + at, kTextPieceMax - at);
    buf_.resize(at + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = std::string("cannot read the text: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) eof_ = true;
    read_ += static_cast<size_t>(n);
  }
  return true;
}

size_t TextPieces::Cut(bool more_now) const {
  const std::string_view s(buf_);
  const size_t limit = std::min(s.size(), kTextPieceMax);
  size_t best = 0, blank = 0, blank_inside = 0;
  int depth = 0;  // inside an in-text command's braces
  for (size_t i = 0; i < limit; ++i) {
    const char ch = s[i];
    if (ch == '{') ++depth;
    if (ch == '}' && depth > 0) --depth;
    if (Blank(ch)) (depth > 0 ? blank_inside : blank) = i + 1;
    if (depth > 0) continue;
    size_t end = 0;
    if (ch == '\n') {
      size_t j = i + 1;
      while (j < limit && (s[j] == ' ' || s[j] == '\t' || s[j] == '\r')) ++j;
      if (j < limit && s[j] == '\n') end = j + 1;
    } else if (ch == '.' || ch == '!' || ch == '?') {
      size_t j = i + 1;
      while (j < limit && Closer(s, j) > 0) j += Closer(s, j);
      size_t k = j;
      while (k < limit && Blank(s[k])) ++k;
      if (k > j && k < limit && MayBegin(s, k) && (ch != '.' || !MayAbbreviate(s, i))) end = j + 1;
    }
    if (end == 0) continue;
    if (first_ || sentences_) return end;
    best = end;
  }
  if (s.size() >= kTextPieceMax) {
    // Without a sentence end, between words, never inside a command
    // (a \proso block cut in two would be read as words), unless one
    // command fills the whole piece.
    if (best > 0) return best;
    if (blank > 0) return blank;
    if (blank_inside > 0) return blank_inside;
    size_t cut = kTextPieceMax;  // not inside a UTF-8 sequence
    while (cut > kTextPieceMax - 4 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return cut;
  }
  if (eof_) return s.size();
  return more_now ? 0 : best;
}

TextPieces::Result TextPieces::Next(std::string* piece) {
  for (;;) {
    bool more_now = true;
    if (!eof_ && !Fill(&more_now)) return kError;
    const size_t cut = Cut(more_now);
    if (cut == 0) return eof_ ? kEnd : kWait;
    SycUtf8Text t = SycFromUtf8(std::string_view(buf_).substr(0, cut));
    buf_.erase(0, cut);
    left_out_.dropped += t.dropped;
    left_out_.invalid += t.invalid;
    if (std::all_of(t.text.begin(), t.text.end(), Blank)) continue;
    first_ = false;
    *piece = std::move(t.text);
    return kPiece;
  }
}

std::string TextPieces::Message() const { return SycUtf8Message(left_out_.invalid, left_out_.dropped); }

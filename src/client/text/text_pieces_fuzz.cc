// Any bytes cut into pieces: no crash, an end is reached, no piece is empty
// or only white space, and the pieces together are no longer than the text
// converted whole allows (a transliteration may lengthen a character, never
// by more than a few bytes).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/text/text_pieces.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TextPieces t(text);
  std::string piece;
  size_t total = 0, pieces = 0;
  TextPieces::Result r;
  while ((r = t.Next(&piece)) == TextPieces::kPiece) {
    if (piece.find_first_not_of(" \t\r\n\f\v") == std::string::npos) __builtin_trap();
    total += piece.size();
    if (++pieces > size) __builtin_trap();  // every piece takes at least a byte
  }
  if (r != TextPieces::kEnd) __builtin_trap();
  if (total > 4 * size) __builtin_trap();
  return 0;
}

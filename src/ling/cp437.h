// Windows-1252 to code page 437, the spelling the English modules keep in
// their token items. Bytes below 128 stay; a character code page 437 lacks
// becomes 0, which ends the text there.
#pragma once

#include <cstddef>
#include <cstdint>

uint8_t Cp437FromCp1252(uint8_t c);

// Converts a NUL-terminated text in place; returns its new length (the text
// ends at the first character without a code page 437 form).
size_t Cp437FromCp1252Text(char* text);

// Character sets of data files and text: the set declared by a file's first
// line, conversion to the engine's set (Windows code page 1252 for Western
// languages, 1251 for Russian), and case folding in the engine's set.
#pragma once

// The character set declared by a comment line: 11 ISO 8859-1, 14 ISO
// 8859-2, 13 code page 1251, 12 code page 866; 0 when the line declares none.
int SycCharsetOfLine(const char* line);

// Converts the NUL-terminated text in place: character set 0 (code page 437)
// to Windows-1252 and 12 (code page 866) to Windows-1251, dropping the bytes
// without an equivalent; other sets are left as they are. A text that the
// conversion empties becomes the one byte 127. Returns 1.
int SycConvertText(char* text, int charset);

// The lower-case form of a byte in the engine's character set.
unsigned char SycLower(unsigned char c);

// True for a first line that looks like a character-set declaration (a
// comment whose text begins with "iso" or "cp") naming a set that
// SycCharsetOfLine does not know.
bool SycCharsetLineUnknown(const char* line);

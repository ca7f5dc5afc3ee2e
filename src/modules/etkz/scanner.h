// The tokenizer's scanner: a generated longest-match lexical analyser over
// one line of Windows-1252 text. Each rule either writes tokens itself or
// hands the matched text to a normaliser; the tokens go to a sink in order.
// A scanner keeps no global state: each tokenizer instance has its own.
#pragma once

#include <cstddef>

namespace etkz {

enum class TokenKind { kWord, kPunct, kBracket };

struct Token {
  TokenKind kind;
  char text[36];    // at most 35 characters
  const char* cls;  // class comment ("_WORD_"...), null for none
  const char* eos;  // "yes", "no" or "maybe" for a sentence end, else null
  int group;        // token group: a token after white space opens a new one
  int offset;       // where in the line the match that made it starts
};

// The modes the escape words set; they outlive a line.
struct ScanModes {
  int roman = 1;  // 0 numerals are words, 1 common words stay words, 2 all numbers
  int punct = 0;  // 0 silent, 1 brackets and quotes named, 2 every mark named
  int text = 0;   // u 0, s 1, c 2, t 3, d 4, a 5
};

struct TokenSink {
  void* context;
  void (*token)(void* context, const Token& token);
};

struct Scanner;

Scanner* ScannerNew();
void ScannerFree(Scanner* s);

// Scans line (length bytes followed by two NUL bytes, which the scanner
// needs as its end mark; the line is changed during the scan and restored).
// country selects the date order (850: month first). Returns 1, or 0 when
// the scanner failed (error names the failure; the rest of the line is
// abandoned).
int ScanLine(Scanner* s, char* line, size_t length, int country, ScanModes& modes,
             const TokenSink& sink, const char** error);

}  // namespace etkz

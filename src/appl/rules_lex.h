// The tokens of a rule file. Lines are logical lines (comments and blank
// lines removed); tokens never span lines; the end of the file, and the
// word "EOF" in it, give the end token.
#pragma once

#include <cstdio>
#include <string>

#include "appl/rules.h"

enum RuleToken {
  RTK_EOF,      // end of the file
  RTK_KEYWORD,  // PHONEMES UNITES GROUPES EXTERNE_PHONEMES := SAUF
  RTK_NAME,     // any other identifier ("||", "_", "$1", "/2" included)
  RTK_NUMBER,   // digits and "."
  RTK_PUNCT,    // one of ( ) < > [ ] { } % * + , - ;
  RTK_BAD,      // anything else
};

struct RuleLexer {
  FILE* file = nullptr;
  char buf[RULE_LINE] = {};
  const char* p = nullptr;   // next character of the current line
  int line = 0;              // logical lines read
  bool io_error = false;     // a line was refused by the line reader
  bool ended = false;        // the end token was given
  RuleToken kind = RTK_EOF;
  std::string text;

  // Reads the next token into kind and text.
  void Next();
  bool Is(RuleToken k, const char* t) const { return kind == k && text == t; }
  bool Punct(const char* t) const { return Is(RTK_PUNCT, t); }
  bool Keyword(const char* t) const { return Is(RTK_KEYWORD, t); }
};

// "$" followed by digits only.
bool RuleIsVariable(const std::string& text);

/*
 * Splits the logical lines of a rule file into tokens for the rule compiler. Next skips blanks and
 * pulls a new line from fgetuns whenever the current one is used up. It then classifies the next
 * run of characters as a name, keyword, number, punctuation mark or bad character. End of file, a
 * line-reader failure (io_error) or the word EOF sets ended, and from then on every call keeps the
 * same end token.
 */
#include "appl/rules_lex.h"

#include <cstring>

#include "appl/fgetuns.h"

namespace {

bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool Digit(char c) { return c >= '0' && c <= '9'; }
// "$", "|", ":" and "/" may start a name, so "$1", "||" and ":=" each lex as one name (":=" is
// then marked a keyword). Names also swallow these symbols, so "a:=e" without blanks is a single
// name.
bool IdentStart(char c) { return c && (Letter(c) || std::strchr("@#$&'/:=^_|~", c) != nullptr); }
bool IdentChar(char c) { return IdentStart(c) || Digit(c) || c == '.'; }

constexpr const char* kKeywords[] = {"PHONEMES", "UNITES", "GROUPES", "EXTERNE_PHONEMES", ":=",
                                     "SAUF"};

}  // namespace

bool RuleIsVariable(const std::string& text) {
  if (text.size() < 2 || text[0] != '$') return false;
  for (size_t i = 1; i < text.size(); ++i)
    if (!Digit(text[i])) return false;
  return true;
}

void RuleLexer::Next() {
  if (ended) return;  // the end token stays
  for (;;) {
    while (p && SycIsBlank(*p)) ++p;
    if (p && *p) break;
    SycLineStatus st = SYC_LINE_END;
    p = fgetuns(buf, sizeof buf, file, &st);
    if (!p) {
      if (st != SYC_LINE_END) io_error = true;
      kind = RTK_EOF;
      text = "EOF";
      ended = true;
      return;
    }
    ++line;
  }
  const char* s = p;
  if (IdentStart(*p)) {
    while (IdentChar(*p)) ++p;
    text.assign(s, p);
    kind = RTK_NAME;
    if (text == "EOF") {
      kind = RTK_EOF;
      ended = true;
    } else {
      for (const char* k : kKeywords)
        if (text == k) kind = RTK_KEYWORD;
    }
  } else if (Digit(*p) || *p == '.') {
    while (Digit(*p) || *p == '.') ++p;
    text.assign(s, p);
    kind = RTK_NUMBER;
  } else {
    text.assign(1, *p++);
    kind = std::strchr("()<>[]{}%*+,-;", text[0]) ? RTK_PUNCT : RTK_BAD;
  }
}

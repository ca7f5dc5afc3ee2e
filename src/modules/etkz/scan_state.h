// State and actions of the scanner's rules (used by the generated scanner).
#pragma once

#include <cstddef>

#include "ling/text_utils.h"
#include "modules/etkz/scanner.h"

namespace etkz {

struct ScanState {
  ScanModes* modes = nullptr;
  int country = 0;
  TokenSink sink{};
  bool abbrev = false;     // the last rule was a title or an abbreviation
  bool new_group = true;   // white space since the last token
  int group = 0;
  const char* line = nullptr;  // the line being scanned
  int match = 0;               // offset in the line of the current match
  bool one = false;        // the last number read was exactly 1
  char words[4096];
};

// Rule actions. Those that return a length tell the rule how much of its
// match to keep (the rest is scanned again).
void EmitWords(ScanState& s, const char* words, const char* cls);
void EmitPunct(ScanState& s, const char* punct, const char* eos);
void Space(ScanState& s);
int Escape(ScanState& s, const char* text);
int ContextAbbrev(ScanState& s, const char* text, int len);
int Abbreviation(ScanState& s, const char* text, int len, const char* spoken);
void Title(ScanState& s, const char* spoken);
void DayName(ScanState& s, const char* text);
void Road(ScanState& s, const char* text, char kind, char direction, const char* cls);
int RoadDirection(ScanState& s, const char* text, int len);
void Initial(ScanState& s, const char* text);
void Initials(ScanState& s, const char* text, int len);
void Number(ScanState& s, int (*expand)(ling::WordOut&, const char*), const char* text,
            int len, const char* cls);
void DigitDate(ScanState& s, const char* text, int len);
void Hour(ScanState& s, const char* text, int len);
int Web(ScanState& s, const char* text, int len);
int Word(ScanState& s, const char* text, int len);
int Roman(ScanState& s, const char* text, int len);
void Degrees(ScanState& s, const char* text);
void Measure(ScanState& s, const char* one, const char* many);
int Unit(ScanState& s, const char* text, int len);
void Operator(ScanState& s, unsigned char c);
void Symbols(ScanState& s, const char* text, int len);
void Dot(ScanState& s, const char* text, int len);
void SentenceEnd(ScanState& s, bool capital_follows);
// at_end: nothing but white space follows in the line.
void Periods(ScanState& s, int count, bool at_end);
void Marks(ScanState& s, const char* text, int len);
void Punctuation(ScanState& s, const char* text, int len);
void Quotes(ScanState& s, const char* text, int len);

}  // namespace etkz

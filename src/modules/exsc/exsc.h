// exsc: the transcriber module. It gives every word token its phonetic
// transcription ("Lngst_xsc"): from the lexicon by the word's tag and the
// voice's accent when the word is there (clitics and hyphenated compounds
// by pieces), otherwise from the letter-to-sound rules (xsc.h). It runs
// after the tagger on the stocking frame (ling/stock.h): the tokens of a
// sentence are held, transcribed together and written out in order.
#pragma once

#include <string>
#include <string_view>

#include "kernel/module.h"
#include "ling/lexicon_load.h"
#include "modules/exsc/xsc.h"

// The data the transcriber reads: the lexicon, the rules and the stress
// table (no rows: the default stress rule alone).
struct ExscData {
  Lexicon lexicon;
  xsc::Rules rules;
  xsc::StressTable stress;
};

// The module's data, made by its load entry (or set by a test or a tool).
ExscData& ExscModuleData();

inline constexpr int EXSC_BUFFER = 768;  // bytes of a word's transcription, its NUL included

// The word's transcription from the lexicon: lower-cased and looked up, the
// pronunciation for the tag and accent, else a known stem with its clitic
// ('s 'd 'm 're 'em 'll 've 'im n't). False when neither is found or the
// lexicon gives an empty pronunciation.
bool ExscLexiconTranscription(const ExscData& d, std::string_view word, const char* tag, int accent,
                              std::string* out);

// The word's transcription by rule: digits, other characters and runs of
// letters (spelt for the spelt classes, else through the letter-to-sound
// engine), units joined by " | ".
std::string ExscRulesTranscription(const ExscData& d, std::string_view word, const char* comment, const char* tag,
                                   int accent);

// The word's transcription into out (NUL-terminated): the lexicon, else the
// hyphenated parts by pieces, else the rules. Returns its length, 0 when
// there is none; EXSC_BUFFER - 1 when it filled the buffer (and was cut).
// With trace, the source of each word is traced ("Dictionary", "NRL rules").
int ExscTranscribeWord(const ExscData& d, std::string_view word, const char* comment, const char* tag, int accent,
                       bool trace, char out[EXSC_BUFFER]);

// The module's table entry.
SycModule ExscModuleEntry();

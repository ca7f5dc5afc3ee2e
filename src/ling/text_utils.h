// Text functions over single tokens in Windows-1252: roman numerals, word
// counts and cutting, character classes, and spelling through the word
// tables. They work on NUL-terminated byte texts, allocate nothing and keep
// no state.
#pragma once

#include <cstddef>

namespace ling {

// A caller's buffer to which words are appended. The text stays
// NUL-terminated; what does not fit is cut (and `cut` records it).
struct WordOut {
  char* text;
  size_t size;  // bytes of text, the NUL included
  size_t len = 0;
  bool cut = false;

  WordOut(char* buf, size_t n) : text(buf), size(n) {
    if (size > 0) text[0] = '\0';
  }
  void Append(const char* s);
  void Append(const char* s, size_t n);
  void Push(char c) { Append(&c, 1); }
};

// The value of a roman numeral (1 to 3888), 0 when the text is not one.
int TextRomanValue(const char* text);

// Lowers every byte in place (the engine's case folding).
void TextLower(char* text);

// 1 plus the number of words after the first one (the first word runs up to
// the first white space and may be empty).
int TextCountWords(const char* text);
int TextCountFollowingWords(const char* text);

// Copies the first word (after white space) into buf (cut to size - 1) and
// returns the number of bytes to skip to reach the next word.
int TextNextWord(char* buf, size_t size, const char* text);

// Copies the first run of digits into buf (cut to size - 1) and returns the
// number of bytes to skip to reach the next run of digits or the end.
int TextNextDigitRun(char* buf, size_t size, const char* text);

// Removes every occurrence of pattern from text; returns how many.
int TextRemoveAll(char* text, const char* pattern);

// 1 when the text's first number is exactly 1 (leading zeros and thousands
// separators aside); the thousands separator is the comma when the decimal
// separator is the period, else the period.
int TextIsOne(const char* text, char decimal_separator);

// The first prefix of the table (ended by an empty prefix) that begins the
// text is removed from it and its spoken form appended to out. Returns the
// words appended, 0 when no prefix agrees.
int TextReplacePrefix(WordOut& out, char* text, const char* const* prefixes,
                      const char* const* spoken);

// 1 when text equals one of the list's texts (the list ends with "").
int TextInList(const char* text, const char* const* list);

// Character classes. Each is 1 when every byte of the text is in the set;
// an empty text gives 1.
bool TextIsConsonant(unsigned char c);
bool TextIsVowel(unsigned char c);
bool TextIsUpperLetter(unsigned char c);
bool TextIsLowerLetter(unsigned char c);
bool TextIsSymbol(unsigned char c);
bool TextIsWhite(unsigned char c);
int TextAllConsonants(const char* text);
int TextAllLetters(const char* text);
int TextAllUpper(const char* text);
int TextAllLower(const char* text);
int TextAllSymbols(const char* text);
int TextAllDigits(const char* text);

// Spelling. Each returns the number of words appended to out.
int TextSpellLetters(WordOut& out, const char* text, const char* const* names);
int TextNameSymbol(WordOut& out, unsigned char c, const char* const* names);
int TextNameOperator(WordOut& out, unsigned char c, const char* const* names);
int TextSpellSymbols(WordOut& out, const char* text, const char* const* names);
int TextSpellDigits(WordOut& out, const char* text, const char* const* digit_words);
int TextSpellCharacters(WordOut& out, const char* text, const char* const* letter_names,
                        const char* const* symbol_names, const char* const* digit_words);

}  // namespace ling

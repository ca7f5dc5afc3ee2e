// Word classes from Penn Treebank tags, constituent classes from the
// parser's bracket labels, and the phone table of the English prosody.
#pragma once

#include <cstdint>

// Tag classes.
enum EproTagClass : int {
  TAG_PERIOD = 1, TAG_COMMA = 2, TAG_LPAREN = 3, TAG_RPAREN = 4, TAG_QUOTE = 5,
  TAG_OPEN_QUOTE = 6, TAG_CLOSE_QUOTE = 7, TAG_COLON = 8, TAG_ADJ = 9, TAG_ADV = 10,
  TAG_CD = 11, TAG_CC = 12, TAG_DT = 13, TAG_FW = 14, TAG_UH = 15, TAG_MD = 16,
  TAG_NOUN = 17, TAG_RP = 18, TAG_POS = 19, TAG_PRON = 20, TAG_IN = 21, TAG_SYM = 22,
  TAG_EX = 23, TAG_TO = 24, TAG_VERB = 25, TAG_AUX = 26, TAG_WDT = 27, TAG_WP = 28,
  TAG_WRB = 29,
};

// Constituent classes.
enum EproForm : int {
  FORM_ADJP = 0, FORM_ADVP = 1, FORM_CLAUSE = 2, FORM_NP = 3, FORM_PP = 4, FORM_VP = 5,
  FORM_OTHER = 6,
};

// The class of one tag, 0 when unknown (no message).
int EproOneTagClass(const char* tag, int length);
// The class of a tag value: several tags separated by "|" give their classes
// packed five bits each, the first in the lowest bits. An unknown tag counts
// 0 and is reported with the given line.
int32_t EproTagClassOf(const char* tag, int line);
// The class of a bracket label (compared exactly); 6 for none, and 6 with a
// message for an unknown one.
int EproFormClass(const char* label, int line);

// The phone table: voiced flag and class of every label.
enum EproPhoneClass : int {
  PHONE_NASAL = 0, PHONE_DIPHTHONG = 1, PHONE_GLIDE = 2, PHONE_LIQUID = 3, PHONE_VOWEL = 4,
  PHONE_FRICATIVE = 5, PHONE_SILENCE = 6, PHONE_STOP = 7, PHONE_FLAP = 8,
};
struct EproPhone {
  const char* label;
  int voiced;
  int cls;
};
// The label's entry, or none (reported with the given line when report).
const EproPhone* EproPhoneFind(const char* label, bool report = false, int line = 0);
// Vowels are diphthongs and vowels; consonants nasals, glides, liquids,
// fricatives and affricates, stops and flaps. An unknown label is neither.
bool EproPhoneVowel(const char* label);
bool EproPhoneConsonant(const char* label);
bool EproPhoneVoiced(const char* label);

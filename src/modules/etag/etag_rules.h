// The tagger's rule tables: the suffix guesses for unknown words, the
// lexical rules that adjust those guesses and the contextual rules that
// reorder every token's candidates by its neighbours. They are read from
// readable text files (data/etag_*.txt) when the module loads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One row of the suffix table: an unknown word that ends with the suffix
// gets the tag list ("/"-separated candidates, most likely first).
struct EtagSuffix {
  std::string suffix;
  std::string tags;
};

// Lexical rule types (what the test looks at).
enum EtagLexicalType {
  ETAG_LEX_HAS_CHAR = 0,    // the word contains one of the argument's characters
  ETAG_LEX_IS = 1,          // the word equals the argument, ignoring case
  ETAG_LEX_BEGINS = 2,      // the word begins with the argument
  ETAG_LEX_ENDS = 3,        // the word ends with the argument, ignoring case
  ETAG_LEX_PREV_IS = 4,     // the previous word equals the argument, ignoring case
  ETAG_LEX_NEXT_IS = 5,     // the next word equals the argument, ignoring case
  ETAG_LEX_ADD_PREFIX = 6,  // argument + word is in the lexicon
  ETAG_LEX_ADD_SUFFIX = 7,  // word + argument is in the lexicon
  ETAG_LEX_DEL_PREFIX = 8,  // the word begins with the argument, the rest is in the lexicon
  ETAG_LEX_DEL_SUFFIX = 9,  // the word ends with the argument, the rest is in the lexicon
};

struct EtagLexicalRule {
  std::string arg;
  int type = 0;
  std::string required;  // the whole list the word must have; empty: any
  std::string tag;       // the tag put in front
};

// Contextual condition types.
enum EtagConditionType {
  ETAG_COND_TAG = 1,     // the first tag at the position is one of the argument's
  ETAG_COND_WORD = 2,    // the word at the position equals the argument, ignoring case
  ETAG_COND_EXACT = 3,   // the word at the position equals the argument exactly
  ETAG_COND_BEFORE = 4,  // the position lies before the first token
  ETAG_COND_AFTER = 5,   // the position lies after the last token
};

constexpr int ETAG_MAX_GROUPS = 3;           // groups of a contextual rule, all must hold
constexpr int ETAG_MAX_ALTERNATIVES = 4;     // conditions of a group, one must hold
constexpr int ETAG_WINDOW = 3;               // positions -3..+3 around the token

struct EtagCondition {
  int type = 0;
  std::string arg;
  int pos = 0;                    // -3..+3
};

struct EtagContextRule {
  char kind = 'n';  // 'n' settled tokens, 'y' unknown words
  std::string source;
  std::string target;
  std::vector<std::vector<EtagCondition>> groups;
};

struct EtagRules {
  std::vector<EtagSuffix> suffixes;
  std::vector<EtagLexicalRule> lexical;
  std::vector<EtagContextRule> contextual;
};

// Parsers of one table's text. Lines that are blank or begin with "//"
// are skipped; every other line must be one well-formed row, else the
// parse stops with *error = "FILE, line N: what is wrong" and false.
bool EtagParseSuffixes(std::string_view text, const char* file, std::vector<EtagSuffix>* out,
                       std::string* error);
bool EtagParseLexical(std::string_view text, const char* file, std::vector<EtagLexicalRule>* out,
                      std::string* error);
bool EtagParseContextual(std::string_view text, const char* file,
                         std::vector<EtagContextRule>* out, std::string* error);

// Reads the three files into *rules; false with *error on an unreadable
// file or a malformed line (the tables are then left empty).
bool EtagReadRules(const char* suffix_file, const char* lexical_file, const char* contextual_file,
                   EtagRules* rules, std::string* error);

// A "/"-separated tag list is well formed: non-empty tags without blanks.
bool EtagValidTagList(std::string_view list);

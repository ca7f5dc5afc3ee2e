// Reading the CMU pronouncing dictionary as Festival ships it (Debian
// package festlex-cmu, cmudict-0.4.out) in the transcriber's phone alphabet.
//
// The dictionary holds one entry a line after a first line "MNCL":
//
//     ("record" v (((r ax) 0) ((k ao r d) 1)))
//
// the word, a coarse part of speech ("nil" for most words; "n", "v", "j",
// "v_p" and a few others tell homographs apart) and the syllables, each a
// list of CMU phones with the syllable's stress (0 none, 1 primary,
// 2 secondary). The phones are rewritten through the mapping of
// data/cmu_phones.txt: "CMU-PHONE STRESSES PHONE..." a line, "//" comments,
// STRESSES the digits a line holds for or "*", the first matching line wins.
//
// Use:
//     CmuPhoneMap map;
//     std::string error;
//     std::vector<CmuEntry> dict;
//     if (!CmuReadPhoneMap("data/cmu_phones.txt", &map, &error) ||
//         !CmuReadDict(kCmuDictFile, map, &dict, &error)) { report error }
//     for (const CmuEntry& e : dict) ... e.word, e.pos, CmuPronunciation(e)
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Where Debian installs the dictionary.
inline constexpr const char* kCmuDictFile = "/usr/share/festival/dicts/cmu/cmudict-0.4.out";

// One line of the phone mapping.
struct CmuPhoneRule {
  std::string cmu;                  // CMU phone, lower case
  std::string stresses;             // stress digits the line holds for; "*" any
  std::vector<std::string> phones;  // transcriber phones written for it
};

struct CmuPhoneMap {
  std::vector<CmuPhoneRule> rules;  // in file order
};

struct CmuSyllable {
  int stress = 0;                   // 0 none, 1 primary, 2 secondary
  std::vector<std::string> phones;  // transcriber phones, in order
};

struct CmuEntry {
  std::string word;  // as the dictionary spells it (a few have capitals)
  std::string pos;   // CMU part of speech: "nil", "n", "v", "j", "v_p", ...
  std::vector<CmuSyllable> syllables;
};

// Reads the mapping (e.g. data/cmu_phones.txt). False with a message
// "file:line: reason" in *error on a malformed line or an unreadable file.
bool CmuReadPhoneMap(const std::string& path, CmuPhoneMap* map, std::string* error);
// The same from text already in memory; name is used in the messages.
bool CmuParsePhoneMap(std::string_view text, const std::string& name, CmuPhoneMap* map,
                      std::string* error);

// The transcriber phones of one CMU phone in a syllable of the given
// stress, or null when no line of the mapping covers it.
const std::vector<std::string>* CmuMapPhone(const CmuPhoneMap& map, std::string_view cmu,
                                            int stress);

// Parses one dictionary line. False with the reason in *error when the line
// is malformed, a stress is not 0, 1 or 2, or a phone is not mapped.
bool CmuParseEntry(std::string_view line, const CmuPhoneMap& map, CmuEntry* entry,
                   std::string* error);

// Reads the whole dictionary in file order ("MNCL" and blank lines are
// skipped). False with "file:line: reason" in *error at the first bad line.
bool CmuReadDict(const std::string& path, const CmuPhoneMap& map, std::vector<CmuEntry>* entries,
                 std::string* error);

// Entries set by hand in the dictionary's format (data/lexicon_entries.txt),
// with "//" comment lines. False with "file:line: reason" in *error at the
// first bad line.
bool CmuReadCorrections(const std::string& path, const CmuPhoneMap& map, std::vector<CmuEntry>* entries,
                        std::string* error);
// Each word of the corrections replaces all of the dictionary's entries for
// it (compared in lower case); a word the dictionary lacks is added.
void CmuApplyCorrections(std::vector<CmuEntry>* dict, const std::vector<CmuEntry>& corrections);

// True for the vowels of the transcriber's alphabet (syllabic consonants
// "l=", "m=", "n=", "r=" included).
bool CmuIsVowel(std::string_view phone);

// The entry's pronunciation as the lexicon writes it: phones separated by
// blanks, "." between syllables, "*" (primary) or "~" (secondary) right
// before the vowel of a stressed syllable (before its first phone when it
// has no vowel). For example "d * uh . b l . y ~ uu".
std::string CmuPronunciation(const CmuEntry& entry);

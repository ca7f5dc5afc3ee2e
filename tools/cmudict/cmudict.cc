/*
 * Reads a phone mapping and dictionary entries in a parenthesised format, turning each syllable's
 * CMU phones into the mapping's phones for that syllable's stress. Each file is read whole and
 * split into lines by EachLine. Mapping lines are split into words; entry lines go through Lexer.
 * The mapping must be parsed before any entries, because CmuParseEntry looks up every phone in it.
 * Corrections are read like the dictionary; they drop every dictionary entry with the same word,
 * ignoring ASCII case, and are appended at the end. CmuPronunciation writes an entry back as
 * spaced phones with syllable dots and stress marks.
 */
#include "cmudict/cmudict.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

namespace {

// On failure only error is set and text is left as it was; on success every byte of the file is
// copied, with no newline translation.
bool ReadWhole(const std::string& path, std::string* text, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot be opened";
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

// Calls f(line, number) for each line of text (without its end of line);
// stops and returns false as soon as f does.
template <class F>
bool EachLine(std::string_view text, F f) {
  int number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // When there is no newline, end is npos: the line is the rest of the text and all of it is
    // removed, so a last line without a newline is still visited, and a trailing newline adds no
    // empty line.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Lines ending in "\r\n" are seen without their "\r".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!f(line, ++number)) return false;
  }
  return true;
}

// Only spaces and tabs separate words, and runs of them give no empty words: " a\tb " gives "a"
// and "b".
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> w;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    if (j > i) w.push_back(s.substr(i, j - i));
    i = j;
  }
  return w;
}

// Tokens of a dictionary line: "(", ")", a quoted string (without its
// quotes) or an atom.
struct Token {
  // kEnd is also returned for a quote that is never closed, so callers report the line as ending
  // early.
  enum Kind { kOpen, kClose, kString, kAtom, kEnd } kind;
  std::string_view text;
};

class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}
  Token Next() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    if (i_ >= s_.size()) return {Token::kEnd, {}};
    char c = s_[i_];
    if (c == '(' || c == ')') return {c == '(' ? Token::kOpen : Token::kClose, s_.substr(i_++, 1)};
    if (c == '"') {
      // A quoted string runs to the next quote; there is no escape for a quote inside it.
      size_t end = s_.find('"', i_ + 1);
      if (end == std::string_view::npos) return {Token::kEnd, {}};
      Token t{Token::kString, s_.substr(i_ + 1, end - i_ - 1)};
      i_ = end + 1;
      return t;
    }
    size_t j = i_;
    // An atom also stops at parentheses and quotes, so "(x)" lexes as three tokens without spaces.
    while (j < s_.size() && s_[j] != ' ' && s_[j] != '\t' && s_[j] != '(' && s_[j] != ')' &&
           s_[j] != '"')
      ++j;
    Token t{Token::kAtom, s_.substr(i_, j - i_)};
    i_ = j;
    return t;
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

// Phones of the mapped set, not CMU phones: CmuPronunciation uses them to choose where a
// syllable's stress mark goes.
constexpr std::array<std::string_view, 25> kVowels = {
    "@",  "a",  "e",  "i",  "o",  "u",  "uh", "@@", "aa", "ii", "oo", "uu", "ah",
    "ai", "au", "e@", "ei", "i@", "oi", "ou", "u@", "l=", "m=", "n=", "r="};

}  // namespace

bool CmuParsePhoneMap(std::string_view text, const std::string& name, CmuPhoneMap* map,
                      std::string* error) {
  // Rules read before a bad line stay in the map when parsing fails there.
  map->rules.clear();
  return EachLine(text, [&](std::string_view line, int number) {
    // "//" anywhere cuts the rest of the line.
    size_t comment = line.find("//");
    if (comment != std::string_view::npos) line = line.substr(0, comment);
    std::vector<std::string_view> w = Words(line);
    if (w.empty()) return true;
    auto fail = [&](const std::string& why) {
      *error = name + ":" + std::to_string(number) + ": " + why;
      return false;
    };
    if (w.size() < 3) return fail("expected a CMU phone, its stresses and at least one phone");
    // "*" matches every stress; otherwise the digits listed are matched, so "12" means stress 1 or
    // 2.
    const bool any = w[1] == "*";
    if (!any && w[1].find_first_not_of("012") != std::string_view::npos)
      return fail("stresses must be \"*\" or digits 0, 1, 2: \"" + std::string(w[1]) + "\"");
    CmuPhoneRule r{std::string(w[0]), std::string(w[1]), {}};
    for (size_t k = 2; k < w.size(); ++k) r.phones.emplace_back(w[k]);
    map->rules.push_back(std::move(r));
    return true;
  });
}

bool CmuReadPhoneMap(const std::string& path, CmuPhoneMap* map, std::string* error) {
  std::string text;
  return ReadWhole(path, &text, error) && CmuParsePhoneMap(text, path, map, error);
}

const std::vector<std::string>* CmuMapPhone(const CmuPhoneMap& map, std::string_view cmu,
                                            int stress) {
  const char digit = static_cast<char>('0' + stress);
  // The first matching rule wins, so a rule for particular stresses must come before a "*" rule
  // for the same phone.
  for (const CmuPhoneRule& r : map.rules)
    if (r.cmu == cmu && (r.stresses == "*" || r.stresses.find(digit) != std::string::npos))
      return &r.phones;
  return nullptr;
}

bool CmuParseEntry(std::string_view line, const CmuPhoneMap& map, CmuEntry* entry,
                   std::string* error) {
  Lexer lx(line);
  auto fail = [&](const char* why) {
    *error = why;
    return false;
  };
  // The expected form is ("word" pos (((P1 P2) 1) ((P3) 0))), with whitespace optional around
  // parentheses.
  Token t = lx.Next();
  if (t.kind != Token::kOpen) return fail("an entry begins with \"(\"");
  t = lx.Next();
  if (t.kind != Token::kString || t.text.empty()) return fail("missing the quoted word");
  entry->word.assign(t.text);
  t = lx.Next();
  if (t.kind != Token::kAtom) return fail("missing the part of speech");
  entry->pos.assign(t.text);
  entry->syllables.clear();
  if (lx.Next().kind != Token::kOpen) return fail("missing the syllable list");
  // Syllables are read while each starts with "("; the first other token ends the list and must be
  // ")".
  for (t = lx.Next(); t.kind == Token::kOpen; t = lx.Next()) {
    // One syllable: ((phone...) stress)
    if (lx.Next().kind != Token::kOpen) return fail("a syllable begins with its phone list");
    std::vector<std::string_view> cmu;
    for (t = lx.Next(); t.kind == Token::kAtom; t = lx.Next()) cmu.push_back(t.text);
    if (t.kind != Token::kClose || cmu.empty()) return fail("malformed phone list");
    t = lx.Next();
    if (t.kind != Token::kAtom || t.text.size() != 1 || t.text[0] < '0' || t.text[0] > '2')
      return fail("a syllable's stress is 0, 1 or 2");
    if (lx.Next().kind != Token::kClose) return fail("a syllable ends after its stress");
    CmuSyllable syl;
    syl.stress = t.text[0] - '0';
    for (std::string_view p : cmu) {
      const std::vector<std::string>* to = CmuMapPhone(map, p, syl.stress);
      if (!to) {
        *error = "phone \"" + std::string(p) + "\" with stress " + std::to_string(syl.stress) +
                 " is not in the phone mapping";
        return false;
      }
      // One CMU phone can map to several phones, appended in the mapping's order.
      syl.phones.insert(syl.phones.end(), to->begin(), to->end());
    }
    entry->syllables.push_back(std::move(syl));
  }
  if (t.kind != Token::kClose || entry->syllables.empty()) return fail("malformed syllable list");
  if (lx.Next().kind != Token::kClose) return fail("an entry ends with \")\"");
  if (lx.Next().kind != Token::kEnd) return fail("text after the entry");
  return true;
}

namespace {

// The entries of a file in the dictionary's format; blank lines, a first
// line "MNCL" and (with comments) lines beginning "//" are skipped.
bool ReadEntries(const std::string& path, const CmuPhoneMap& map, bool comments, std::vector<CmuEntry>* entries,
                 std::string* error) {
  std::string text;
  if (!ReadWhole(path, &text, error)) return false;
  entries->clear();
  return EachLine(text, [&](std::string_view line, int number) {
    const std::vector<std::string_view> w = Words(line);
    if (w.empty() || (number == 1 && line == "MNCL") || (comments && w[0].starts_with("//"))) return true;
    CmuEntry e;
    if (!CmuParseEntry(line, map, &e, error)) {
      *error = path + ":" + std::to_string(number) + ": " + *error;
      return false;
    }
    entries->push_back(std::move(e));
    return true;
  });
}

}  // namespace

bool CmuReadDict(const std::string& path, const CmuPhoneMap& map, std::vector<CmuEntry>* entries,
                 std::string* error) {
  return ReadEntries(path, map, false, entries, error);
}

bool CmuReadCorrections(const std::string& path, const CmuPhoneMap& map, std::vector<CmuEntry>* entries,
                        std::string* error) {
  return ReadEntries(path, map, true, entries, error);
}

void CmuApplyCorrections(std::vector<CmuEntry>* dict, const std::vector<CmuEntry>& corrections) {
  // Only ASCII letters are lowered, so other bytes must match exactly.
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  std::vector<std::string> words;
  for (const CmuEntry& e : corrections) words.push_back(lower(e.word));
  // All dictionary entries of a corrected word are removed, homographs included, and the
  // corrections are added at the end, so a corrected word moves to the end of the list.
  std::erase_if(*dict, [&](const CmuEntry& e) {
    return std::find(words.begin(), words.end(), lower(e.word)) != words.end();
  });
  dict->insert(dict->end(), corrections.begin(), corrections.end());
}

bool CmuIsVowel(std::string_view phone) {
  return std::find(kVowels.begin(), kVowels.end(), phone) != kVowels.end();
}

std::string CmuPronunciation(const CmuEntry& entry) {
  std::string out;
  auto put = [&](std::string_view s) {
    if (!out.empty()) out += ' ';
    out += s;
  };
  for (size_t k = 0; k < entry.syllables.size(); ++k) {
    const CmuSyllable& syl = entry.syllables[k];
    if (k > 0) put(".");
    auto vowel = std::find_if(syl.phones.begin(), syl.phones.end(),
                              [](const std::string& p) { return CmuIsVowel(p); });
    // A syllable with no vowel takes its stress mark before its first phone.
    if (vowel == syl.phones.end()) vowel = syl.phones.begin();
    for (auto p = syl.phones.begin(); p != syl.phones.end(); ++p) {
      // Stress 1 puts "*" and stress 2 puts "~" before the vowel: syllables {h, e, l} at stress 1
      // and {ou} at 0 give "h * e l . ou".
      if (p == vowel && syl.stress > 0) put(syl.stress == 1 ? "*" : "~");
      put(*p);
    }
  }
  return out;
}

/*
 * Parses the tagged word list with a small cursor parser: the helpers skip blanks, match one
 * character or take an atom, each advancing a shared index. PoslexParseEntry walks an entry as an
 * opening parenthesis, a quoted word, a list of (tag number) pairs, an empty list and the closing
 * parenthesis, and refuses anything after it. PoslexRead applies it to every non-blank line and
 * prefixes any error with the file and line number.
 */
#include "poslex.h"

#include <cstdlib>
#include <fstream>

namespace {

// '\r' counts as a blank so lines with CRLF endings parse. Newlines never occur because lines come
// from getline.
void SkipBlanks(std::string_view s, size_t* i) {
  while (*i < s.size() && (s[*i] == ' ' || s[*i] == '\t' || s[*i] == '\r')) ++*i;
}

// Blanks are skipped before every expected character, so any punctuation may be spaced out.
bool Expect(std::string_view s, size_t* i, char c) {
  SkipBlanks(s, i);
  if (*i >= s.size() || s[*i] != c) return false;
  ++*i;
  return true;
}

// An atom up to a blank or a parenthesis.
std::string_view Atom(std::string_view s, size_t* i) {
  // The atom may be empty at a parenthesis or at the end of the line. The caller treats an empty
  // tag or number as an error.
  SkipBlanks(s, i);
  size_t j = *i;
  while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '(' && s[j] != ')') ++j;
  std::string_view a = s.substr(*i, j - *i);
  *i = j;
  return a;
}

}  // namespace

bool PoslexParseEntry(std::string_view line, PoslexEntry* entry, std::string* error) {
  size_t i = 0;
  auto fail = [&](const char* why) {
    *error = why;
    return false;
  };
  if (!Expect(line, &i, '(') || !Expect(line, &i, '"')) return fail("an entry begins with (\"");
  // The word runs to the next quote, so a word cannot contain one. An empty word is refused.
  const size_t end = line.find('"', i);
  if (end == std::string_view::npos || end == i) return fail("missing the quoted word");
  entry->word.assign(line.substr(i, end - i));
  i = end + 1;
  // The tags are cleared only after the word is read. On a later failure the entry is left partly
  // filled.
  entry->tags.clear();
  if (!Expect(line, &i, '(')) return fail("missing the tag list");
  // The loop stops at the first character that is not '(', which must be the ')' closing the tag
  // list.
  while (Expect(line, &i, '(')) {
    std::string_view tag = Atom(line, &i);
    // The number is copied into a std::string so strtod sees a terminator. A nonzero *stop means
    // trailing characters, as in "x".
    std::string number(Atom(line, &i));
    char* stop = nullptr;
    const double p = std::strtod(number.c_str(), &stop);
    if (tag.empty() || number.empty() || *stop || !Expect(line, &i, ')'))
      return fail("a tag is a pair (tag log-probability)");
    entry->tags.push_back({std::string(tag), p});
  }
  // The tag list, then an empty list and the entry close.
  if (!Expect(line, &i, ')') || !Expect(line, &i, '(') || !Expect(line, &i, ')') ||
      !Expect(line, &i, ')'))
    return fail("malformed entry end");
  SkipBlanks(line, &i);
  if (i != line.size()) return fail("text after the entry");
  return true;
}

bool PoslexRead(const std::string& path, std::vector<PoslexEntry>* entries, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot be opened";
    return false;
  }
  entries->clear();
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // Blank lines are skipped anywhere. "MNCL" is skipped only as the first line.
    if (line.find_first_not_of(" \t\r") == std::string::npos || (number == 1 && line == "MNCL"))
      continue;
    PoslexEntry e;
    if (!PoslexParseEntry(line, &e, error)) {
      *error = path + ":" + std::to_string(number) + ": " + *error;
      return false;
    }
    entries->push_back(std::move(e));
  }
  return true;
}

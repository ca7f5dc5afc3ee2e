/*
 * Turns the text of the three rule tables into EtagRules rows. ForEachRow cuts the text into lines
 * and Fields splits each line at blanks. Lines that are blank or begin with "//" are skipped, and
 * every other line goes to a lambda for its table, which checks the fields and appends one row.
 * The first refused line stops the parse with "FILE, line N: reason". Each parser clears its
 * vector first, so after a failure it holds only the rows above the bad line. EtagReadRules reads
 * all three files, parses them in order and empties every table if any step fails.
 */
#include "modules/etag/etag_rules.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// '\n' is not a blank here because ForEachRow has already cut the text at newlines. '\r' is a
// blank, so a CRLF line ends up with no trailing "\r" field.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Returns views into line, so they live only as long as the text passed to ForEachRow. Runs of
// blanks give no empty fields, and a line of blanks gives an empty vector.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    size_t b = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > b) out.push_back(line.substr(b, i - b));
  }
  return out;
}

// Calls row(fields, &why) for every line that is neither blank nor a
// comment; the first refusal stops with the file and line in *error.
template <typename Row>
bool ForEachRow(std::string_view text, const char* file, std::string* error, Row row) {
  // Counts every line, including blank and comment lines, so the number in an error matches the
  // file's own line numbering.
  int line_no = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line with no newline still runs. After a final "\n", at equals the size and the loop
    // ends without an extra empty line.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++line_no;
    std::vector<std::string_view> f = Fields(line);
    // A comment is a first field that begins with "//", so "//x" counts as one. Text after a row's
    // last field is never treated as a comment.
    if (f.empty() || f[0].substr(0, 2) == "//") continue;
    std::string why;
    if (!row(f, &why)) {
      *error = std::string(file ? file : "?") + ", line " + std::to_string(line_no) + ": " + why;
      return false;
    }
  }
  return true;
}

// A single tag: non-empty and without "/". Blanks cannot occur because the argument is always one
// field.
bool ValidTag(std::string_view tag) { return !tag.empty() && tag.find('/') == tag.npos; }

bool ParseInt(std::string_view s, int* v) {
  // At most three characters, so n stays between -999 and 999 and cannot overflow. That is enough
  // for the type (1 to 5) and the position (-3 to +3).
  if (s.empty() || s.size() > 3) return false;
  int sign = 1;
  size_t i = 0;
  if (s[0] == '-' || s[0] == '+') {
    sign = s[0] == '-' ? -1 : 1;
    i = 1;
  }
  // A lone "+" or "-" has no digits and is refused.
  if (i == s.size()) return false;
  int n = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    n = n * 10 + (s[i] - '0');
  }
  *v = sign * n;
  return true;
}

// "TYPE:ARGUMENT@POSITION".
bool ParseCondition(std::string_view s, EtagCondition* c, std::string* why) {
  size_t colon = s.find(':');
  // The last "@" is taken, so an argument may itself contain "@". For "2:a@b@1" the argument is
  // "a@b" and the position is 1.
  size_t at = s.rfind('@');
  // at <= colon + 1 refuses an "@" that comes before the colon and also an empty argument, as in
  // "2:@1".
  if (colon == s.npos || at == s.npos || at <= colon + 1) {
    *why = "condition \"" + std::string(s) + "\" is not TYPE:ARGUMENT@POSITION";
    return false;
  }
  if (!ParseInt(s.substr(0, colon), &c->type) || c->type < ETAG_COND_TAG ||
      c->type > ETAG_COND_AFTER) {
    *why = "condition \"" + std::string(s) + "\": type is not 1 to 5";
    return false;
  }
  if (!ParseInt(s.substr(at + 1), &c->pos) || c->pos < -ETAG_WINDOW || c->pos > ETAG_WINDOW) {
    *why = "condition \"" + std::string(s) + "\": position is not -3 to +3";
    return false;
  }
  // Type and position are written into *c before the argument is checked, so on failure *c is
  // partly filled. The caller discards it.
  c->arg = std::string(s.substr(colon + 1, at - colon - 1));
  if (c->type == ETAG_COND_TAG && !EtagValidTagList(c->arg)) {
    *why = "condition \"" + std::string(s) + "\": bad tag list";
    return false;
  }
  return true;
}

// Binary mode keeps any "\r" characters. Fields later treats them as blanks.
bool ReadFile(const char* name, std::string* text, std::string* error) {
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    *error = std::string("cannot read \"") + name + "\"";
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

}  // namespace

// Besides the "/" rules, a tag may hold no blank, newline or NUL. "NN|POS/VBZ" passes, while "NN/"
// and "NN//VB" fail.
bool EtagValidTagList(std::string_view list) {
  // No empty tag: no "/" first, last or doubled. Checked in place: the
  // compiled rules' lists are checked at every start from the image.
  if (list.empty() || list.front() == '/' || list.back() == '/' || list.find("//") != list.npos) return false;
  for (char c : list)
    if (IsBlank(c) || c == '\n' || c == '\0') return false;
  return true;
}

bool EtagParseSuffixes(std::string_view text, const char* file, std::vector<EtagSuffix>* out,
                       std::string* error) {
  // Clearing first means a second call never appends to rows from an earlier table.
  out->clear();
  return ForEachRow(text, file, error, [&](const std::vector<std::string_view>& f, std::string* why) {
    if (f.size() != 2) {
      *why = "expected SUFFIX TAG-LIST";
      return false;
    }
    if (!EtagValidTagList(f[1])) {
      *why = "bad tag list \"" + std::string(f[1]) + "\"";
      return false;
    }
    out->push_back({std::string(f[0]), std::string(f[1])});
    return true;
  });
}

bool EtagParseLexical(std::string_view text, const char* file, std::vector<EtagLexicalRule>* out,
                      std::string* error) {
  out->clear();
  return ForEachRow(text, file, error, [&](const std::vector<std::string_view>& f, std::string* why) {
    EtagLexicalRule r;
    // Three fields mean no required list and four fields mean one. The new tag is always the last
    // field.
    if (f.size() != 3 && f.size() != 4) {
      *why = "expected ARGUMENT TYPE [REQUIRED-LIST] NEW-TAG";
      return false;
    }
    // The type must be one digit, 0 to 9, which covers every EtagLexicalType value. "12" fails on
    // length.
    if (f[1].size() != 1 || f[1][0] < '0' || f[1][0] > '9') {
      *why = "rule type \"" + std::string(f[1]) + "\" is not 0 to 9";
      return false;
    }
    r.arg = std::string(f[0]);
    r.type = f[1][0] - '0';
    if (f.size() == 4) {
      std::string_view req = f[2];
      // "[]" has size 2 and is refused, so a required list is never empty. An empty r.required
      // therefore always means the row had no list.
      if (req.size() < 3 || req.front() != '[' || req.back() != ']' ||
          !EtagValidTagList(req.substr(1, req.size() - 2))) {
        *why = "required list \"" + std::string(req) + "\" is not [TAG/...]";
        return false;
      }
      r.required = std::string(req.substr(1, req.size() - 2));
    }
    // The new tag is one tag, not a list, so "RBR/JJ" is refused.
    if (!ValidTag(f.back())) {
      *why = "bad new tag \"" + std::string(f.back()) + "\"";
      return false;
    }
    r.tag = std::string(f.back());
    out->push_back(std::move(r));
    return true;
  });
}

bool EtagParseContextual(std::string_view text, const char* file,
                         std::vector<EtagContextRule>* out, std::string* error) {
  out->clear();
  return ForEachRow(text, file, error, [&](const std::vector<std::string_view>& f, std::string* why) {
    EtagContextRule r;
    // A row has KIND, ARROW, "if", then a condition, and then pairs of connective and condition.
    // That makes the field count 4, 6, 8 and so on, so a dangling "or" gives an odd count and is
    // refused here.
    if (f.size() < 4 || f[2] != "if" || f.size() % 2 != 0) {
      *why = "expected KIND SOURCE->TARGET if CONDITION [or|and CONDITION]...";
      return false;
    }
    if (f[0] != "n" && f[0] != "y") {
      *why = "kind \"" + std::string(f[0]) + "\" is not n or y";
      return false;
    }
    r.kind = f[0][0];
    size_t arrow = f[1].find("->");
    if (arrow == f[1].npos || !EtagValidTagList(f[1].substr(0, arrow)) ||
        !ValidTag(f[1].substr(arrow + 2))) {
      *why = "\"" + std::string(f[1]) + "\" is not SOURCE-LIST->TARGET";
      return false;
    }
    r.source = std::string(f[1].substr(0, arrow));
    r.target = std::string(f[1].substr(arrow + 2));
    // The first group opens before the loop. Each "and" opens a new group, and each "or" adds to
    // the current one.
    r.groups.emplace_back();
    for (size_t i = 3; i < f.size(); i += 2) {
      if (i > 3) {
        if (f[i - 1] == "and") {
          r.groups.emplace_back();
        } else if (f[i - 1] != "or") {
          *why = "\"" + std::string(f[i - 1]) + "\" where \"or\" or \"and\" was expected";
          return false;
        }
      }
      // This check runs before the condition is added. A fourth "and" group makes the group count
      // 4, which is more than 3, and a fifth "or" alternative finds 4 already in the group. Both
      // are refused.
      if (r.groups.size() > ETAG_MAX_GROUPS || r.groups.back().size() >= ETAG_MAX_ALTERNATIVES) {
        *why = "more than 3 groups of 4 conditions";
        return false;
      }
      EtagCondition c;
      // ParseCondition writes its own reason into *why, which ForEachRow then prefixes with the
      // file and line.
      if (!ParseCondition(f[i], &c, why)) return false;
      r.groups.back().push_back(std::move(c));
    }
    out->push_back(std::move(r));
    return true;
  });
}

bool EtagReadRules(const char* suffix_file, const char* lexical_file, const char* contextual_file,
                   EtagRules* rules, std::string* error) {
  std::string a, b, c;
  // The && chain stops at the first failure, so *error describes only that one. No file is parsed
  // unless all three could be read.
  bool ok = ReadFile(suffix_file, &a, error) && ReadFile(lexical_file, &b, error) &&
            ReadFile(contextual_file, &c, error) &&
            EtagParseSuffixes(a, suffix_file, &rules->suffixes, error) &&
            EtagParseLexical(b, lexical_file, &rules->lexical, error) &&
            EtagParseContextual(c, contextual_file, &rules->contextual, error);
  // Resets every table, including any that parsed before the failing one.
  if (!ok) *rules = EtagRules{};
  return ok;
}

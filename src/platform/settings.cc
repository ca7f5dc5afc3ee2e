/*
 * Reads an INI-style settings file into sections of name/value pairs and answers lookups by
 * section and name, folding ASCII case. PlatSettingsLoad reads up to the size limit, expands the
 * directory marker over the whole text, then parses. Parsing never fails; each skipped line adds
 * an "origin:line: what" problem instead. The parser merges repeated sections and repeated names,
 * so a lookup finds at most one match. PlatSettingsDword layers PlatParseDword and a fallback over
 * PlatSettingsFind.
 */
#include "platform/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Lines are split on '\n' first, so a CRLF ending leaves only the '\r' to trim.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Only ASCII letters fold; any other byte must match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

void Problem(PlatSettings& s, std::string_view origin, size_t line, const char* what) {
  std::string p(origin);
  p += ':';
  p += std::to_string(line);
  p += ": ";
  p += what;
  s.problems.push_back(std::move(p));
}

PlatSettingsSection* FindSection(PlatSettings& s, std::string_view name) {
  for (PlatSettingsSection& sec : s.sections) {
    if (SameName(sec.name, name)) return &sec;
  }
  return nullptr;
}

const PlatSettingsSection* FindSection(const PlatSettings& s, std::string_view name) {
  for (const PlatSettingsSection& sec : s.sections) {
    if (SameName(sec.name, name)) return &sec;
  }
  return nullptr;
}

}  // namespace

std::string PlatSettingsPath(std::string_view data_dir) {
  const char* env = std::getenv(kPlatSettingsEnv);
  if (env != nullptr && env[0] != '\0') return env;
  // An empty data directory means the current one. A slash is added only when missing, so "/data"
  // and "/data/" give the same path.
  std::string path(data_dir.empty() ? std::string_view(".") : data_dir);
  if (path.back() != '/') path.push_back('/');
  path.append(kPlatSettingsFile);
  return path;
}

PlatSettings PlatSettingsParse(std::string_view text, std::string_view origin) {
  PlatSettings s;
  s.path = origin;
  PlatSettingsSection* current = nullptr;
  bool skipping = false;  // inside a section whose header was refused
  size_t line_no = 0;
  // A last line without '\n' is still parsed, and a final '\n' ends the loop without an extra
  // empty line.
  while (!text.empty()) {
    ++line_no;
    size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line_no == 1 && raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);  // UTF-8 mark
    std::string_view line = Trim(raw);
    // ';' and '#' start a comment only at the start of a line; later in a line they belong to the
    // value.
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.find('\0') != std::string_view::npos) {
      Problem(s, origin, line_no, "NUL byte in line, line ignored");
      continue;
    }
    // A refused header clears `current` and sets `skipping`, so the values under it are dropped
    // without a problem line each.
    if (line.front() == '[') {
      if (line.back() != ']') {
        Problem(s, origin, line_no, "section header without closing ']', section ignored");
        current = nullptr;
        skipping = true;
        continue;
      }
      std::string_view name = Trim(line.substr(1, line.size() - 2));
      if (name.empty()) {
        Problem(s, origin, line_no, "empty section name, section ignored");
        current = nullptr;
        skipping = true;
        continue;
      }
      // A repeated header reopens the earlier section, so its values merge. push_back may move the
      // sections, which is why `current` is taken again from back().
      current = FindSection(s, name);
      if (current == nullptr) {
        s.sections.push_back(PlatSettingsSection{std::string(name), {}});
        current = &s.sections.back();
      }
      skipping = false;
      continue;
    }
    if (current == nullptr) {
      if (!skipping) Problem(s, origin, line_no, "value outside any section, line ignored");
      continue;
    }
    // The first '=' splits the line, so "a = b=c" gives name "a" and value "b=c".
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      Problem(s, origin, line_no, "line without '=', line ignored");
      continue;
    }
    std::string_view name = Trim(line.substr(0, eq));
    std::string_view value = Trim(line.substr(eq + 1));
    if (name.empty()) {
      Problem(s, origin, line_no, "value without a name, line ignored");
      continue;
    }
    // Quotes keep leading and trailing blanks of a value.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      // Only one outer pair is removed and there is no escaping. "\"\"" gives an empty value, and
      // a lone '"' stays.
      value = value.substr(1, value.size() - 2);
    }
    PlatSettingsValue* found = nullptr;
    for (PlatSettingsValue& v : current->values) {
      if (SameName(v.name, name)) found = &v;
    }
    if (found != nullptr) {
      found->value = std::string(value);  // a later line replaces an earlier one
    } else {
      current->values.push_back(PlatSettingsValue{std::string(name), std::string(value)});
    }
  }
  return s;
}

std::string PlatSettingsExpand(std::string_view text, const std::string& path,
                               std::vector<std::string>* problems) {
  const std::string_view marker = kPlatSettingsDirMarker;
  if (text.find(marker) == std::string_view::npos) return std::string(text);
  // For a path of "a.reg" the directory is ".", for "/a.reg" it is "/", and for "x/a.reg" it is
  // "x". realpath then makes it absolute and fails when it does not exist.
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  char* resolved = realpath(dir.c_str(), nullptr);
  std::string full = resolved != nullptr ? resolved : "";
  std::free(resolved);
  // A line end in the directory would split a value when the expanded text is parsed line by line.
  if (full.empty() || full.find_first_of("\n\r") != std::string::npos) {
    if (problems)
      problems->push_back(path + ": the directory of the file cannot be resolved, " + std::string(marker) +
                          " left as it is");
    return std::string(text);
  }
  if (full == "/") full.clear();  // "%SETTINGS_DIR%/x" is then "/x"
  std::string out;
  out.reserve(text.size());
  // The search resumes after each replaced marker, so text taken from the directory is never
  // searched again.
  for (size_t at = 0;;) {
    const size_t next = text.find(marker, at);
    if (next == std::string_view::npos) {
      out.append(text.substr(at));
      break;
    }
    out.append(text.substr(at, next - at));
    out.append(full);
    at = next + marker.size();
  }
  return out;
}

PlatSettings PlatSettingsLoad(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    int err = errno;
    PlatSettings s;
    s.path = path;
    // A missing file, or a path through a non-directory, means no settings and is not a problem.
    if (err != ENOENT && err != ENOTDIR) {
      s.problems.push_back(path + ": cannot be read (" + std::strerror(err) + "), defaults used");
    }
    return s;
  }
  std::string text;
  char buf[4096];
  bool too_large = false;
  bool failed = false;
  for (;;) {
    size_t n = std::fread(buf, 1, sizeof buf, f);
    text.append(buf, n);
    // At most one 4096-byte block beyond the limit is read. A file of exactly
    // kPlatSettingsMaxBytes still passes, because the next read returns 0 bytes.
    if (text.size() > kPlatSettingsMaxBytes) {
      too_large = true;
      break;
    }
    // A short read means end of file or an error; ferror tells them apart.
    if (n < sizeof buf) {
      failed = std::ferror(f) != 0;
      break;
    }
  }
  std::fclose(f);
  if (too_large || failed) {
    PlatSettings s;
    s.path = path;
    s.problems.push_back(path + (too_large ? ": larger than 1 MiB, not a settings file, defaults used"
                                           : ": read error, defaults used"));
    return s;
  }
  std::vector<std::string> problems;
  // Markers are expanded before parsing, so they are replaced in names and comments too. Expansion
  // problems go ahead of the parser's.
  text = PlatSettingsExpand(text, path, &problems);
  PlatSettings s = PlatSettingsParse(text, path);
  s.problems.insert(s.problems.begin(), problems.begin(), problems.end());
  s.found = true;
  return s;
}

// The pointer points into `s` and stays valid only while `s` is unchanged.
const std::string* PlatSettingsFind(const PlatSettings& s, std::string_view section,
                                    std::string_view name) {
  const PlatSettingsSection* sec = FindSection(s, section);
  if (sec == nullptr) return nullptr;
  for (const PlatSettingsValue& v : sec->values) {
    if (SameName(v.name, name)) return &v.value;
  }
  return nullptr;
}

std::string PlatSettingsString(const PlatSettings& s, std::string_view section,
                               std::string_view name, std::string_view fallback) {
  const std::string* v = PlatSettingsFind(s, section, name);
  return v != nullptr ? *v : std::string(fallback);
}

bool PlatParseDword(std::string_view text, uint32_t* out) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  unsigned base = 10;
  // "0x" needs a digit after it. "0x" alone is read as decimal and refused at the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // A sign and a prefix combine, as in "-0x10". A sign alone leaves nothing and is refused.
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (base == 16 && Lower(c) >= 'a' && Lower(c) <= 'f') {
      d = static_cast<unsigned>(Lower(c) - 'a' + 10);
    } else {
      return false;
    }
    v = v * base + d;
    // Checking after each digit keeps v under 2^36, so the 64-bit value never overflows.
    if (v > std::numeric_limits<uint32_t>::max()) return false;
  }
  if (negative) {
    // A negative number must fit a signed 32-bit value; it is kept as its
    // two's complement, as a DWORD written from a signed value would be.
    if (v > 0x80000000u) return false;
    // "-1" gives v = 1, then (~1 + 1) & 0xFFFFFFFF = 0xFFFFFFFF. "-2147483648" gives 0x80000000,
    // the most negative 32-bit value.
    v = (~v + 1) & 0xFFFFFFFFu;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

uint32_t PlatSettingsDword(const PlatSettings& s, std::string_view section,
                           std::string_view name, uint32_t fallback) {
  const std::string* v = PlatSettingsFind(s, section, name);
  uint32_t out;
  // A value that is present but is not a number falls back silently, without a problem line.
  if (v == nullptr || !PlatParseDword(*v, &out)) return fallback;
  return out;
}

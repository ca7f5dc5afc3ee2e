// File search for data and description files.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

#include "kernel/static_data.h"

namespace {

// A resolved candidate longer than this is rejected even when the file exists: 258 characters
// pass, 259 do not.
constexpr size_t kMaxCandidate = 258;

// Backslashes become slashes and a drive prefix "X:" goes.
std::string Normalise(const char* name) {
  std::string s = name ? name : "";
  // The drive prefix goes before backslashes turn into slashes, so "C:\a\b.txt" becomes
  // "/a/b.txt".
  if (s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':') s.erase(0, 2);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

std::string CurrentDir() {
  std::vector<char> buf(4096);
  if (!getcwd(buf.data(), buf.size())) return "/";
  return buf.data();
}

// Makes a path absolute and resolves "." and ".." without touching the disk.
std::string Absolute(const std::string& path) {
  std::string full = !path.empty() && path[0] == '/' ? path : CurrentDir() + "/" + path;
  std::vector<std::string> parts;
  size_t i = 0;
  // The bound includes size() so the part after the last slash is kept; empty parts and "." are
  // dropped and ".." above the root is ignored, so "/a/./b/../c" gives "/a/c".
  while (i <= full.size()) {
    size_t j = full.find('/', i);
    if (j == std::string::npos) j = full.size();
    std::string part = full.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool Try(const std::string& candidate, std::string* found) {
  // A moved image's old directory (named by its records) stands for its new one.
  std::string full = SycImageRelocated(Absolute(candidate).c_str());
  if (full.size() > kMaxCandidate || !Exists(full)) return false;
  *found = full;
  return true;
}

}  // namespace

std::string SycFindFile(const char* name, std::initializer_list<const char*> dirs,
                        std::string* dir) {
  std::string n = Normalise(name);
  std::string found;
  bool ok = false;
  if (n.empty()) {
    ok = false;
  } else if (n.rfind("./", 0) == 0 || n.rfind("../", 0) == 0 || n == "." || n == "..") {
    ok = Try(n, &found);
  } else {
    bool absolute = n[0] == '/';
    if (absolute) ok = Try(n, &found);
    // An absolute name not found as given is retried under each directory with its leading slashes
    // stripped: "/x/y" becomes "x/y".
    std::string rel = n.substr(n.find_first_not_of('/') == std::string::npos
                                   ? n.size()
                                   : n.find_first_not_of('/'));
    for (const char* d : dirs) {
      if (ok || rel.empty()) break;
      std::string base = Normalise(d);
      // An empty directory entry leaves the name relative, so Absolute puts it under the current
      // directory.
      ok = Try(base.empty() ? rel : base + "/" + rel, &found);
    }
  }
  if (!ok) {
    if (dir) dir->clear();
    return "";
  }
  if (dir) *dir = found.substr(0, found.rfind('/') + 1);
  return found;
}

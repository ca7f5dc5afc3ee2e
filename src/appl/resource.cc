/*
 * Compiles a resource file of key/value lines into static data as a linked list of entries, and
 * answers lookups on it. The list starts with a header entry whose key is empty and whose value is
 * the file's directory. SycLoadResources resets the shared state, finds the file record, compiles
 * it through LoadResourceFile and checks the list with ValidList. It then records the area, the
 * header offset and the directory. SycResource joins its words with dots into a key and walks the
 * list from the header.
 */
#include "appl/resource.h"

#include <cstring>
#include <string>
#include <vector>

#include "appl/fgetuns.h"
#include "appl/stored.h"
#include "kernel/trace.h"

namespace {

// Module state shared by every function below: the area and header offset of the loaded list, and
// the directory returned to callers, which always ends with a slash.
struct ResourceState {
  int area = SYC_AREA_INIT;
  SycOff header = 0;        // the header entry, 0 when no file was loaded
  std::string directory = std::string(SYC_DEFAULT_DIR) + "/";
  std::string image_dir;
};

ResourceState& State() {
  static ResourceState s;
  return s;
}

struct Line {
  std::string key, value;
};

// Splits one logical line into key and value.
Line SplitLine(const char* p) {
  // With a colon, the key is the text before the first colon with trailing blanks cut, and the
  // value follows the colon and its blanks, so "voice : fr" gives "voice" and "fr". Without a
  // colon, the first blank-free word is the key and the rest is the value.
  Line l;
  if (const char* colon = std::strchr(p, ':')) {
    size_t n = static_cast<size_t>(colon - p);
    while (n > 0 && SycIsBlank(p[n - 1])) --n;
    l.key.assign(p, n);
    const char* v = colon + 1;
    while (SycIsBlank(*v)) ++v;
    l.value = v;
  } else {
    const char* e = p;
    while (*e && !SycIsBlank(*e)) ++e;
    l.key.assign(p, e);
    while (SycIsBlank(*e)) ++e;
    l.value = e;
  }
  return l;
}

// Compiles the resource file of rec into static data.
int LoadResourceFile(void*, SycStadFile* rec, void*) {
  FILE* f = std::fopen(rec->name, "r");
  if (f == nullptr) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "Impossible to open ressource file %s\n", rec->name);
    return 0;
  }
  std::vector<Line> lines;
  char buf[SYC_RESOURCE_LINE];
  SycLineStatus st;
  while (const char* p = fgetuns(buf, sizeof buf, f, &st)) lines.push_back(SplitLine(p));
  std::fclose(f);
  if (st != SYC_LINE_END) return 0;  // already reported by fgetuns

  const int area = SYC_AREA_INIT;
  char dir[SYC_STAD_NAME];
  SycDirectoryOf(rec->name, dir, sizeof dir);
  size_t dir_len = std::strlen(dir);
  // Room for the entry, the empty key's terminator and the directory with its terminator.
  SycOff head = SycStaticDataCalloc(area, 1, sizeof(SycResourceEntry) + 1 + dir_len + 1);
  if (head == 0) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr,
               "Impossible to get static memory for \n ressource file header\n\t%s\n", rec->name);
    return 0;
  }
  // Header: key "" then the directory, right after the entry.
  {
    uint8_t* base = SycStaticPtr<uint8_t>(area, head);
    auto* e = reinterpret_cast<SycResourceEntry*>(base);
    char* text = reinterpret_cast<char*>(base + sizeof(SycResourceEntry));
    text[0] = '\0';
    std::memcpy(text + 1, dir, dir_len + 1);
    e->key = head + sizeof(SycResourceEntry);
    e->value = e->key + 1;
    e->next = 0;
  }
  if (!lines.empty()) {
    // All entries in one block: entries first, then their texts.
    size_t size = lines.size() * sizeof(SycResourceEntry);
    // Each line adds its key and value plus two terminators: lines "a:b" and "cd: e" add 4 and 5
    // bytes after the two entries.
    for (const Line& l : lines) size += l.key.size() + l.value.size() + 2;
    // A size beyond UINT32_MAX is treated as a failed allocation.
    SycOff block = size <= UINT32_MAX ? SycStaticDataMalloc(area, size) : 0;
    if (block == 0) {
      SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "missing static memory for ressource file\n\t%s\n",
                 rec->name);
      // Releases the header so a failed load leaves nothing allocated.
      SycStaticDataFree(area, head);
      return 0;
    }
    SycOff text = block + static_cast<SycOff>(lines.size() * sizeof(SycResourceEntry));
    for (size_t i = 0; i < lines.size(); ++i) {
      // Pointers are taken anew for each entry: they are never kept.
      SycOff eo = block + static_cast<SycOff>(i * sizeof(SycResourceEntry));
      auto* e = SycStaticPtr<SycResourceEntry>(area, eo);
      e->key = text;
      std::memcpy(SycStaticPtr<char>(area, text), lines[i].key.c_str(), lines[i].key.size() + 1);
      text += static_cast<SycOff>(lines[i].key.size() + 1);
      e->value = text;
      std::memcpy(SycStaticPtr<char>(area, text), lines[i].value.c_str(),
                  lines[i].value.size() + 1);
      text += static_cast<SycOff>(lines[i].value.size() + 1);
      // The last entry ends the list with offset 0.
      e->next = i + 1 < lines.size() ? eo + static_cast<SycOff>(sizeof(SycResourceEntry)) : 0;
    }
    // Linking the block after the header makes the header the first entry every lookup sees.
    SycStaticPtr<SycResourceEntry>(area, head)->next = block;
  }
  rec->data = head;
  return 1;
}

// Checks a list read from static data (possibly from an image on disk):
// every entry and text must lie in memory of the area.
bool ValidList(int area, SycOff head) {
  int count = 0;
  for (SycOff o = head; o != 0; ++count) {
    // The count bound stops a looping list, and the alignment and range checks come before any
    // entry is read.
    if (count > SYC_DATA_NB * 64 || o % alignof(SycResourceEntry) != 0 ||
        !SycStaticValid(area, o, sizeof(SycResourceEntry)))
      return false;
    const auto* e = SycStaticPtr<SycResourceEntry>(area, o);
    if (!SycStoredString(area, e->key, SYC_RESOURCE_LINE) ||
        !SycStoredString(area, e->value, SYC_STAD_NAME + SYC_RESOURCE_LINE))
      return false;
    o = e->next;
  }
  return true;
}

std::string WithSlash(std::string dir) {
  // An empty directory means the current one; otherwise a slash is appended if missing, so "img"
  // becomes "img/".
  if (dir.empty()) return "./";
  if (dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

const char* SycDirectoryOf(const char* path, char* out, int size) {
  // Keeps the path up to and including its last slash, so "/a/b/rsrc.dsc" gives "/a/b/". A null
  // path or one with no slash gives "./", and a longer result is cut to size.
  if (size <= 0) return out;
  const char* slash = path ? std::strrchr(path, '/') : nullptr;
  if (slash == nullptr) {
    std::snprintf(out, static_cast<size_t>(size), "./");
  } else {
    int n = static_cast<int>(slash - path) + 1;
    std::snprintf(out, static_cast<size_t>(size), "%.*s", n, path);
  }
  return out;
}

void SycSetImageDirectory(const char* dir) {
  // A null or empty name clears the image directory.
  State().image_dir = (dir && *dir) ? WithSlash(dir) : "";
}
const char* SycImageDirectory() { return State().image_dir.c_str(); }

void SycResourcesForget() {
  ResourceState& s = State();
  // Keeps the area and the image directory; only the loaded list and the returned directory are
  // reset.
  s.header = 0;
  s.directory = std::string(SYC_DEFAULT_DIR) + "/";
}

bool SycLoadResources(const char* file) {
  ResourceState& s = State();
  SycResourcesForget();
  if (file == nullptr || file[0] == '\0') file = "rsrc.dsc";
  SycStadFile* rec = SycGetStad(SYC_AREA_INIT, SYC_STAD_COMPILE, file, {"", SYC_DEFAULT_DIR});
  // A missing resource file is not an error; lookups then find no key.
  if (rec == nullptr) return true;  // no resource file: no resources
  if (rec->state == SYC_STAD_NOT_LOADED && SycStadArea(rec) == SYC_AREA_INIT &&
      SycFindFile(rec->name, {""}).empty())
    return true;
  SycTrace(SYC_TRACE_PLAIN, "Ressources in\t\t\t%s\n", rec->name);
  int area = SycStadArea(rec);
  // The area comes from the record, so the list is read from wherever it was loaded, and it is
  // checked before any lookup uses it.
  if (!SycLoadStad(LoadResourceFile, nullptr, rec, nullptr) || !ValidList(area, rec->data)) {
    SYC_REPORT(SYC_TRACE_PERTE, nullptr, "Impossible read of ressources file %s\n", rec->name);
    return false;
  }
  s.area = area;
  s.header = rec->data;
  if (!s.image_dir.empty()) {
    // An image directory, when set, takes the place of the resource file's own directory.
    s.directory = s.image_dir;
  } else {
    s.directory = SycStaticPtr<char>(area, SycStaticPtr<SycResourceEntry>(area, s.header)->value);
  }
  return true;
}

const char* SycResourceDirectory() { return State().directory.c_str(); }

const char* SycResource(const char** dir, std::initializer_list<const char*> words) {
  ResourceState& s = State();
  if (dir) *dir = s.directory.c_str();
  char key[SYC_RESOURCE_KEY + 1];
  size_t len = 0;
  bool first = true;
  for (const char* w : words) {
    if (w == nullptr) break;
    size_t n = std::strlen(w) + (first ? 0 : 1);
    // Each word after the first counts its dot, so {"voice","rate"} needs 10 of the
    // SYC_RESOURCE_KEY characters, with the buffer's extra byte left for the terminator.
    if (len + n > SYC_RESOURCE_KEY) {
      SYC_REPORT(SYC_TRACE_ATTENTION, nullptr,
                 "Ressource request for too much long properties list\n");
      return nullptr;
    }
    if (!first) key[len++] = '.';
    std::memcpy(key + len, w, n - (first ? 0 : 1));
    len += n - (first ? 0 : 1);
    first = false;
  }
  key[len] = '\0';
  // With nothing loaded, only a request with no words is answered, with the directory.
  if (s.header == 0) return first ? s.directory.c_str() : nullptr;
  for (SycOff o = s.header; o != 0;) {
    const auto* e = SycStaticPtr<SycResourceEntry>(s.area, o);
    // The first match wins, so a key repeated in the file resolves to its earliest line. An empty
    // key matches the header and yields the file's directory.
    if (std::strcmp(SycStaticPtr<char>(s.area, e->key), key) == 0)
      return SycStaticPtr<char>(s.area, e->value);
    o = e->next;
  }
  return nullptr;
}

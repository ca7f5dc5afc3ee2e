// Data-file records: the registry of the files a module uses, with their
// loading protocol. Records live in static data; an open file is kept in a
// process table and the record holds its handle (index + 1), since a 32-bit
// field cannot hold a FILE*.
#include <cstring>
#include <string>

#include "kernel/static_area.h"
#include "kernel/static_data.h"
#include "kernel/trace.h"

namespace {

constexpr size_t kMaxName = 258;  // a stored name has at most 257 characters

bool IsSep(char c) { return c == '/' || c == '\\'; }

// True when `stored` ends with `name`, separators of either kind alike, and
// the match starts at a path component ("b.txt" does not find "/x/ab.txt").
bool EndsWithName(const char* stored, const std::string& name) {
  size_t ls = std::strlen(stored), ln = name.size();
  if (ln == 0 || ln > ls) return false;
  const char* tail = stored + (ls - ln);
  for (size_t i = 0; i < ln; ++i) {
    char a = tail[i], b = name[i];
    if (a != b && !(IsSep(a) && IsSep(b))) return false;
  }
  return ln == ls || IsSep(tail[-1]) || IsSep(name[0]);
}

uint32_t NewHandle(FILE* f) {
  std::vector<FILE*>& files = SycStaticGlobal().files;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!files[i]) {
      files[i] = f;
      return static_cast<uint32_t>(i + 1);
    }
  }
  files.push_back(f);
  return static_cast<uint32_t>(files.size());
}

FILE* HandleFile(uint32_t h) {
  std::vector<FILE*>& files = SycStaticGlobal().files;
  return h >= 1 && h <= files.size() ? files[h - 1] : nullptr;
}

void CloseHandle(uint32_t h) {
  std::vector<FILE*>& files = SycStaticGlobal().files;
  if (h >= 1 && h <= files.size() && files[h - 1]) {
    std::fclose(files[h - 1]);
    files[h - 1] = nullptr;
  }
}

// An image record in an open state was closed when the image was saved: it
// counts as never loaded here.
bool ImageNotLoaded(const SycStadFile* rec) {
  return rec->state == SYC_STAD_NOT_LOADED || rec->state == SYC_STAD_OPEN_BINARY ||
         rec->state == SYC_STAD_OPEN_TEXT;
}

SycStadFile* NewRecord(int area, const char* name, int kind) {
  SycOff off = SycStaticDataCalloc(area, 1, sizeof(SycStadFile));
  if (!off) return nullptr;
  SycStadFile* rec = SycStaticPtr<SycStadFile>(area, off);
  std::strncpy(rec->name, name, sizeof rec->name - 1);
  rec->kind = kind;
  rec->state = SYC_STAD_NOT_LOADED;
  rec->data = 0;
  rec->uses = 0;
  SycArea& a = SycStaticGlobal().area[area];
  rec->next = a.head;
  a.head = off;
  return rec;
}

// Gives up what a record holds and returns it to "not loaded".
void Release(SycStadFile* rec, SycStadUnloader unloader, int area, void* arg) {
  if (rec->state == SYC_STAD_OPEN_BINARY || rec->state == SYC_STAD_OPEN_TEXT) {
    SycTrace(SYC_TRACE_PLAIN, "\tFermeture de\t\t%s\n", rec->name);
    CloseHandle(rec->data);
  } else if (rec->state == SYC_STAD_LOADED) {
    SycTrace(SYC_TRACE_PLAIN, "\tDechargement de\t\t%s\n", rec->name);
    if (unloader) {
      unloader(arg, rec);
    } else if (rec->data && SycStaticValid(area, rec->data, 1)) {
      SycStaticDataFree(area, rec->data);
    }
  } else {
    return;  // never loaded, or failed: nothing held
  }
  rec->data = 0;
  rec->state = SYC_STAD_NOT_LOADED;
}

}  // namespace

SycStadFile* SycStadAt(int area, SycOff off) {
  if (off % 4 != 0 || !SycStaticValid(area, off, sizeof(SycStadFile))) return nullptr;
  return SycStaticPtr<SycStadFile>(area, off);
}

bool SycStadIsImage(const SycStadFile* rec) {
  const SycStatic& g = SycStaticGlobal();
  if (g.state != SYC_STATIC_MAPPED || !rec) return false;
  auto p = reinterpret_cast<const uint8_t*>(rec);
  for (const SycArea& a : g.area)
    if (a.image_size && p >= a.base && p < a.base + a.image_size) return true;
  return false;
}

int SycStadArea(const SycStadFile* rec) {
  const SycStatic& g = SycStaticGlobal();
  auto p = reinterpret_cast<const uint8_t*>(rec);
  for (int i = 0; i < 2; ++i) {
    const SycArea& a = g.area[i];
    if (a.reserve && p >= a.reserve && p < a.reserve + a.reserve_size) return i;
  }
  return -1;
}

const SycStadFile* SycStadNext(int area, const SycStadFile* rec) {
  const SycStatic& g = SycStaticGlobal();
  if (g.state == SYC_STATIC_OFF || (area != 0 && area != 1)) return nullptr;
  SycOff off = rec ? rec->next : g.area[area].head;
  return off ? SycStadAt(area, off) : nullptr;
}

namespace {

// The record of the file asked for (a found path, or the name as given) in
// the area: the one already there, else a new one when create is set. The
// file search (SycFindFile) and this lookup are where a moved image's old
// directory is read as its new one.
SycStadFile* FindOrMakeStad(int area, int kind, const std::string& asked, bool create) {
  // Records of a moved image, and names taken from them, stand for the files
  // of its new directory.
  const bool moved = !SycStaticGlobal().image_origin.empty();
  const std::string full = moved ? SycImageRelocated(asked.c_str()) : asked;
  std::string key = full;
  if (SycStaticGlobal().state == SYC_STATIC_MAPPED) key.erase(0, key.find_first_not_of("/.\\"));
  if (key.empty()) key = full;

  // Walk the list; bounded by the number of blocks the area can hold.
  size_t steps = 0;
  for (const SycStadFile* r = SycStadNext(area, nullptr); r && steps <= 2u * SYC_DATA_NB + 1;
       r = SycStadNext(area, r), ++steps) {
    if (r->kind != kind) continue;
    const bool image = SycStadIsImage(r);
    // A record of a moved image stands for the file of its new directory.
    const std::string stored = image && moved ? SycImageRelocated(r->name) : std::string();
    const char* name = image && moved ? stored.c_str() : r->name;
    if (!EndsWithName(name, key)) continue;
    if (image && ImageNotLoaded(r)) {
      // The image holds no data for it: a record of our own can be loaded.
      if (!create) return nullptr;
      if (std::strlen(name) >= kMaxName) break;  // too long to store: a record of the name found
      return NewRecord(area, name, kind);
    }
    return const_cast<SycStadFile*>(r);
  }
  if (!create) return nullptr;
  if (full.size() >= kMaxName) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr,
               "SycGetStad, fichier %s, ligne %d: \nnom de fichier trop long pour stockage en "
               "acces:\n(%s)\n",
               __FILE__, __LINE__, full.c_str());
    return nullptr;
  }
  return NewRecord(area, full.c_str(), kind);
}

bool BadRequest(int area, int kind, const char* name) {
  if (name && (area == 0 || area == 1) && kind >= SYC_STAD_BINARY && kind <= SYC_STAD_COMPILE_ASIS)
    return false;
  SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "SycGetStad: demande incorrecte (%s)\n", name ? name : "(null)");
  return true;
}

}  // namespace

SycStadFile* SycGetStad(int area, int kind, const char* name,
                        std::initializer_list<const char*> dirs) {
  if (BadRequest(area, kind, name)) return nullptr;
  std::string full = name;
  if (kind != SYC_STAD_COMPILE_ASIS) {
    std::string found = SycFindFile(name, dirs);
    if (!found.empty()) full = found;
  }
  return FindOrMakeStad(area, kind, full, true);
}

SycStadFile* SycGetStadCompiled(int area, const char* name, std::initializer_list<const char*> dirs) {
  if (BadRequest(area, SYC_STAD_COMPILE, name)) return nullptr;
  const std::string found = SycFindFile(name, dirs);
  const bool on_disk = !found.empty();
  if (!on_disk && SycStaticGlobal().state != SYC_STATIC_MAPPED) return nullptr;
  // Off disk, only data the mapped image already holds will do: no record
  // is made for it.
  SycStadFile* rec = FindOrMakeStad(area, SYC_STAD_COMPILE, on_disk ? found : name, on_disk);
  return rec && (on_disk || rec->state == SYC_STAD_LOADED) ? rec : nullptr;
}

bool SycReadFileText(const char* name, std::string* text) {
  FILE* f = std::fopen(name, "rb");
  if (!f) return false;
  text->clear();
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size > 0) text->reserve(static_cast<size_t>(size));
    std::rewind(f);
  }
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text->append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

int SycStadStoreBlock(const std::vector<uint8_t>& block, SycStadFile* rec) {
  const SycOff off = SycStaticDataMalloc(SYC_AREA_EXEC, block.size());
  if (!off) {
    SYC_REPORT(SYC_TRACE_ERREUR, nullptr, "%s: no room in static data (%zu bytes)\n", rec->name, block.size());
    return 0;
  }
  std::memcpy(SycStaticPtr<uint8_t>(SYC_AREA_EXEC, off), block.data(), block.size());
  rec->data = off;
  return 1;
}

const uint8_t* SycStadBlock(const SycStadFile* rec, size_t header, size_t total_at, uint32_t* total) {
  *total = 0;
  if (!rec || rec->state != SYC_STAD_LOADED) return nullptr;
  const int area = SycStadArea(rec);
  if (!SycStaticValid(area, rec->data, header)) return nullptr;
  const uint8_t* b = SycStaticPtr<uint8_t>(area, rec->data);
  uint32_t size;
  std::memcpy(&size, b + total_at, sizeof size);
  if (!SycStaticValid(area, rec->data, size)) return nullptr;
  *total = size;
  return b;
}

int SycLoadStad(SycStadLoader loader, void* arg, SycStadFile* rec, void* user) {
  if (!rec) return 0;
  if (rec->state == SYC_STAD_FAILED) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "Acces denie pour le chargement de %s\n", rec->name);
    return 0;
  }
  if (SycStadIsImage(rec)) {
    if (!ImageNotLoaded(rec)) return 1;  // image records keep their use count
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr,
               "Chargements complementaires impossibles (demande pour %s)\n", rec->name);
    return 0;
  }
  if (rec->state != SYC_STAD_NOT_LOADED) {
    ++rec->uses;
    return 1;
  }
  bool ok = false;
  if (rec->kind == SYC_STAD_BINARY || rec->kind == SYC_STAD_TEXT) {
    bool text = rec->kind == SYC_STAD_TEXT;
    SycTrace(SYC_TRACE_PLAIN, text ? "\tOuverture(f) de\t\t%s\n" : "\tOuverture de\t\t%s\n",
             rec->name);
    if (FILE* f = std::fopen(rec->name, text ? "r" : "rb")) {
      rec->data = NewHandle(f);
      rec->state = text ? SYC_STAD_OPEN_TEXT : SYC_STAD_OPEN_BINARY;
      ok = true;
    }
  } else {
    SycTrace(SYC_TRACE_PLAIN, "\tChargement de\t\t%s\n", rec->name);
    if (loader && loader(arg, rec, user)) {
      // A loader may have left the file open instead (SycStadKeepOpen).
      if (rec->state != SYC_STAD_OPEN_BINARY && rec->state != SYC_STAD_OPEN_TEXT)
        rec->state = SYC_STAD_LOADED;
      ok = true;
    }
  }
  if (!ok) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "Echec du chargement de %s\n", rec->name);
    rec->state = SYC_STAD_FAILED;
    return 0;
  }
  rec->uses = 1;
  return 1;
}

void SycFreeStad(bool close, SycStadUnloader unloader, int area, SycStadFile* rec, void* arg) {
  if (!rec || SycStadIsImage(rec)) return;  // image records are never released
  if (rec->uses > 0) --rec->uses;
  if (rec->uses == 0 && close) Release(rec, unloader, area, arg);
}

FILE* SycStadStream(const SycStadFile* rec) {
  if (!rec || SycStadIsImage(rec)) return nullptr;
  if (rec->state != SYC_STAD_OPEN_BINARY && rec->state != SYC_STAD_OPEN_TEXT) return nullptr;
  return HandleFile(rec->data);
}

void SycStadKeepOpen(SycStadFile* rec, FILE* f, bool text) {
  rec->data = NewHandle(f);
  rec->state = text ? SYC_STAD_OPEN_TEXT : SYC_STAD_OPEN_BINARY;
}

void SycStadCloseAll(int area) {
  size_t steps = 0;
  for (const SycStadFile* r = SycStadNext(area, nullptr); r && steps <= 2u * SYC_DATA_NB + 1;
       r = SycStadNext(area, r), ++steps) {
    if (SycStadIsImage(r)) continue;
    auto* rec = const_cast<SycStadFile*>(r);
    rec->uses = 0;
    Release(rec, nullptr, area, nullptr);
  }
}

void SycStadCloseFiles() {
  for (FILE*& f : SycStaticGlobal().files) {
    if (f) std::fclose(f);
    f = nullptr;
  }
  SycStaticGlobal().files.clear();
}

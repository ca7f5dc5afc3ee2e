// Static-data images (.dat): saving the two arenas, and mapping an image
// read-only again. An image comes from disk: its placements, list heads and
// records are checked before anything in it is used.
//
//   0   size of area 0        8   file offset of area 0 (16)
//   4   size of area 1       12   file offset of area 1 (16 + size 0)
//   16  area 0, then area 1, then the 33 signature bytes.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kernel/static_area.h"
#include "kernel/static_data.h"
#include "kernel/trace.h"

namespace {

constexpr uint32_t kHeaderSize = 16;
constexpr size_t kPiece = 4096;

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

std::string& Refusal() {
  static std::string why;
  return why;
}

// A level-5 report of why an image is not mapped, kept for SycStaticImageRefusal.
__attribute__((format(printf, 1, 2))) bool Refuse(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (!*text || text[std::strlen(text) - 1] != '\n') std::strncat(text, "\n", sizeof text - std::strlen(text) - 1);
  Refusal() = text;
  SYC_REPORT(SYC_TRACE_FATALE, nullptr, "%s", text);
  return false;
}

std::string& BuildId() {
  static std::string id;
  return id;
}

std::string DefaultName(const char* name) {
  if (name && *name) return name;
  return std::string(SycTraceName()) + ".dat";
}

// ---- saving ----

// Closes the open files and reports the records that hold no data.
void SettleRecords(int area) {
  size_t steps = 0;
  for (const SycStadFile* r = SycStadNext(area, nullptr); r && steps <= 2u * SYC_DATA_NB + 1;
       r = SycStadNext(area, r), ++steps) {
    auto* rec = const_cast<SycStadFile*>(r);
    if (rec->state == SYC_STAD_OPEN_BINARY || rec->state == SYC_STAD_OPEN_TEXT) {
      SycTrace(SYC_TRACE_PLAIN, "Fermeture du fichier %s\n", rec->name);
      if (FILE* f = SycStadStream(rec)) {
        std::fclose(f);
        SycStaticGlobal().files[rec->data - 1] = nullptr;
      }
      // The handle means nothing to another process: the record is opened
      // again by whoever maps the image.
      rec->state = SYC_STAD_NOT_LOADED;
      rec->data = 0;
      rec->uses = 0;
    } else if (rec->state == SYC_STAD_NOT_LOADED) {
      SYC_REPORT(SYC_TRACE_INTERVENTION, nullptr, "Donnees statiques %s non chargees.\n", rec->name);
    } else if (rec->state == SYC_STAD_FAILED) {
      SYC_REPORT(SYC_TRACE_INTERVENTION, nullptr,
                 "Les donnees statiques %s n'ont pas pu etre chargees.\n", rec->name);
    }
  }
}

// The files loaded into the records of both areas, with their size and time.
std::vector<SycImageFile> FileTable() {
  std::vector<SycImageFile> table;
  for (int i = 0; i < 2; ++i) {
    size_t steps = 0;
    for (const SycStadFile* r = SycStadNext(i, nullptr); r && steps <= 2u * SYC_DATA_NB + 1;
         r = SycStadNext(i, r), ++steps) {
      struct stat st;
      if (r->state != SYC_STAD_LOADED || stat(r->name, &st) != 0) continue;
      SycImageFile e{};
      e.area = static_cast<uint32_t>(i);
      e.record = static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(r) - SycStaticBase(i));
      e.size = static_cast<uint64_t>(st.st_size);
      e.mtime_s = st.st_mtim.tv_sec;
      e.mtime_ns = st.st_mtim.tv_nsec;
      table.push_back(e);
    }
  }
  return table;
}

bool WriteImage(FILE* f, const std::string& path, const uint32_t size[2]) {
  SycStatic& g = SycStaticGlobal();
  uint8_t head[kHeaderSize];
  PutLe32(head, size[0]);
  PutLe32(head + 4, size[1]);
  PutLe32(head + 8, kHeaderSize);
  PutLe32(head + 12, kHeaderSize + size[0]);
  if (std::fwrite(head, 1, sizeof head, f) != sizeof head) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr,
               "Impossible d'ecrire dans le fichier de donnees statiques %s\n", path.c_str());
    return false;
  }
  long file_off = kHeaderSize;
  for (int i = 0; i < 2; ++i) {
    SycTrace(SYC_TRACE_PLAIN, "\tecriture des statiques %s:\toffset=%7ld, size=%7ld\n",
             i == 0 ? "d'execution     " : "d'initialisation", file_off, static_cast<long>(size[i]));
    const uint8_t* p = g.area[i].base;
    for (uint32_t done = 0; done < size[i];) {
      size_t n = std::min<size_t>(kPiece, size[i] - done);
      if (std::fwrite(p + done, 1, n, f) != n) {
        SYC_REPORT(SYC_TRACE_FATALE, nullptr, "erreur ou ecriture incomplete de %s\n", path.c_str());
        return false;
      }
      done += static_cast<uint32_t>(n);
    }
    file_off += static_cast<long>(size[i]);
  }
  if (std::fwrite(kSycSignature, 1, kSycSignatureSize, f) != kSycSignatureSize ||
      std::fflush(f) != 0) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr, "erreur ou ecriture incomplete de %s\n", path.c_str());
    return false;
  }
  return true;
}

// ---- mapping ----

struct Placement {
  uint32_t size = 0;
  uint32_t offset = 0;
};

bool Damaged(const std::string& path, const char* why, uint32_t at = 0) {
  return Refuse("Damaged static data file %s: %s (%u)\n", path.c_str(), why, at);
}

// Reads and checks the placements and the signature against the file size.
bool ReadPlacements(int fd, uint64_t file_size, const std::string& path, Placement pl[2]) {
  if (file_size < kHeaderSize + 8 + kSycSignatureSize) return Damaged(path, "file too short", 0);
  if (file_size > (uint64_t{1} << 33)) return Damaged(path, "file too large", 0);
  uint8_t head[kHeaderSize];
  char sig[kSycSignatureSize];
  if (pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) ||
      pread(fd, sig, sizeof sig, static_cast<off_t>(file_size - sizeof sig)) !=
          static_cast<ssize_t>(sizeof sig))
    return Damaged(path, "unreadable", 0);
  if (std::memcmp(sig, kSycSignature, kSycSignatureSize) != 0)
    return Damaged(path, "no signature", 0);
  uint64_t data_end = file_size - kSycSignatureSize;
  for (int i = 0; i < 2; ++i) {
    pl[i].size = Le32(head + 4 * i);
    pl[i].offset = Le32(head + 8 + 4 * i);
    if (pl[i].size < 4) return Damaged(path, "area smaller than its list head, area", i);
    if (pl[i].offset < kHeaderSize || pl[i].offset % 4 != 0)
      return Damaged(path, "misplaced area", i);
    if (uint64_t{pl[i].offset} + pl[i].size > data_end)
      return Damaged(path, "area past the end of the file, area", i);
    if (uint64_t{pl[i].size} + (size_t{1} << 20) > kSycMaxReserve)
      return Damaged(path, "area too large, area", i);
  }
  if (uint64_t{pl[0].offset} + pl[0].size > pl[1].offset &&
      uint64_t{pl[1].offset} + pl[1].size > pl[0].offset)
    return Damaged(path, "areas overlap", 0);
  return true;
}

bool MapArea(int fd, const Placement& pl, size_t default_reserve, SycArea& a) {
  size_t page = PageSize();
  uint64_t page_off = pl.offset / page * page;
  size_t delta = static_cast<size_t>(pl.offset - page_off);
  size_t view = delta + pl.size;
  size_t view_pages = (view + page - 1) / page * page;
  size_t reserve = std::min(view_pages + default_reserve, kSycMaxReserve);
  if (!SycAreaReserve(a, reserve)) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr, "Can't create file mapping (%d) ", errno);
    return false;
  }
  void* p = mmap(a.reserve, view, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, static_cast<off_t>(page_off));
  if (p == MAP_FAILED) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr, "Can't map view of file (%d) ", errno);
    return false;
  }
  a.view_size = view;
  a.base = a.reserve + delta;
  a.image_size = pl.size;
  SycAreaStartHeap(a);
  return true;
}

// Checks the list of records of a mapped area: every offset inside the area
// and aligned, every name terminated, kinds and states known, no cycle.
bool CheckRecords(int i, const std::string& path) {
  const SycArea& a = SycStaticGlobal().area[i];
  SycOff off = Le32(a.base);
  std::unordered_set<SycOff> seen;
  while (off) {
    if (off < 4 || off % 4 != 0 || uint64_t{off} + sizeof(SycStadFile) > a.image_size)
      return Damaged(path, i == 0 ? "record outside area 0, offset" : "record outside area 1, offset",
                     off);
    if (!seen.insert(off).second) return Damaged(path, "cycle in the records, offset", off);
    const auto* rec = reinterpret_cast<const SycStadFile*>(a.base + off);
    if (!memchr(rec->name, 0, sizeof rec->name))
      return Damaged(path, "record name not terminated, offset", off);
    if (rec->kind < SYC_STAD_BINARY || rec->kind > SYC_STAD_COMPILE_ASIS)
      return Damaged(path, "record of unknown kind, offset", off);
    if (rec->state < SYC_STAD_OPEN_BINARY || rec->state > SYC_STAD_FAILED)
      return Damaged(path, "record in unknown state, offset", off);
    off = rec->next;
  }
  return true;
}

// The directory of a path, with the final '/' ("" for a bare name).
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// True when the file at `path` has the size and time an entry recorded.
bool SameAsRecorded(const std::string& path, const SycImageFile& e) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == e.size &&
         st.st_mtim.tv_sec == e.mtime_s && st.st_mtim.tv_nsec == e.mtime_ns;
}

// The directory an image now in `dir` was moved from, with the final '/',
// or "" when it was not moved. It was moved with its data when it is in
// another directory than the channel file it was made with (`channel`,
// whose file table entry is `e`, null for none) and the file of that name
// beside it is that very file (its size and time as recorded): a copy of
// the image with an edited or merely copied channel file is not.
std::string MovedFrom(const std::string& channel, const std::string& dir, const SycImageFile* e) {
  const std::string origin = DirectoryOf(channel);
  if (e == nullptr || origin.empty() || dir.empty() || origin == dir) return "";
  return SameAsRecorded(dir + channel.substr(origin.size()), *e) ? origin : "";
}

// A name under `origin` as the same name under `dir` (origin empty: as it is).
std::string Relocated(const std::string& name, const std::string& origin, const std::string& dir) {
  if (origin.empty() || name.compare(0, origin.size(), origin) != 0) return name;
  return dir + name.substr(origin.size());
}

// Checks the stamp closing area 0: the image must come from this build, and
// every data file it was made from that is still on disk must be unchanged
// (the files of its new directory, for an image moved with its data).
bool CheckStamp(const std::string& path, const std::string& dir) {
  const SycArea& a = SycStaticGlobal().area[0];
  SycImageStamp stamp;
  if (a.image_size < 4 + sizeof stamp) return Damaged(path, "no stamp", 0);
  const uint8_t* end = a.base + a.image_size - sizeof stamp;
  std::memcpy(&stamp, end, sizeof stamp);
  if (std::memcmp(stamp.magic, kSycStampMagic, sizeof stamp.magic) != 0)
    return Damaged(path, "no stamp", 0);
  if (!memchr(stamp.channel, 0, sizeof stamp.channel) || !memchr(stamp.voice, 0, sizeof stamp.voice))
    return Damaged(path, "description file names not terminated", 0);
  if (stamp.files > (a.image_size - 4 - sizeof stamp) / sizeof(SycImageFile))
    return Damaged(path, "file table outside area 0, entries", stamp.files);
  SycStaticGlobal().image_dir = dir;
  SycStaticGlobal().image_origin.clear();
  char build[sizeof stamp.build + 1] = {};
  std::memcpy(build, stamp.build, sizeof stamp.build);
  if (BuildId() != build) {
    return Refuse("Static data file %s was made by another build (%.12s, this one %.12s)\n",
                  path.c_str(), *build ? build : "-", BuildId().empty() ? "-" : BuildId().c_str());
  }
  const uint8_t* table = end - size_t{stamp.files} * sizeof(SycImageFile);
  std::vector<std::pair<SycImageFile, const SycStadFile*>> entries;
  const SycImageFile* channel_entry = nullptr;
  for (uint32_t n = 0; n < stamp.files; ++n) {
    SycImageFile e;
    std::memcpy(&e, table + n * sizeof e, sizeof e);
    const SycArea* ra = e.area < 2 ? &SycStaticGlobal().area[e.area] : nullptr;
    if (!ra || e.record < 4 || e.record % 4 != 0 ||
        uint64_t{e.record} + sizeof(SycStadFile) > ra->image_size)
      return Damaged(path, "file table entry outside its area, entry", n);
    const auto* rec = reinterpret_cast<const SycStadFile*>(ra->base + e.record);
    if (!memchr(rec->name, 0, sizeof rec->name))
      return Damaged(path, "record name not terminated, entry", n);
    entries.emplace_back(e, rec);
  }
  for (const auto& [e, rec] : entries)
    if (std::strcmp(rec->name, stamp.channel) == 0) channel_entry = &e;
  SycStaticGlobal().image_origin = MovedFrom(stamp.channel, dir, channel_entry);
  for (const auto& [e, rec] : entries) {
    struct stat st;
    if (stat(SycImageRelocated(rec->name).c_str(), &st) != 0) continue;  // gone from disk: the image holds it
    if (static_cast<uint64_t>(st.st_size) != e.size || st.st_mtim.tv_sec != e.mtime_s ||
        st.st_mtim.tv_nsec != e.mtime_ns) {
      return Refuse("Static data file %s was made from other data files (%s has changed)\n",
                    path.c_str(), SycImageRelocated(rec->name).c_str());
    }
  }
  SycStaticGlobal().channel_file = SycImageRelocated(stamp.channel);
  SycStaticGlobal().voice_file = SycImageRelocated(stamp.voice);
  return true;
}

}  // namespace

std::string SycImageRelocated(const char* recorded) {
  const SycStatic& g = SycStaticGlobal();
  return Relocated(recorded ? recorded : "", g.image_origin, g.image_dir);
}

void SycSetBuildId(const char* id) { BuildId() = id ? id : ""; }
const char* SycBuildId() { return BuildId().c_str(); }
const char* SycStaticImageRefusal() { return Refusal().c_str(); }

std::string SycImageStartRefusal() {
  std::string why = !Refusal().empty() ? Refusal() : SycTraceFirstProblem();
  if (why.empty() || why.back() != '\n') why += '\n';
  return why;
}

void SycStaticSetDescriptionFiles(const char* channel, const char* voice) {
  if (channel) SycStaticGlobal().channel_file = channel;
  if (voice) SycStaticGlobal().voice_file = voice;
}
const char* SycStaticChannelFile() { return SycStaticGlobal().channel_file.c_str(); }
const char* SycStaticVoiceFile() { return SycStaticGlobal().voice_file.c_str(); }

bool SycImageDescriptionFiles(const char* path, std::string* channel, std::string* voice) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  uint8_t head[kHeaderSize];
  char sig[kSycSignatureSize];
  SycImageStamp stamp;
  bool ok = fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) >= kHeaderSize + sizeof sig &&
            pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
            pread(fd, sig, sizeof sig, st.st_size - static_cast<off_t>(sizeof sig)) ==
                static_cast<ssize_t>(sizeof sig) &&
            std::memcmp(sig, kSycSignature, sizeof sig) == 0;
  if (ok) {
    // The stamp closes area 0.
    const uint64_t size = Le32(head), end = uint64_t{Le32(head + 8)} + size;
    ok = size >= 4 + sizeof stamp && end <= static_cast<uint64_t>(st.st_size) - sizeof sig &&
         pread(fd, &stamp, sizeof stamp, static_cast<off_t>(end - sizeof stamp)) ==
             static_cast<ssize_t>(sizeof stamp) &&
         std::memcmp(stamp.magic, kSycStampMagic, sizeof stamp.magic) == 0 &&
         memchr(stamp.channel, 0, sizeof stamp.channel) && memchr(stamp.voice, 0, sizeof stamp.voice);
  }
  // The channel file's entry of the file table (just before the stamp),
  // for the names the image stands for where it is now.
  SycImageFile channel_entry{};
  bool channel_found = false;
  if (ok) {
    const uint64_t size = Le32(head), end = uint64_t{Le32(head + 8)} + size;
    const uint64_t files = std::min<uint64_t>(stamp.files, (size - 4 - sizeof stamp) / sizeof(SycImageFile));
    const uint64_t table = end - sizeof stamp - files * sizeof(SycImageFile);
    for (uint64_t n = 0; n < files && !channel_found; ++n) {
      SycImageFile e;
      char name[sizeof(SycStadFile::name)];
      if (pread(fd, &e, sizeof e, static_cast<off_t>(table + n * sizeof e)) != static_cast<ssize_t>(sizeof e) ||
          e.area > 1)
        break;
      const uint64_t area_size = Le32(head + 4 * e.area), area_at = Le32(head + 8 + 4 * e.area);
      if (uint64_t{e.record} + sizeof(SycStadFile) > area_size ||
          pread(fd, name, sizeof name, static_cast<off_t>(area_at + e.record + offsetof(SycStadFile, name))) !=
              static_cast<ssize_t>(sizeof name) ||
          !memchr(name, 0, sizeof name))
        break;
      if (std::strcmp(name, stamp.channel) == 0) channel_entry = e, channel_found = true;
    }
  }
  close(fd);
  if (ok) {
    std::string dir = DirectoryOf(path);
    if (dir.empty() || dir[0] != '/') {
      char cwd[PATH_MAX];
      if (getcwd(cwd, sizeof cwd)) dir = std::string(cwd) + "/" + dir;
    }
    const std::string origin = MovedFrom(stamp.channel, dir, channel_found ? &channel_entry : nullptr);
    *channel = Relocated(stamp.channel, origin, dir);
    *voice = Relocated(stamp.voice, origin, dir);
  }
  return ok;
}

bool SycStaticDataSave(const char* name) {
  SycStatic& g = SycStaticGlobal();
  if (g.state != SYC_STATIC_SAVING) {
    SYC_REPORT(SYC_TRACE_INTERVENTION, nullptr,
               "Erreur interne, sauvegarde de base de donneesdemandee, mais non preparee, fichier "
               "%s, ligne %d\n",
               __FILE__, __LINE__);
    return false;
  }
  std::string path = DefaultName(name ? name : g.save_name.c_str());
  uint32_t size[2];
  for (int i = 0; i < 2; ++i) {
    SycStaticBase(i);  // an area released meanwhile is saved empty
    SettleRecords(i);
  }
  const std::vector<SycImageFile> table = FileTable();
  for (int i = 0; i < 2; ++i) {
    SycArea& a = g.area[i];
    PutLe32(a.base, a.head);
    // Sizes are kept multiples of 16 so that both areas land aligned; area 0
    // ends with the file table and the stamp.
    uint64_t sz = (uint64_t{a.top} + 15) / 16 * 16;
    const uint64_t used = sz;
    if (i == 0) sz += table.size() * sizeof(SycImageFile) + sizeof(SycImageStamp);
    if (sz > a.limit) {
      SYC_REPORT(SYC_TRACE_FATALE, nullptr,
                 "SycStaticDataMalloc, fichier %s, ligne %d: manque de place d'allocation en #%d\n",
                 __FILE__, __LINE__, i);
      return false;
    }
    if (a.base + sz > a.committed) {
      if (mprotect(a.committed, static_cast<size_t>(a.base + sz - a.committed),
                   PROT_READ | PROT_WRITE) != 0) {
        SYC_REPORT(SYC_TRACE_FATALE, nullptr, "erreur ou ecriture incomplete de %s\n", path.c_str());
        return false;
      }
      a.committed = a.base + sz;
    }
    if (i == 0) {
      uint8_t* p = a.base + used;
      if (!table.empty()) std::memcpy(p, table.data(), table.size() * sizeof(SycImageFile));
      SycImageStamp stamp{};
      std::memcpy(stamp.magic, kSycStampMagic, sizeof stamp.magic);
      std::strncpy(stamp.build, BuildId().c_str(), sizeof stamp.build);
      stamp.files = static_cast<uint32_t>(table.size());
      std::snprintf(stamp.channel, sizeof stamp.channel, "%s", g.channel_file.c_str());
      std::snprintf(stamp.voice, sizeof stamp.voice, "%s", g.voice_file.c_str());
      std::memcpy(p + table.size() * sizeof(SycImageFile), &stamp, sizeof stamp);
    }
    size[i] = static_cast<uint32_t>(sz);
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr,
               "Impossible d'ouvrir en ecriture le fichier de donnees statiques %s\n", path.c_str());
    return false;
  }
  SycTrace(SYC_TRACE_MESSAGE, "Sauvegarde des donnees statiques dans\t%s\n", path.c_str());
  bool ok = WriteImage(f, path, size);
  if (std::fclose(f) != 0 && ok) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr, "erreur ou ecriture incomplete de %s\n", path.c_str());
    ok = false;
  }
  if (!ok) std::remove(path.c_str());  // a partial image is worth nothing
  return ok;
}

bool SycImageMap(const char* load_name) {
  SycStatic& g = SycStaticGlobal();
  std::string name = DefaultName(load_name);
  std::string dir;
  std::string path = SycFindFile(name.c_str(), {"", "/usr/local/lib/synth"}, &dir);
  Refusal().clear();
  if (path.empty()) return Refuse("Impossible to find static data file  %s\n", name.c_str());
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr, "Can't open static data file (CreateFile) %s",
               path.c_str());
    Refusal() = "Can't open static data file " + path + "\n";
    return false;
  }
  struct stat st;
  Placement pl[2];
  bool ok = true;
  if (fstat(fd, &st) != 0) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr, "Can't create file mapping (%d) ", errno);
    ok = false;
  }
  ok = ok && ReadPlacements(fd, static_cast<uint64_t>(st.st_size), path, pl);
  g.state = SYC_STATIC_MAPPED;
  ok = ok && MapArea(fd, pl[0], kSycExecReserve, g.area[0]) &&
       MapArea(fd, pl[1], kSycInitReserve, g.area[1]);
  close(fd);
  ok = ok && CheckRecords(0, path) && CheckRecords(1, path) && CheckStamp(path, dir);
  if (!ok) {
    SycStaticDataReset();  // nothing stays mapped
    return false;
  }
  for (int i = 0; i < 2; ++i) g.area[i].head = Le32(g.area[i].base);
  g.image_path = path;
  g.image_dir = dir;
  return true;
}

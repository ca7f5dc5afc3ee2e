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

#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_set>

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
  SYC_REPORT(SYC_TRACE_FATALE, nullptr, "Damaged static data file %s: %s (%u)\n", path.c_str(), why,
             at);
  return false;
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

}  // namespace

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
    SycArea& a = g.area[i];
    PutLe32(a.base, a.head);
    // Sizes are kept multiples of 16 so that both areas land aligned.
    uint64_t sz = (uint64_t{a.top} + 15) / 16 * 16;
    if (a.base + sz > a.committed) {
      if (mprotect(a.committed, static_cast<size_t>(a.base + sz - a.committed),
                   PROT_READ | PROT_WRITE) != 0) {
        SYC_REPORT(SYC_TRACE_FATALE, nullptr, "erreur ou ecriture incomplete de %s\n", path.c_str());
        return false;
      }
      a.committed = a.base + sz;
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
  if (path.empty()) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr, "Impossible to find static data file  %s\n", name.c_str());
    return false;
  }
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr, "Can't open static data file (CreateFile) %s",
               path.c_str());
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
  ok = ok && CheckRecords(0, path) && CheckRecords(1, path);
  if (!ok) {
    SycStaticDataReset();  // nothing stays mapped
    return false;
  }
  for (int i = 0; i < 2; ++i) g.area[i].head = Le32(g.area[i].base);
  g.image_path = path;
  g.image_dir = dir;
  return true;
}

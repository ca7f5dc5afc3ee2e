// Static data: the two areas, their states, allocation and release.
#include "kernel/static_data.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "kernel/static_area.h"
#include "kernel/trace.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Address-sanitizer builds are detected through clang's __has_feature or GCC's
// __SANITIZE_ADDRESS__.
#define SYC_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SYC_ASAN 1
#endif
#ifdef SYC_ASAN
#include <sanitizer/asan_interface.h>
#define SYC_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define SYC_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
// Without the sanitizer, the poisoning macros still evaluate their arguments and discard them.
#define SYC_POISON(p, n) ((void)(p), (void)(n))
#define SYC_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// Commits grow the read-write part in steps of 64 KiB.
constexpr size_t kCommitStep = size_t{64} << 10;
// Offset 0 means none, so in direct state the heap starts past it.
constexpr uint32_t kHeapFirst = 16;  // offset of the first block in direct state

size_t PageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// For example, RoundUp(13, 4) is 16 and RoundUp(16, 4) stays 16.
uint64_t RoundUp(uint64_t v, uint64_t to) { return (v + to - 1) / to * to; }

uint8_t* RoundUpPtr(uint8_t* p, size_t to) {
  return reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(p), to));
}

// Blocks of a size class are interchangeable: up to 256 bytes classes are
// 16 bytes apart, above that four classes per power of two.
uint64_t SizeClass(uint64_t size) {
  // Sizes 0 and 1 both give 16, and 100 gives 112. For 300, bit_floor is 256, so the step is 64
  // and the class is 320. For 1000 the step is 128 and the class is 1024.
  if (size <= 256) return RoundUp(size == 0 ? 1 : size, 16);
  uint64_t step = std::bit_floor(size) / 4;
  return RoundUp(size, step);
}

size_t DefaultReserve(int area) { return area == SYC_AREA_EXEC ? kSycExecReserve : kSycInitReserve; }

bool ValidArea(int area) { return area == SYC_AREA_EXEC || area == SYC_AREA_INIT; }

// Makes the range read-write up to `end`.
bool Commit(SycArea& a, uint8_t* end) {
  if (end <= a.committed) return true;
  uint8_t* stop = a.reserve + a.reserve_size;
  // The new end is rounded up to a commit step but clamped to the end of the range. The call fails
  // only when the requested end itself lies past the range.
  uint8_t* new_end = RoundUpPtr(end, kCommitStep);
  if (new_end > stop) new_end = stop;
  if (end > new_end) return false;
  if (mprotect(a.committed, static_cast<size_t>(new_end - a.committed), PROT_READ | PROT_WRITE) != 0)
    return false;
  // Heap memory no block owns is poisoned for the address sanitizer; an
  // arena is written out whole, gaps included, so it stays readable.
  if (SycStaticGlobal().state != SYC_STATIC_SAVING)
    SYC_POISON(a.committed, static_cast<size_t>(new_end - a.committed));
  a.committed = new_end;
  return true;
}

// Sets up an area that was released (or never started) in the current state.
bool EnsureArea(int area) {
  SycStatic& g = SycStaticGlobal();
  SycArea& a = g.area[area];
  // An area already reserved is left as it is. A released area, which SycAreaUnmap cleared, is
  // reserved again with the default size.
  if (a.reserve) return true;
  if (!SycAreaReserve(a, DefaultReserve(area))) return false;
  if (g.state == SYC_STATIC_SAVING) {
    SycAreaStartArena(a, area == SYC_AREA_EXEC ? SYC_STATIC_EXEC_DEFAULT : SYC_STATIC_INIT_DEFAULT);
  } else {
    SycAreaStartHeap(a);
  }
  return true;
}

SycOff Allocate(int area, size_t size, bool zero, const char* file, int line) {
  SycStatic& g = SycStaticGlobal();
  const char* fn = zero ? "SycStaticDataCalloc" : "SycStaticDataMalloc";
  if (g.state == SYC_STATIC_OFF) {
    SycTraceWhere(nullptr, file, line);
    SycTrace(SYC_TRACE_ATTENTION, "Tentative de %s sur base de donnees pre-chargee\n", fn);
    return 0;
  }
  if (!ValidArea(area)) {
    SycTraceWhere(nullptr, file, line);
    SycTrace(SYC_TRACE_FATALE, "%s, fichier %s, ligne %d: zone de donnees statiques #%d inconnue\n",
             fn, file, line, area);
    return 0;
  }
  if (!EnsureArea(area)) {
    SycTraceWhere(nullptr, file, line);
    SycTrace(SYC_TRACE_FATALE, "%s, fichier %s, ligne %d: %s impossible\n", fn, file, line,
             zero ? "calloc" : "malloc");
    return 0;
  }
  SycArea& a = g.area[area];
  // Live blocks per area are capped at SYC_DATA_NB, whatever their sizes.
  if (a.blocks.size() >= static_cast<size_t>(SYC_DATA_NB)) {
    SycTraceWhere(nullptr, file, line);
    SycTrace(SYC_TRACE_FATALE, "%s, fichier %s, ligne %d: SYC_DATA_NB insuffisant (%d)\n", fn, file,
             line, SYC_DATA_NB);
    return 0;
  }
  if (size == 0) size = 1;  // every block has an address of its own
  SycOff off = 0;
  // The limit is a uint32_t, so this test also refuses any size that would overflow the 32-bit
  // offsets below, including the SIZE_MAX that Calloc passes on overflow.
  if (size > a.limit) {  // no offset could reach its end
    SycTraceWhere(nullptr, file, line);
    if (g.state == SYC_STATIC_SAVING)
      SycTrace(SYC_TRACE_FATALE, "%s, fichier %s, ligne %d: manque de place d'allocation en #%d\n",
               fn, file, line, area);
    else
      SycTrace(SYC_TRACE_FATALE, "%s, fichier %s, ligne %d: %s impossible\n", fn, file, line,
               zero ? "calloc" : "malloc");
    return 0;
  }
  if (g.state == SYC_STATIC_SAVING) {
    // Arena blocks are never reused: each one starts at the top rounded to 4. For example, top 14
    // gives position 16.
    uint64_t pos = RoundUp(a.top, 4);
    if (pos + size > a.limit || !Commit(a, a.base + pos + size)) {
      SycTraceWhere(nullptr, file, line);
      SycTrace(SYC_TRACE_FATALE, "%s, fichier %s, ligne %d: manque de place d'allocation en #%d\n",
               fn, file, line, area);
      return 0;
    }
    off = static_cast<SycOff>(pos);
    a.top = static_cast<uint32_t>(pos + size);
    SYC_UNPOISON(a.base + off, size);
  } else {
    // Heap blocks take their whole size class. The last freed block of that class is reused first,
    // else the top grows by the class.
    uint64_t cls = SizeClass(size);
    auto fl = a.free_lists.find(static_cast<uint32_t>(cls));
    if (cls <= UINT32_MAX && fl != a.free_lists.end() && !fl->second.empty()) {
      off = fl->second.back();
      fl->second.pop_back();
    } else if (uint64_t{a.top} + cls <= a.limit && Commit(a, a.base + a.top + cls)) {
      off = a.top;
      a.top = static_cast<uint32_t>(a.top + cls);
    } else {
      SycTraceWhere(nullptr, file, line);
      SycTrace(SYC_TRACE_FATALE, "%s, fichier %s, ligne %d: %s impossible\n", fn, file, line,
               zero ? "calloc" : "malloc");
      return 0;
    }
    SYC_UNPOISON(a.base + off, size);
  }
  // The requested size is recorded, not the class. Free and SycStaticValid derive the class or the
  // end from it.
  a.blocks[off] = static_cast<uint32_t>(size);
  // Only calloc zeroes the block. A reused heap block keeps whatever its previous owner left.
  if (zero) std::memset(a.base + off, 0, size);
  return off;
}

}  // namespace

SycStatic& SycStaticGlobal() {
  static SycStatic g;
  return g;
}

bool SycAreaReserve(SycArea& a, size_t reserve_size) {
  // The range is reserved as inaccessible address space with no swap reserved. Commit makes parts
  // of it usable.
  void* p = mmap(nullptr, reserve_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  a = SycArea{};
  a.reserve = static_cast<uint8_t*>(p);
  a.reserve_size = reserve_size;
  a.base = a.reserve;
  a.committed = a.reserve;
  return true;
}

void SycAreaUnmap(SycArea& a) {
  if (a.reserve) {
    // The shadow of the range must not stay poisoned for whatever is mapped
    // there next; the read-only view needs no unpoisoning.
    uint8_t* rw = a.reserve + RoundUp(a.view_size, PageSize());
    if (a.committed > rw) SYC_UNPOISON(rw, static_cast<size_t>(a.committed - rw));
    munmap(a.reserve, a.reserve_size);
  }
  a = SycArea{};
}

void SycAreaStartHeap(SycArea& a) {
  // The heap starts on the first page after the image view. In mapped state base is where the
  // image's first byte lands, so the first offset is measured from base, and it is never below 16.
  uint8_t* heap = a.reserve + RoundUp(a.view_size, PageSize());
  a.committed = heap;
  uint64_t first = static_cast<uint64_t>(heap - a.base);
  if (first < kHeapFirst) first = kHeapFirst;
  a.top = static_cast<uint32_t>(first);
  // The limit is the offset of the end of the reserved range, counted from base.
  a.limit = static_cast<uint32_t>(a.reserve + a.reserve_size - a.base);
}

void SycAreaStartArena(SycArea& a, uint32_t capacity) {
  a.base = a.reserve;
  a.committed = a.reserve;
  // An arena is limited by its capacity, not by the size of its reserved range.
  a.limit = capacity;
  a.top = 4;  // the first word holds the list head in the image
  // Committing the first word makes the list head writable and readable before any block exists.
  if (Commit(a, a.base + 4)) SYC_UNPOISON(a.base, 4);
}

bool SycStaticDataStart(const char* load_name, const char* save_name, uint32_t exec_size,
                        uint32_t init_size) {
  SycStatic& g = SycStaticGlobal();
  // Static data can be started only once until SycStaticDataReset.
  if (g.state != SYC_STATIC_OFF) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr, "Donnees statiques deja demarrees\n");
    return false;
  }
  if (load_name && save_name) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr,
               "Saving already saved memory data base doesn't make great sense!\n");
    return false;
  }
  if (load_name) return SycImageMap(load_name);
  if (save_name) {
    g.save_name = save_name;
    // The state must already be SAVING when the arenas commit, because Commit poisons memory in
    // every other state.
    g.state = SYC_STATIC_SAVING;  // before the arenas: they are never poisoned
    uint32_t cap[2] = {exec_size ? exec_size : SYC_STATIC_EXEC_DEFAULT,
                       init_size ? init_size : SYC_STATIC_INIT_DEFAULT};
    for (int i = 0; i < 2; ++i) {
      // The reserved range is the capacity rounded up to whole pages.
      if (!SycAreaReserve(g.area[i], RoundUp(cap[i], PageSize()))) {
        SYC_REPORT(SYC_TRACE_FATALE, nullptr, "impossible malloc for static data #%d in %s, line %d\n",
                   i, __FILE__, __LINE__);
        // On failure, everything started is undone, including an area already reserved, and the
        // state returns to OFF.
        SycStaticDataReset();
        return false;
      }
      SycAreaStartArena(g.area[i], cap[i]);
    }
    return true;
  }
  for (int i = 0; i < 2; ++i) {
    if (!SycAreaReserve(g.area[i], DefaultReserve(i))) {
      SYC_REPORT(SYC_TRACE_FATALE, nullptr, "impossible malloc for static data #%d in %s, line %d\n",
                 i, __FILE__, __LINE__);
      SycStaticDataReset();
      return false;
    }
    SycAreaStartHeap(g.area[i]);
  }
  // DIRECT is set only once both areas are reserved.
  g.state = SYC_STATIC_DIRECT;
  return true;
}

SycStaticState SycStaticDataState() { return SycStaticGlobal().state; }

SycOff SycStaticDataMallocAt(int area, size_t size, const char* file, int line) {
  return Allocate(area, size, false, file, line);
}

SycOff SycStaticDataMapFile(int area, int fd, uint64_t size, uint32_t head) {
  SycStatic& g = SycStaticGlobal();
  const uint64_t page = PageSize();
  struct stat st;
  // A file is mapped only in direct or mapped state. The head must fit within one page, and the
  // size must leave room for page rounding in 32 bits.
  if ((g.state != SYC_STATIC_DIRECT && g.state != SYC_STATIC_MAPPED) || !ValidArea(area) || size == 0 ||
      head >= page || size > UINT32_MAX - page || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) < size || !EnsureArea(area))
    return 0;
  SycArea& a = g.area[area];
  if (a.blocks.size() >= static_cast<size_t>(SYC_DATA_NB)) return 0;
  // The block begins `head` bytes before a page boundary, where the file's
  // pages go; it takes its whole size class, like any block, so that it can
  // be reused once freed. The last mapped page may reach past it: that
  // memory is the next blocks', and a private mapping is plain memory to
  // them.
  const uint64_t base = reinterpret_cast<uintptr_t>(a.base);
  // For example, with a page of 4096, base page-aligned, top 100, head 16 and size 10000: bytes_at
  // is 4096, off is 4080, mapped is 12288, the class of 10016 is 10240, top becomes 14320 and end
  // is 16384.
  const uint64_t bytes_at = RoundUp(base + a.top + head, page) - base;
  const uint64_t off = bytes_at - head;
  const uint64_t mapped = RoundUp(size, page);
  const uint64_t top = off + SizeClass(head + size);
  const uint64_t end = std::max(top, bytes_at + mapped);
  // The mapping replaces memory already committed, so committing first keeps the memory past it
  // accessible. If the mapping fails, that memory stays committed.
  if (end > a.limit || !Commit(a, a.base + end)) return 0;
  uint8_t* at = a.base + bytes_at;
  if (mmap(at, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
    // Anonymous memory again, as committed just above.
    mmap(at, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    return 0;
  }
  // The top advances only to the end of the size class. Mapped pages past it become ordinary
  // memory for later blocks.
  a.top = static_cast<uint32_t>(top);
  // Recording head + size makes Free compute the same class that set the top.
  a.blocks[static_cast<SycOff>(off)] = static_cast<uint32_t>(head + size);
  SYC_UNPOISON(a.base + off, head + size);
  return static_cast<SycOff>(off);
}

SycOff SycStaticDataCallocAt(int area, size_t count, size_t size, const char* file, int line) {
  size_t total = 0;
  // An overflowing product becomes SIZE_MAX, which the limit test in Allocate refuses.
  if (__builtin_mul_overflow(count, size, &total)) total = SIZE_MAX;  // refused below
  return Allocate(area, total, true, file, line);
}

void SycStaticDataFree(int area, SycOff off) {
  SycStatic& g = SycStaticGlobal();
  // Freeing offset 0 or an unknown area does nothing.
  if (off == 0 || !ValidArea(area)) return;
  SycArea& a = g.area[area];
  // Blocks of an image are never freed; arena blocks stay in the image.
  if (g.state == SYC_STATIC_SAVING || (g.state == SYC_STATIC_MAPPED && off < a.image_size)) return;
  auto it = a.blocks.find(off);
  // A second free of the same offset lands here, because the first one erased it from the live
  // blocks.
  if (it == a.blocks.end()) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr,
               "SycStaticDataFree: pas de bloc a l'offset %u en #%d\n", off, area);
    return;
  }
  uint32_t cls = static_cast<uint32_t>(SizeClass(it->second));
  a.blocks.erase(it);
  // The whole class is poisoned, not only the requested size, and the block becomes the first to
  // be reused.
  SYC_POISON(a.base + off, cls);
  a.free_lists[cls].push_back(off);
}

uint8_t* SycStaticBase(int area) {
  if (!ValidArea(area)) return nullptr;
  SycStatic& g = SycStaticGlobal();
  if (g.state == SYC_STATIC_OFF) return nullptr;
  // An area released earlier is reserved again on first use of its base.
  EnsureArea(area);
  return g.area[area].base;
}

bool SycStaticValid(int area, SycOff off, size_t size) {
  SycStatic& g = SycStaticGlobal();
  if (off == 0 || !ValidArea(area) || g.state == SYC_STATIC_OFF) return false;
  const SycArea& a = g.area[area];
  uint64_t end = uint64_t{off} + size;
  // Offsets inside the image are checked against the image alone.
  if (off < a.image_size) return end <= a.image_size;
  // upper_bound followed by a step back finds the live block with the greatest offset not above
  // off. For example, with a block at 16 of size 20, off 20 and size 10 pass because 30 is at most
  // 36, while size 20 fails.
  auto it = a.blocks.upper_bound(off);
  if (it == a.blocks.begin()) return false;
  --it;
  return end <= uint64_t{it->first} + it->second;
}

void SycStaticDataRelease(int area) {
  if (!ValidArea(area)) return;
  SycStatic& g = SycStaticGlobal();
  // The release is traced even when static data was never started.
  SycTrace(SYC_TRACE_PLAIN, area == SYC_AREA_INIT ? "Freeing init static datas\n"
                                                  : "Freeing exec static datas\n");
  if (g.state == SYC_STATIC_OFF) return;
  // Records live inside the area, so they are closed before it is unmapped.
  SycStadCloseAll(area);
  SycAreaUnmap(g.area[area]);  // every block, and the area's view of the image
  // The image paths are cleared only once neither area still holds a view of the image.
  if (!g.area[0].view_size && !g.area[1].view_size) {
    g.image_path.clear();
    g.image_dir.clear();
    g.image_origin.clear();
  }
}

void SycStaticDataReset() {
  SycStatic& g = SycStaticGlobal();
  // Open data files are closed first. The areas are then unmapped and every field is reset, which
  // returns the state to OFF.
  SycStadCloseFiles();
  for (SycArea& a : g.area) SycAreaUnmap(a);
  g = SycStatic{};
}

bool SycKeepFilesOpen() { return SycStaticGlobal().keep_open; }
void SycSetKeepFilesOpen(bool keep) { SycStaticGlobal().keep_open = keep; }

// The returned pointer stays valid only until the path is cleared or reset.
const char* SycStaticImagePath() { return SycStaticGlobal().image_path.c_str(); }
const char* SycStaticImageDir() { return SycStaticGlobal().image_dir.c_str(); }

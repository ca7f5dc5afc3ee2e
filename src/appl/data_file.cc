/*
 * Finds, loads and gives back data files as blocks of static data in the execution area.
 * SycDataFileFind takes the file's name from a resource or a default and gets its record through
 * the three search directories. SycDataFileLoad runs SycLoadStad with LoadBlock, which reads the
 * text, runs the module's compiler and has Store copy the block to an 8-byte-aligned place.
 * SycDataBlockOf finds that place again from the offset the record keeps and checks that the
 * announced total lies in the area, and SycDataHeadOf then checks alignment, magic and size.
 * Compilers build blocks with SycDataStart and SycDataAppend, then close them with SycDataFinish,
 * which writes the total read back here.
 */
#include "appl/data_file.h"

#include <cstddef>

#include "appl/resource.h"
#include "kernel/trace.h"

namespace {

// Blocks start on 8 bytes: a saved arena gives offsets on 4 only, so each
// block is given 4 bytes more and starts at the first multiple of 8 in its
// allocation, whose offset the record keeps (for its release). Area bases
// lie on 8 bytes, a mapped image's included.
SycOff Aligned(SycOff off) { return (off + 7) & ~SycOff{7}; }

// The 4 extra bytes cover the move to the aligned start. For example, an offset of 12 starts the
// block at 16, which still ends within the allocation of size+4. The record keeps the raw offset,
// and readers align it again.
int Store(const std::vector<uint8_t>& block, SycStadFile* rec) {
  const SycOff off = SycStaticDataMalloc(SYC_AREA_EXEC, block.size() + 4);
  // The failure is reported here, which is why the reason string stays empty for it.
  if (!off) {
    SYC_REPORT(SYC_TRACE_ERREUR, nullptr, "%s: no room in static data (%zu bytes)\n", rec->name, block.size());
    return 0;
  }
  std::memcpy(SycStaticPtr<uint8_t>(SYC_AREA_EXEC, Aligned(off)), block.data(), block.size());
  rec->data = off;
  return 1;
}

// Carries the compiler, its argument and the reason string through the untyped argument of
// SycLoadStad.
struct LoadArg {
  SycDataCompiler compile;
  const void* arg;
  std::string* why;
};

// The static-data loader (SycLoadStad) of every data file.
int LoadBlock(void* arg, SycStadFile* rec, void*) {
  const LoadArg& a = *static_cast<const LoadArg*>(arg);
  std::string text;
  if (!SycReadFileText(rec->name, &text)) {
    *a.why = std::string(SYC_DATA_UNREADABLE) + rec->name;
    return 0;
  }
  std::vector<uint8_t> block;
  if (!a.compile(text, rec->name, a.arg, &block, a.why)) return 0;
  // The block must at least hold the common head, and its size must fit the 32-bit total.
  if (block.size() < sizeof(SycDataHead) || block.size() > UINT32_MAX) {
    *a.why = std::string(rec->name) + ": compiled into no block";
    return 0;
  }
  return Store(block, rec);
}

}  // namespace

// The search order is the resource directory, then "" for the current directory, then
// SYC_DATA_DIR.
SycDataDirs SycDataFileDirs() { return {{SycResourceDirectory(), "", SYC_DATA_DIR}}; }

const char* SycDataFileName(std::initializer_list<const char*> key, const char* name) {
  const char* value = SycResource(nullptr, key);
  // A resource set to an empty value counts as unset.
  return value && *value ? value : name;
}

SycStadFile* SycDataFileFind(std::initializer_list<const char*> key, const char* name,
                             const SycDataDirs& dirs, const char** wanted) {
  const char* file = SycDataFileName(key, name);
  if (wanted) *wanted = file;
  return SycGetStadCompiled(SYC_AREA_EXEC, file, {dirs.dir[0], dirs.dir[1], dirs.dir[2]});
}

SycStadFile* SycDataFileFind(std::initializer_list<const char*> key, const char* name, const char** wanted) {
  return SycDataFileFind(key, name, SycDataFileDirs(), wanted);
}

bool SycDataFileLoad(SycStadFile* rec, SycDataCompiler compile, const void* arg, std::string* why) {
  // Cleared first, so that a failure reported elsewhere leaves the reason empty.
  why->clear();
  LoadArg a{compile, arg, why};
  return SycLoadStad(LoadBlock, &a, rec, nullptr) != 0;
}

const uint8_t* SycDataBlockOf(const SycStadFile* rec, uint32_t* size) {
  *size = 0;
  if (!rec || rec->state != SYC_STAD_LOADED || !rec->data) return nullptr;
  const int area = SycStadArea(rec);
  // Finds the start Store wrote to. The comparison catches an offset that wraps when 7 is added
  // near the top of the range.
  const SycOff off = Aligned(rec->data);
  if (off < rec->data || !SycStaticValid(area, off, sizeof(SycDataHead))) return nullptr;
  const uint8_t* b = SycStaticPtr<uint8_t>(area, off);
  uint32_t total;
  // The total is copied bytewise out of the head.
  std::memcpy(&total, b + offsetof(SycDataHead, total), sizeof total);
  // The whole announced block must lie in the area, not just its head.
  if (!SycStaticValid(area, off, total)) return nullptr;
  *size = total;
  return b;
}

bool SycDataHeadOf(const uint8_t* block, size_t size, const char* magic, size_t head, std::string* why) {
  // The magic is cut to 7 characters and NUL-padded, as SycDataStart writes it, so all 8 bytes can
  // be compared.
  char want[sizeof(SycDataHead::magic)] = {};
  std::memcpy(want, magic, strnlen(magic, sizeof want - 1));
  SycDataHead h;
  // The block must hold both the kind's own head and the common head.
  if (!block || size < head || size < sizeof h) {
    *why = "block too short (" + std::to_string(size) + " bytes)";
    return false;
  }
  if (reinterpret_cast<uintptr_t>(block) % 8 != 0) {
    *why = "block not aligned on 8 bytes";
    return false;
  }
  std::memcpy(&h, block, sizeof h);
  if (std::memcmp(h.magic, want, sizeof want) != 0) {
    *why = std::string("not a ") + want + " block";
    return false;
  }
  if (h.total != size) {
    *why = "block announces " + std::to_string(h.total) + " bytes and holds " + std::to_string(size);
    return false;
  }
  return true;
}

void SycDataFinish(std::vector<uint8_t>* block) {
  // The size is rounded up to a multiple of 8 with zero bytes (for example, 21 becomes 24), and
  // the total written includes that padding.
  block->resize((block->size() + 7) / 8 * 8, 0);
  const uint32_t total = static_cast<uint32_t>(block->size());
  std::memcpy(block->data() + offsetof(SycDataHead, total), &total, sizeof total);
}

// Arbitrary segmentation files and unit offsets through the diphone reader,
// the file loaded by the dictionary's loader as the regulator holds it in
// memory, and the same file read from disk as a voice kept open reads it.
// Input: a flag byte (bit 0 packed records, bits 1-2 the coding), the
// offset count (2 to 17), the offsets (32 bits each), then the file.
// Both readings of each diphone agree, and what is read holds together:
// 1 to 256 marks with the boundary among them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "appl/dico_desc.h"
#include "appl/dico_files.h"
#include "appl/fuzz_support.h"
#include "kernel/trace.h"
#include "modules/rgl/rgl_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SycTraceToStream(nullptr);
  if (size < 2) return 0;
  const bool packed = data[0] & 1;
  const int codings[] = {DICO_LINEAR, DICO_TRAME, DICO_MU_LAW, DICO_A_LAW};
  const int coding = codings[(data[0] >> 1) & 3];
  const int count = 2 + data[1] % 16;
  if (size < 2 + 4u * count) return 0;
  int32_t offsets[17];
  std::memcpy(offsets, data + 2, 4u * count);
  const uint8_t* file = data + 2 + 4u * count;
  // Unpacked, the loader keeps whole records only: the file given to both
  // readings is cut to them, so that they read the same bytes.
  size_t n = size - 2 - 4u * count;
  if (!packed) n -= n % rgl::kSegRecord;
  const std::string path = SycFuzzFile(file, n, "part.seg");
  SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, path.c_str(), {});
  int32_t records = !packed;
  if (!rec || !SycLoadStad(LoadSegFile, &records, rec, nullptr)) std::abort();
  rgl::SegSource mem;
  mem.compressed = packed;
  mem.coding = coding;
  mem.bytes = DicoFileBytes(rec, &mem.size, &mem.records);
  if (!mem.bytes && n >= (packed ? 1u : rgl::kSegRecord)) std::abort();
  rgl::SegSource disk = mem;
  disk.bytes = nullptr;
  disk.size = 0;
  disk.file = std::fopen(path.c_str(), "rb");
  if (!disk.file) std::abort();
  static rgl::Diphone a, b;
  for (int k = 0; k + 1 < count; ++k) {
    const bool in_memory = rgl::ReadDiphone(mem, offsets, count, k, &a);
    const bool on_disk = rgl::ReadDiphone(disk, offsets, count, k, &b);
    // Loaded as records, the file is read only at the records' starts; from
    // disk any offset inside it reads 2112 bytes. They agree where a record
    // begins, and the loaded file refuses an offset anywhere else.
    const bool at_record = packed || (offsets[k] >= 0 && offsets[k] % int32_t{rgl::kSegRecord} == 0);
    if (at_record ? in_memory != on_disk : in_memory) std::abort();
    if (!in_memory) continue;
    if (a.count < 1 || a.count > rgl::kMaxMarks || a.boundary < 0 || a.boundary >= a.count) std::abort();
    if (!packed && (offsets[k] < 0 || uint64_t(offsets[k]) + rgl::kSegRecord > n)) std::abort();
    if (a.count != b.count || a.boundary != b.boundary || a.start != b.start || a.end != b.end ||
        std::memcmp(a.pos, b.pos, sizeof a.pos) != 0 || std::memcmp(a.attr, b.attr, sizeof a.attr) != 0)
      std::abort();
  }
  std::fclose(disk.file);
  return 0;
}

// Loading the crypto-polyphone list, segmentation and speech signal files.
#include "appl/dico_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

#include "appl/dico_desc.h"
#include "kernel/trace.h"

namespace {

// Source name put in every failure report, followed by the line of the DICO_FAIL use; traces can
// be matched on "error in file GLOBAL\\APPL\\DICOPHON line".
constexpr const char* kSource = "GLOBAL\\APPL\\DICOPHON";

// Every failure of these loaders is announced by the source position line.
#define DICO_FAIL(...)                                                            \
  do {                                                                            \
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "error in file %s line %d\n", kSource, \
               __LINE__);                                                         \
    SycTrace(SYC_TRACE_ATTENTION, __VA_ARGS__);                                   \
  } while (0)

// The size of an open file, or -1.
long long FileSize(FILE* f) {
  struct stat st;
  // fstat works on the already open descriptor. A directory, pipe or device is not a regular file
  // and gives -1, which every loader reports as an open failure.
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

// Files of 262,144 bytes or more are tried for mapping; smaller ones are always copied into a
// freshly allocated block.
constexpr uint64_t kMapFrom = 256 * 1024;

// A block holding a DicoFileData header then `size` bytes read from f;
// 0 after a report.
SycOff ReadBlock(FILE* f, uint64_t size, uint32_t records, bool* no_memory) {
  *no_memory = false;
  // The byte count must fit the 32-bit size field together with the header, with 16 bytes to
  // spare; a larger file is reported as no memory rather than truncated.
  if (size > UINT32_MAX - sizeof(DicoFileData) - 16) {
    *no_memory = true;
    return 0;
  }
  // A large file (a voice's signal or segmentation) is mapped: a start then
  // costs no reading, and only the diphones spoken are ever read from disk.
  SycOff off = size >= kMapFrom && std::ftell(f) == 0
                   ? SycStaticDataMapFile(SYC_AREA_EXEC, fileno(f), size, sizeof(DicoFileData))
                   : 0;
  // Mapping is tried only while the stream is at its first byte. When it fails or is not tried, a
  // block is allocated and filled by fread below; a mapped block is not read here.
  const bool mapped = off != 0;
  if (!mapped) off = SycStaticDataMalloc(SYC_AREA_EXEC, sizeof(DicoFileData) + size);
  if (!off) {
    *no_memory = true;
    return 0;
  }
  auto* head = SycStaticPtr<DicoFileData>(SYC_AREA_EXEC, off);
  // The cast keeps every bit, by the first check of this function.
  head->size = static_cast<uint32_t>(size);
  head->records = records;
  auto* bytes = reinterpret_cast<uint8_t*>(head + 1);
  // A short read frees the block and returns 0 with *no_memory false, which callers report as a
  // read error rather than an allocation failure.
  if (!mapped && std::fread(bytes, 1, size, f) != size) {
    SycStaticDataFree(SYC_AREA_EXEC, off);
    return 0;
  }
  return off;
}

// A block holding a DicoFileData header then the n records of f kept short;
// 0 after a read error, or with *no_memory.
SycOff ReadShortRecords(FILE* f, uint64_t n, bool* no_memory) {
  *no_memory = false;
  // Too many records is reported as no memory before anything is read.
  if (n >= UINT32_MAX / DICO_SEG_RECORD) {
    *no_memory = true;
    return 0;
  }
  // at[i] is where short record i begins, counted from the first data byte; at[0] skips the table
  // of n + 1 four-byte offsets itself. With n = 3 and kept lengths 88, 72 and 2112, at is 16, 104,
  // 176, 2288 and the block holds 2288 bytes.
  std::vector<uint32_t> at(n + 1);
  at[0] = static_cast<uint32_t>(4 * (n + 1));
  uint8_t head[DICO_SEG_HEAD];
  // First pass: records sit every 2112 bytes in the file, so only each record's 64-byte head is
  // read to learn how much of it to keep. A failed seek or read returns 0 with *no_memory false.
  for (uint64_t i = 0; i < n; ++i) {
    if (std::fseek(f, static_cast<long>(i * DICO_SEG_RECORD), SEEK_SET) != 0 ||
        std::fread(head, 1, sizeof head, f) != sizeof head)
      return 0;
    at[i + 1] = at[i] + DicoSegShortLength(head);
  }
  const uint32_t size = at[n];
  const SycOff off = SycStaticDataMalloc(SYC_AREA_EXEC, sizeof(DicoFileData) + size);
  if (!off) {
    *no_memory = true;
    return 0;
  }
  auto* data = SycStaticPtr<DicoFileData>(SYC_AREA_EXEC, off);
  data->size = size;
  data->records = static_cast<uint32_t>(n);
  auto* bytes = reinterpret_cast<uint8_t*>(data + 1);
  // The offset table leads the bytes so that DicoSegRecord finds record i between at[i] and at[i +
  // 1].
  std::memcpy(bytes, at.data(), 4 * (n + 1));
  // Second pass reads each record's kept prefix straight into place; the unused marks after its
  // last one are never copied.
  for (uint64_t i = 0; i < n; ++i) {
    const uint32_t len = at[i + 1] - at[i];
    if (std::fseek(f, static_cast<long>(i * DICO_SEG_RECORD), SEEK_SET) != 0 ||
        std::fread(bytes + at[i], 1, len, f) != len) {
      SycStaticDataFree(SYC_AREA_EXEC, off);
      return 0;
    }
  }
  return off;
}

}  // namespace

// The last-mark index is an int32 at byte 44, copied out with memcpy since the head may be
// unaligned. Index 2 keeps 3 marks: 64 + 3 * 8 = 88 bytes. A negative index, or one of 256 or
// more, keeps all 256 marks, 2112 bytes, the whole record.
uint32_t DicoSegShortLength(const uint8_t* head) {
  int32_t last;
  std::memcpy(&last, head + DICO_SEG_LAST_AT, sizeof last);
  const uint32_t marks = last >= 0 && last < 256 ? static_cast<uint32_t>(last) + 1 : 256;
  return DICO_SEG_HEAD + DICO_SEG_MARK * marks;
}

// Stops at the first negative phone or after 32, so a list with no end mark counts 32 and nothing
// past the array is read.
int DicoCryptoLength(const int16_t* phones) {
  int n = 0;
  while (n < DICO_CRYPTO_PHONES && phones[n] >= 0) ++n;
  return n;
}

int LoadCryptoList(void* arg, SycStadFile* rec, void*) {
  const auto* a = static_cast<const DicoCryptoArg*>(arg);
  // A null arg, or any compression other than 1, selects 68-byte records.
  const bool big = a && a->compression == 1;
  const uint32_t rsize = big ? sizeof(DicoCrypto132) : sizeof(DicoCrypto68);
  FILE* f = std::fopen(rec->name, "rb");
  long long size = f ? FileSize(f) : -1;
  if (size < 0) {
    if (f) std::fclose(f);
    DICO_FAIL("crypto-polyphone file open %s impossible", rec->name);
    return 0;
  }
  // A trailing partial record is ignored: two 132-byte records plus 3 bytes give count 2.
  uint64_t count = static_cast<uint64_t>(size) / rsize;
  // More than 0x7fff records is refused before anything is allocated.
  if (count > DICO_MAX_CRYPTO) {
    std::fclose(f);
    DICO_FAIL(big ? " too much crypto-polyphone " : "Too much crypto-polyphone");
    return 0;
  }
  SycOff table = 0;
  // An empty file leaves table at 0 and reads nothing; the index is still built, with count 0.
  if (count) {
    table = SycStaticDataMalloc(SYC_AREA_EXEC, count * rsize);
    if (!table) {
      std::fclose(f);
      DICO_FAIL(big ? "impossible memory allocation for crypto table \n"
                    : " impossible memory allocation for crypto-polyphones table \n");
      return 0;
    }
    if (std::fread(SycStaticPtr<uint8_t>(SYC_AREA_EXEC, table), rsize, count, f) != count) {
      std::fclose(f);
      SycStaticDataFree(SYC_AREA_EXEC, table);
      DICO_FAIL(big ? "read error on file .cry\n" : "read error on file .cry \n");
      return 0;
    }
  }
  std::fclose(f);
  // The index is the 8-byte DicoCryptoIndex head plus one 4-byte record number per record.
  SycOff index = SycStaticDataMalloc(SYC_AREA_EXEC, sizeof(DicoCryptoIndex) + 4 * count);
  if (!index) {
    SycStaticDataFree(SYC_AREA_EXEC, table);
    DICO_FAIL(big ? "impossible memory allocation for index table\n"
                  : "impossible memory allocation for index table \n");
    return 0;
  }
  // Records by list length, shortest first; a stable sort keeps file order.
  std::vector<int> length(count);
  // Each list is copied out with memcpy, from byte 66 of a 132-byte record or byte 4 of a 68-byte
  // one. Lengths 3, 1, 3, 2 sort to order 1, 3, 0, 2.
  const uint8_t* t = SycStaticPtr<uint8_t>(SYC_AREA_EXEC, table);
  for (uint64_t i = 0; i < count; ++i) {
    int16_t phones[DICO_CRYPTO_PHONES];
    std::memcpy(phones, t + i * rsize + (big ? offsetof(DicoCrypto132, phones) : 4), sizeof phones);
    length[i] = DicoCryptoLength(phones);
  }
  std::vector<int32_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t x, int32_t y) { return length[x] < length[y]; });
  auto* idx = SycStaticPtr<DicoCryptoIndex>(SYC_AREA_EXEC, index);
  idx->table = table;
  idx->count = static_cast<int32_t>(count);
  if (count) std::memcpy(idx->order, order.data(), 4 * count);
  // rec->data names the index; the table is reached only through idx->table.
  rec->data = index;
  return 1;
}

int LoadSegFile(void* arg, SycStadFile* rec, void*) {
  const auto* uncompressed = static_cast<const int32_t*>(arg);
  // arg points to an int32: null or zero reads the file as raw bytes, non-zero as short records.
  const bool records = uncompressed && *uncompressed != 0;
  FILE* f = std::fopen(rec->name, "rb");
  long long size = f ? FileSize(f) : -1;
  if (size < 0) {
    if (f) std::fclose(f);
    DICO_FAIL(" .seg file open %s impossible\n", rec->name);
    return 0;
  }
  // Under keep-open, a .seg of DICO_KEEP_OPEN_SEG bytes or more is handed to the record still open
  // and is not closed here; rec->data is left unset.
  if (SycKeepFilesOpen() && size >= DICO_KEEP_OPEN_SEG) {
    SycStadKeepOpen(rec, f, true);
    return 1;
  }
  // n counts whole 2112-byte records only; bytes after the last whole one are dropped.
  uint64_t n = records ? static_cast<uint64_t>(size) / DICO_SEG_RECORD : 0;
  bool no_memory = false;
  SycOff off = records ? ReadShortRecords(f, n, &no_memory)
                       : ReadBlock(f, static_cast<uint64_t>(size), 0, &no_memory);
  std::fclose(f);
  if (!off) {
    // no_memory picks between the allocation report and the read-error report.
    if (no_memory)
      DICO_FAIL(records ? "impossible memory allocation fro .seg \n"
                        : "impossible memory allocation for .seg \n");
    else
      DICO_FAIL(records ? " .seg read error : %s\n" : " .seg read error : %s \n", rec->name);
    return 0;
  }
  rec->data = off;
  return 1;
}

int LoadAnaFile(void*, SycStadFile* rec, void*) {
  FILE* f = std::fopen(rec->name, "rb");
  long long size = f ? FileSize(f) : -1;
  if (size < 0) {
    if (f) std::fclose(f);
    DICO_FAIL(" .ana file open %s impossible\n", rec->name);
    return 0;
  }
  // Under keep-open every .ana stays open whatever its size, unlike a .seg.
  if (SycKeepFilesOpen()) {
    SycStadKeepOpen(rec, f, true);
    return 1;
  }
  bool no_memory = false;
  SycOff off = ReadBlock(f, static_cast<uint64_t>(size), 0, &no_memory);
  std::fclose(f);
  if (!off) {
    if (no_memory)
      DICO_FAIL("impossible memory allocation for .ana\n");
    else
      DICO_FAIL(" .ana read error\n");
    return 0;
  }
  rec->data = off;
  return 1;
}

// Each check guards the next read: a loaded record, a 4-aligned offset and the header inside the
// area, then a count in range with its order array inside, then the table, then every order entry
// in [0, count). record_size must be the one the list was loaded with, since the index does not
// store it.
const DicoCryptoIndex* DicoCryptoIndexOf(const SycStadFile* rec, uint32_t record_size) {
  if (!rec || rec->state != SYC_STAD_LOADED || rec->data % 4 != 0 ||
      !SycStaticValid(SYC_AREA_EXEC, rec->data, sizeof(DicoCryptoIndex)))
    return nullptr;
  const auto* idx = SycStaticPtr<DicoCryptoIndex>(SYC_AREA_EXEC, rec->data);
  if (idx->count < 0 || idx->count > static_cast<int32_t>(DICO_MAX_CRYPTO) ||
      !SycStaticValid(SYC_AREA_EXEC, rec->data, sizeof(DicoCryptoIndex) + 4u * idx->count))
    return nullptr;
  // An empty list has table 0, so the table is not checked.
  if (idx->count == 0) return idx;
  if (idx->table % 4 != 0 ||
      !SycStaticValid(SYC_AREA_EXEC, idx->table, uint64_t{record_size} * idx->count))
    return nullptr;
  for (int32_t i = 0; i < idx->count; ++i)
    if (idx->order[i] < 0 || idx->order[i] >= idx->count) return nullptr;
  return idx;
}

// i is a record number in file order, as stored in order[], not a position in order[].
const uint8_t* DicoCryptoRecord(const DicoCryptoIndex* index, int32_t i, uint32_t record_size) {
  if (!index || i < 0 || i >= index->count) return nullptr;
  return SycStaticPtr<uint8_t>(SYC_AREA_EXEC, index->table) + uint64_t{record_size} * i;
}

const uint8_t* DicoFileBytes(const SycStadFile* rec, uint32_t* size, uint32_t* records) {
  // A record kept open is not in the loaded state and gives null.
  if (!rec || rec->state != SYC_STAD_LOADED || rec->data % 4 != 0 ||
      !SycStaticValid(SYC_AREA_EXEC, rec->data, sizeof(DicoFileData)))
    return nullptr;
  const auto* head = SycStaticPtr<DicoFileData>(SYC_AREA_EXEC, rec->data);
  // For a .seg read as records, the table of records + 1 offsets must fit inside size; raw bytes
  // (records 0) carry no table.
  if (!SycStaticValid(SYC_AREA_EXEC, rec->data, sizeof(DicoFileData) + uint64_t{head->size}) ||
      (head->records && 4 * (uint64_t{head->records} + 1) > head->size))
    return nullptr;
  if (size) *size = head->size;
  if (records) *records = head->records;
  return reinterpret_cast<const uint8_t*>(head + 1);
}

bool DicoSegRecord(const uint8_t* bytes, uint32_t size, uint32_t records, int64_t offset,
                   uint8_t out[DICO_SEG_RECORD]) {
  // offset is a byte position in the original .seg file and must fall on a record boundary: 4224
  // gives record 2, while 100 or a negative offset gives false.
  if (!bytes || offset < 0 || offset % DICO_SEG_RECORD != 0) return false;
  const uint64_t i = static_cast<uint64_t>(offset) / DICO_SEG_RECORD;
  const uint64_t table = 4 * (uint64_t{records} + 1);
  if (i >= records || table > size) return false;
  uint32_t from, to;
  std::memcpy(&from, bytes + 4 * i, 4);
  std::memcpy(&to, bytes + 4 * (i + 1), 4);
  // from must lie past the offset table and the span must fit the 2112-byte out; a table entry
  // that breaks this refuses the record.
  if (from < table || to < from || to > size || to - from > DICO_SEG_RECORD) return false;
  // Zeroing first makes the bytes after the last kept mark read back as zero.
  std::memset(out, 0, DICO_SEG_RECORD);
  std::memcpy(out, bytes + from, to - from);
  return true;
}

// Arbitrary acoustic-dictionary files (.cry lists of either record size,
// .seg as records or as bytes, .ana) through their static-data loaders, from
// a file on disk. The first byte chooses the kind, the rest is the file.
// What loads must read back whole through the checked readers: every byte
// of the file (whole records only for a .seg read as records), and for a
// list every record once, ordered by phone-list length, equal lengths in
// file order. What is refused is refused with a report.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "appl/dico_desc.h"
#include "appl/dico_files.h"
#include "appl/fuzz_support.h"
#include "kernel/trace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SycTraceToStream(nullptr);
  if (size == 0) return 0;
  const int kind = data[0] % 5;
  const uint8_t* file = data + 1;
  const size_t n = size - 1;
  const std::string path = SycFuzzFile(file, n, "unit.bin");
  SycTraceKeepFirstProblem();
  SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, path.c_str(), {});
  if (!rec) std::abort();
  if (kind <= 1) {
    const DicoCryptoArg arg{DICO_CRYPTO, kind};
    const uint32_t rsize = kind == 1 ? sizeof(DicoCrypto132) : sizeof(DicoCrypto68);
    const size_t count = n / rsize;
    if (!SycLoadStad(LoadCryptoList, const_cast<DicoCryptoArg*>(&arg), rec, nullptr)) {
      if (count <= DICO_MAX_CRYPTO || *SycTraceFirstProblem() == '\0') std::abort();
      return 0;
    }
    const DicoCryptoIndex* idx = DicoCryptoIndexOf(rec, rsize);
    if (!idx || static_cast<size_t>(idx->count) != count) std::abort();
    std::vector<bool> seen(count);
    int last_length = -1;
    int32_t last = -1;
    for (size_t i = 0; i < count; ++i) {
      const int32_t k = idx->order[i];
      const uint8_t* r = DicoCryptoRecord(idx, k, rsize);
      if (!r || seen[size_t(k)] || std::memcmp(r, file + size_t(k) * rsize, rsize) != 0) std::abort();
      seen[size_t(k)] = true;
      int16_t phones[DICO_CRYPTO_PHONES];
      std::memcpy(phones, r + (kind == 1 ? offsetof(DicoCrypto132, phones) : offsetof(DicoCrypto68, phones)),
                  sizeof phones);
      const int length = DicoCryptoLength(phones);
      if (length < last_length || (length == last_length && k < last)) std::abort();
      last_length = length;
      last = k;
    }
    if (DicoCryptoRecord(idx, static_cast<int32_t>(count), rsize) != nullptr) std::abort();
    return 0;
  }
  int32_t records = kind == 2;
  const int loaded = kind == 4 ? SycLoadStad(LoadAnaFile, nullptr, rec, nullptr)
                               : SycLoadStad(LoadSegFile, &records, rec, nullptr);
  if (!loaded) std::abort();  // any readable file of this size loads
  uint32_t got = 0, nrec = 0;
  const uint8_t* bytes = DicoFileBytes(rec, &got, &nrec);
  if (!records) {
    // Raw bytes: the file as it is.
    if (!bytes || got != n || nrec != 0 || (n && std::memcmp(bytes, file, n) != 0)) std::abort();
    return 0;
  }
  // Records, kept short: each comes back whole, its fields and marks as in
  // the file up to its last mark and nothing after; no record begins
  // anywhere else.
  const size_t count = n / DICO_SEG_RECORD;
  if (nrec != count || (count && !bytes)) std::abort();
  uint8_t out[DICO_SEG_RECORD];
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* r = file + i * DICO_SEG_RECORD;
    const uint32_t keep = DicoSegShortLength(r);
    if (!DicoSegRecord(bytes, got, nrec, int64_t(i * DICO_SEG_RECORD), out) || std::memcmp(out, r, keep) != 0)
      std::abort();
    for (size_t k = keep; k < DICO_SEG_RECORD; ++k)
      if (out[k] != 0) std::abort();
  }
  if (DicoSegRecord(bytes, got, nrec, int64_t(count * DICO_SEG_RECORD), out) ||
      (count && DicoSegRecord(bytes, got, nrec, 1, out)))
    std::abort();
  return 0;
}

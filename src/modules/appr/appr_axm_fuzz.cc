// Arbitrary access tables (.axm) and crypto-polyphone lists (.cry) through
// the dictionary's loaders, from files on disk. Input: the phone count
// (1 to 16), a flag byte (bit 0 compressed, bit 1 a crypto dictionary), the
// length of the list (16 bits) and the list, then the table.
// A table loads exactly when it holds the whole matrix and every listed
// unit has two phones or more, all in the matrix; then every pair of the
// matrix is found with its own entry and every listed unit among the
// candidates of its phones. A refusal comes with a report.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "appl/dico_desc.h"
#include "appl/dico_files.h"
#include "appl/fuzz_support.h"
#include "kernel/trace.h"
#include "modules/appr/appr_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SycTraceToStream(nullptr);
  if (size < 4) return 0;
  const int n = 1 + data[0] % 16;
  const bool compressed = data[1] & 1, crypto = data[1] & 2;
  size_t list = static_cast<size_t>(data[2]) | static_cast<size_t>(data[3]) << 8;
  if (!crypto) list = 0;
  if (list > size - 4) list = size - 4;
  const uint8_t* cry = data + 4;
  const uint8_t* axm = cry + list;
  const size_t axm_size = size - 4 - list;
  const uint32_t rsize = compressed ? sizeof(DicoCrypto132) : sizeof(DicoCrypto68);
  SycFuzzFile(cry, list, "t.cry");
  const std::string path = SycFuzzFile(axm, axm_size, "t.axm");  // starts static data anew
  const std::string cry_path = path.substr(0, path.size() - 3) + "cry";
  SycTraceKeepFirstProblem();
  appr::AxmArg arg{n, crypto ? DICO_CRYPTO : DICO_DIPHONE, compressed ? 1 : 0, nullptr};
  bool valid = true;
  const size_t records = list / rsize;
  if (crypto) {
    DicoCryptoArg ca{DICO_CRYPTO, compressed ? 1 : 0};
    SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, cry_path.c_str(), {});
    if (!rec || !SycLoadStad(LoadCryptoList, &ca, rec, nullptr) || !(arg.crypto = DicoCryptoIndexOf(rec, rsize)))
      std::abort();
    for (size_t i = 0; i < records; ++i) {
      int16_t phones[DICO_CRYPTO_PHONES];
      std::memcpy(phones, cry + i * rsize + (compressed ? 66 : 4), sizeof phones);
      const int length = std::min(DicoCryptoLength(phones), appr::kMaxUnit);
      valid &= length >= 2;
      for (int j = 0; j < length; ++j) valid &= phones[j] < n;
    }
  }
  const size_t cell = compressed ? 8 : 4;
  valid &= axm_size >= size_t(n) * n * cell;
  SycStadFile* rec = SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, path.c_str(), {});
  if (!rec) std::abort();
  const bool loaded = SycLoadStad(appr::LoadAxm, &arg, rec, nullptr);
  if (loaded != valid) std::abort();
  appr::AxmView view;
  if (!loaded) {
    if (*SycTraceFirstProblem() == '\0' || appr::AxmViewOf(rec, n, compressed, &view)) std::abort();
    return 0;
  }
  if (!appr::AxmViewOf(rec, n, compressed, &view)) std::abort();
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) {
      const uint8_t* c = axm + (size_t(a) * n + b) * cell;
      uint16_t word;
      uint32_t number;
      if (compressed) {
        std::memcpy(&number, c, 4);
        std::memcpy(&word, c + 6, 2);
      } else {
        uint16_t num;
        std::memcpy(&word, c, 2);
        std::memcpy(&num, c + 2, 2);
        number = num;
      }
      appr::Unit u;
      const bool found = view.FindPair(a, b, &u);
      if (word == 0xFFFF) continue;  // a pair may still come from the list
      if (!found || u.number != number || u.part != (word & 0xFF) || u.length != 2 || u.phones[0] != a ||
          u.phones[1] != b)
        std::abort();
      if (compressed && std::memcmp(&u.marks[0], c + 4, 2) != 0) std::abort();
    }
  }
  std::vector<appr::Unit> found;
  for (size_t i = 0; i < records; ++i) {
    int16_t phones[DICO_CRYPTO_PHONES];
    std::memcpy(phones, cry + i * rsize + (compressed ? 66 : 4), sizeof phones);
    const int length = std::min(DicoCryptoLength(phones), appr::kMaxUnit);
    view.Candidates(phones, length, &found);
    bool has = false;
    for (const appr::Unit& u : found) {
      if (u.length < 2 || u.length > length) std::abort();
      for (int j = 0; j < u.length; ++j)
        if (u.phones[j] != phones[j]) std::abort();
      has |= u.length == length;
    }
    if (!has) std::abort();
  }
  view.FirstUnits(&found);
  return 0;
}

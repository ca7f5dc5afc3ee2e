// The binary files of an acoustic dictionary: the crypto-polyphone list
// (.cry) with its index, the segmentation files (.seg) and the speech signal
// files (.ana) of its audio parts. Each is brought into the execution area
// of static data by a static-data loader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/static_data.h"

constexpr uint32_t DICO_SEG_RECORD = 2112;        // one .seg record
constexpr uint32_t DICO_SEG_HEAD = 64;            // its fields before the marks
constexpr uint32_t DICO_SEG_LAST_AT = 44;         // the index of its last mark
constexpr uint32_t DICO_SEG_MARK = 8;             // then 256 marks of 8 bytes
constexpr uint32_t DICO_MAX_CRYPTO = 0x7fff;      // records of a .cry list
constexpr long DICO_KEEP_OPEN_SEG = 3000000;      // .seg left on disk from here
constexpr int DICO_CRYPTO_PHONES = 32;

// A .cry record of an uncompressed dictionary.
struct DicoCrypto68 {
  uint16_t unit;     // unit number
  uint8_t part;      // dictionary part holding the unit
  uint8_t reserved;
  int16_t phones[DICO_CRYPTO_PHONES];  // ended by a negative value
};
static_assert(sizeof(DicoCrypto68) == 68);

// A .cry record of a compressed dictionary.
struct DicoCrypto132 {
  uint32_t offset;   // the unit's signal offset
  uint16_t marks[DICO_CRYPTO_PHONES - 1];
  int16_t phones[DICO_CRYPTO_PHONES];  // ended by a negative value
  uint8_t part;
  uint8_t reserved;
};
static_assert(offsetof(DicoCrypto132, phones) == 66);
static_assert(offsetof(DicoCrypto132, part) == 130);
static_assert(sizeof(DicoCrypto132) == 132);

// The crypto index (rec->data of a loaded list): the record table, the
// record count, then the record numbers (0-based) ordered by list length,
// shortest first, equal lengths in file order.
struct DicoCryptoIndex {
  SycOff table;   // count records of 68 or 132 bytes; 0 when count is 0
  int32_t count;
  int32_t order[];  // count entries
};
static_assert(sizeof(DicoCryptoIndex) == 8);

// Argument of LoadCryptoList, taken from the dictionary.
struct DicoCryptoArg {
  int32_t unit_type;
  int32_t compression;  // 1: 132-byte records, else 68
};

// A loaded .seg or .ana file (rec->data): its byte count and, for a .seg read
// as records, the record count; the bytes follow the header. The records of
// a .seg are kept short: a record has room for 256 marks and a diphone uses
// a dozen, so each keeps its fields and its marks up to its last one. The
// bytes are then records + 1 offsets (from the first byte: where each
// record begins, then where the last one ends) and the short records.
struct DicoFileData {
  uint32_t size;
  uint32_t records;
};
static_assert(sizeof(DicoFileData) == 8);

// Static-data loaders (area 0). LoadCryptoList: arg is a DicoCryptoArg.
// LoadSegFile: arg points to an int32_t, non-zero when the dictionary is
// uncompressed (whole 2112-byte records are read; else the raw bytes).
// LoadAnaFile: no argument. With SycKeepFilesOpen(), a .seg of 3,000,000
// bytes or more and every .ana stay open on disk (state 1) instead. A .seg
// read as records is kept short (DicoFileData); DicoSegRecord gives a
// record back.
int LoadCryptoList(void* arg, SycStadFile* rec, void* user);
int LoadSegFile(void* arg, SycStadFile* rec, void* user);
int LoadAnaFile(void* arg, SycStadFile* rec, void* user);

// Readers, each checking what it reads against memory of the area; null
// when the record holds no such data.
const DicoCryptoIndex* DicoCryptoIndexOf(const SycStadFile* rec, uint32_t record_size);
// The record of number i of a checked index.
const uint8_t* DicoCryptoRecord(const DicoCryptoIndex* index, int32_t i, uint32_t record_size);
const uint8_t* DicoFileBytes(const SycStadFile* rec, uint32_t* size, uint32_t* records);
// The bytes a .seg record keeps from its first DICO_SEG_HEAD (its fields):
// those and its marks up to its last one (all 256 when that index is out of
// range, for the reader to refuse).
uint32_t DicoSegShortLength(const uint8_t* head);
// The whole record (2112 bytes, zero past its last mark) that begins at byte
// `offset` of the .seg file, from the bytes of a .seg loaded as records;
// false when no record begins there.
bool DicoSegRecord(const uint8_t* bytes, uint32_t size, uint32_t records, int64_t offset,
                   uint8_t out[DICO_SEG_RECORD]);

// The length of a crypto record's phone list (phones before the negative
// end mark, at most 32).
int DicoCryptoLength(const int16_t* phones);

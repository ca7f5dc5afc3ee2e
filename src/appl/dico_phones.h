// The phone inventory of an acoustic dictionary: the phone lines of its
// descriptor, compiled into a DicoPhones in the execution area of static
// data (part of the static-data image format).
//
// A phone line is "symbol type characteristic integer [real [hex hex
// [16 integers]]]" (4, 5, 7 or 23 fields); phones are numbered in line
// order from 0, and a dictionary has 25 to 128 of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kernel/static_data.h"

constexpr int DICO_MAX_PHONES = 128;
constexpr int DICO_MIN_PHONES = 25;

enum DicoPhoneType : int16_t { DICO_SILENCE = 1, DICO_CONSONANT = 2, DICO_VOWEL = 3 };
// Characteristics, 1 to 12: PS PV FS FV NA LI SV OR LO HI PL FR.
enum : int16_t { DICO_CHAR_LO = 9 };

struct DicoPhones {
  int32_t zero;
  int32_t count;                          // dictionary phones, 25..128
  char symbol[DICO_MAX_PHONES][2];        // blank-padded, no terminator
  int16_t type[DICO_MAX_PHONES];          // DicoPhoneType (0: external phoneme)
  int16_t charac[DICO_MAX_PHONES];        // characteristic 1..12
  int16_t ivalue[DICO_MAX_PHONES];        // field 4
  float rvalue[DICO_MAX_PHONES];          // field 5: the phone's unit cost
  float rmax;                             // largest rvalue, not below 0
  int16_t sync[DICO_MAX_PHONES][2];       // fields 6 and 7
  uint8_t sync_bytes[DICO_MAX_PHONES][16];  // fields 8 to 23, low 8 bits
};
static_assert(sizeof(DicoPhones) == 4108);
static_assert(offsetof(DicoPhones, symbol) == 8);
static_assert(offsetof(DicoPhones, type) == 264);
static_assert(offsetof(DicoPhones, charac) == 520);
static_assert(offsetof(DicoPhones, ivalue) == 776);
static_assert(offsetof(DicoPhones, rvalue) == 1032);
static_assert(offsetof(DicoPhones, rmax) == 1544);
static_assert(offsetof(DicoPhones, sync) == 1548);
static_assert(offsetof(DicoPhones, sync_bytes) == 2060);

// Static-data loader (area 0). rec is a key only (the descriptor path
// followed by ".pho", kind 3); arg is the descriptor's SycStadFile, whose file
// holds the phone lines. Returns 1, or 0 after a report.
int LoadDicoPhones(void* arg, SycStadFile* rec, void* user);

// The key of a descriptor's phone table: its path followed by ".pho".
SycStadFile* DicoPhonesRecord(const SycStadFile* desc);

// The phone table a loaded record holds, checked; null when there is none.
const DicoPhones* DicoPhonesOf(const SycStadFile* rec);

// A back-end module's two steps with the phone table of the descriptor it
// found at desc_path. At module load, DicoLocatePhones copies the name of
// the descriptor's record into *desc_key (the descriptor's area is released
// after initialisation; the key outlives it) and returns the table's record.
// On first use, DicoLoadPhones loads that record and returns the table.
// Both return null after a report.
SycStadFile* DicoLocatePhones(const SycStadFile* desc, SycStadFile* desc_key, const std::string& desc_path);
const DicoPhones* DicoLoadPhones(SycStadFile* desc_key, SycStadFile* phones, const std::string& desc_path);

// The number of the first phone whose symbol is the first two characters of
// `symbol` (a one-character symbol padded with a blank), or -1.
int FindPhone(const char* symbol, const DicoPhones* phones);

// The acoustic dictionary ("dicophone") of a voice: its text descriptor
// (.dsc), which declares the dictionary's properties and names its other
// files. The descriptor is compiled into a DicoDesc in the initialisation
// area of static data; the record is part of the static-data image format.
//
// The first line of a descriptor chooses its layout: "version Avril 92",
// "version Septembre 92", "version Mars 93", "version Octobre 94", or any
// other line for the unversioned layout, where it is the language line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kernel/static_data.h"

constexpr int DICO_NAME = 260;        // bytes of every name field
constexpr int DICO_MAX_PARTS = 5;     // audio parts of a dictionary
// Rates outside 1..DICO_MAX_FREQUENCY Hz are refused: the regulator and the
// synthesizer compute sample counts from the rate in 32 bits.
constexpr int32_t DICO_MAX_FREQUENCY = 1000000;
constexpr int DICO_LINE = 320;        // bytes of one logical descriptor line
constexpr const char* DICO_DEFAULT_DESC = "rgf08lci.dsc";  // the voice's "-"

enum DicoCoding : int32_t {
  DICO_MU_LAW = 1,
  DICO_A_LAW = 2,
  DICO_LINEAR = 3,
  DICO_TRAME = 80,  // frame-coded, compressed speech
  DICO_CODE_MP = 99,
};
enum DicoUnitType : int32_t {
  DICO_DIPHONE = 0,
  DICO_TRIPHONE = 1,
  DICO_CRYPTO = 2,  // crypto-polyphones
  DICO_POLYPHONE = 3,
};

struct DicoDesc {
  int32_t language;          // SYC_LANG value
  int32_t sex;               // 1 male, 0 female
  int32_t pitch_min, pitch_med, pitch_max;  // Hz
  int32_t speed;             // 100 when the layout has none
  int32_t energy;            // energy dynamics, 1 when the layout has none
  int32_t frequency;         // sample frequency, Hz
  int32_t bytes_per_sample;  // 2 linear and trame, 1 A-law and mu-law
  int32_t one_a;             // always 1 (not set for code_mp)
  int32_t bits_per_sample;   // 16 or 8
  int32_t byte_order;        // always 1: little-endian
  int32_t coding;            // DicoCoding
  int32_t one_b;             // always 1
  int32_t unit_type;         // DicoUnitType
  int32_t compression;       // 0 not compressed, 1 compressed
  float reals[5][4];         // {a, 0, 1, b}; read by "version Octobre 94"
  char name[DICO_NAME];      // dictionary name
  char axm[DICO_NAME];       // access table file
  char cry[DICO_NAME];       // crypto-polyphone list, empty when none
  char second_name[DICO_NAME];  // "version Octobre 94" only
  int32_t parts;             // number of audio parts, 0..5
  char seg[DICO_MAX_PARTS][DICO_NAME];    // segmentation file of each part
  char first[DICO_MAX_PARTS][DICO_NAME];  // "version Octobre 94": first names
  char ana[DICO_MAX_PARTS][DICO_NAME];    // speech signal file of each part
  int32_t reserved;
  char decomp[DICO_NAME];    // decompression descriptor (trame coding)
};
static_assert(sizeof(DicoDesc) == 5352);
static_assert(offsetof(DicoDesc, speed) == 20);
static_assert(offsetof(DicoDesc, coding) == 48);
static_assert(offsetof(DicoDesc, compression) == 60);
static_assert(offsetof(DicoDesc, reals) == 64);
static_assert(offsetof(DicoDesc, name) == 144);
static_assert(offsetof(DicoDesc, axm) == 404);
static_assert(offsetof(DicoDesc, cry) == 664);
static_assert(offsetof(DicoDesc, second_name) == 924);
static_assert(offsetof(DicoDesc, parts) == 1184);
static_assert(offsetof(DicoDesc, seg) == 1188);
static_assert(offsetof(DicoDesc, first) == 2488);
static_assert(offsetof(DicoDesc, ana) == 3788);
static_assert(offsetof(DicoDesc, decomp) == 5092);

// Static-data loader (area 1, no argument): reads the descriptor at
// rec->name into a new DicoDesc. Returns 1, or 0 after a report.
int LoadDicoDesc(void* arg, SycStadFile* rec, void* user);

// The descriptor a loaded record holds, checked against memory of the area
// (the record may come from an image); null when there is none.
const DicoDesc* DicoDescOf(const SycStadFile* rec);

// Locates and loads the descriptor of a voice: name "-" stands for
// rgf08lci.dsc; searched in the resource directory, data_dir (a module's S
// option, may be null), the current directory, the resource
// Syc.Synthe.V1.DescDir (else Syc.Synthe.DescDir) and c:\newdic. Returns the
// loaded record, or null (the loader has reported why).
SycStadFile* LocateDicoDesc(const char* name, const char* data_dir);

// The record of a descriptor's part file `name` (segmentation or speech
// signal of part `part`), searched in dir, the descriptor's directory; null
// when the name is empty or no file is found, which is reported as a loss
// of `what` ("la segmentation", "le signal de parole") when required.
SycStadFile* DicoLocatePart(const std::string& name, const char* dir, const char* what, int part,
                            const std::string& desc_path, bool required = true);

// The directory of a descriptor path, with its final separator ("" when the
// path has none): where the dictionary's other files are searched.
void DicoDirectory(const char* desc_path, char* out, size_t size);

// Language keyword of a descriptor; `versioned` admits Russian, Brazilian
// and Polish. -1 when unknown.
int DicoLanguageWord(const char* line, bool versioned);

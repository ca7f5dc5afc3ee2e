// The regulator's records: the voices it serves and their dictionaries
// (module-wide, from load to release), the diphone and phone records of a
// unit, and the state of one task.
//
// Signal references of SYC_UAC_FAC in mode -1 ("address"): the 32-bit field
// holds the offset, from the base of the execution area of static data
// (SycStaticBase(SYC_AREA_EXEC)), of the first byte of the diphone's signal
// inside the loaded speech signal file; the signal spans the length the
// diphone's marks and the dictionary give. A reader resolves it with
// SycStaticBase(SYC_AREA_EXEC) + field after checking it with
// SycStaticValid(SYC_AREA_EXEC, field, length).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "appl/dico_desc.h"
#include "appl/voice_slots.h"
#include "kernel/item.h"
#include "kernel/module.h"
#include "kernel/static_data.h"

namespace rgl {

constexpr const char* kName = "rgl";
constexpr int kMaxPhones = 16;      // MAX_PHON_UAC: phones of one unit
constexpr int kMaxSegments = 10;    // MAX_SEGMENT: prosody points of a phone
constexpr int kMaxMarks = 256;      // marks of one diphone
constexpr int kSegRecord = 2112;    // bytes of one .seg record
constexpr int kRingSize = 20;       // delayed items
constexpr int kErrorEnd = 1760;     // end value of the module's errors
constexpr int kInlineDefault = 6;   // option C without a number
constexpr const char* kSrcDicReg = "PSOLAV1\\RGL\\DIC_REG";

// Offsets in a .seg record.
constexpr int kSegStart = 16, kSegEnd = 20, kSegFirst = 36, kSegBoundary = 40, kSegLast = 44,
              kSegMarks = 64;

// One dictionary, shared by the voices that name the same descriptor.
struct Dico {
  std::string desc_path;
  int frequency = 0, bytes_per_sample = 0, one_a = 1, bits = 0, byte_order = 1, coding = 0, one_b = 1;
  int unit_type = 0, compression = 0, parts = 0;
  int per10ms = 0, per100ms = 0;
  int pitch_min = 0, pitch_med = 0, pitch_max = 0, speed = 100;
  bool loaded = false;
  SycStadFile* seg[DICO_MAX_PARTS] = {};
  SycStadFile* ana[DICO_MAX_PARTS] = {};  // parts whose signal the regulator holds
};

// A linear pitch map, or two joined at a breakpoint.
struct PitchMap {
  double up_slope = 1.0, low_slope = 1.0, up_icpt = 0.0, low_icpt = 0.0;
  int32_t kind = -1;  // -1 none, 0 one map (upper), else the breakpoint in Hz
  double Apply(double f) const;
};

// What this module adds to a voice: its duration factors and pitch map.
struct VoiceSlot {
  double phone_factor = 1.0, silence_factor = 1.0;
  PitchMap map;
};

struct Module {
  SycVoiceSlotTable<Dico> voices{kName};  // with H and S
  bool no_prosody = false; // Q
  bool keep_open = false;  // @
  std::string ana_name;    // @: replaces every part's speech signal file
  int inline_from = 0;     // C: parts from here are announced inline (0: none)
  VoiceSlot slots[MAX_SYC_VOX];
};
Module& Modules();

// A diphone: marks from the dictionary, factors per interval.
struct Diphone {
  uint32_t start = 0, end = 0;  // signal, in the record's units
  int part = 0;
  int count = 0;                // marks, 1..256
  int boundary = 0;             // index of the phone boundary mark
  int32_t pos[kMaxMarks] = {};
  int16_t attr[kMaxMarks] = {};
  float time[kMaxMarks] = {};   // per interval (count - 1)
  float pitch[kMaxMarks] = {};
  int32_t frame_start = 0;      // trame coding
  int16_t frame_value = 0;
  bool packed = false;          // expanded from a packed record
  char code[2] = {' ', ' '};    // the diphone's first phone
  void Reset() {
    for (int i = 0; i < kMaxMarks; ++i) time[i] = pitch[i] = 1.0f;
  }
};

// A phone of a unit, its prosody in milliseconds and Hz until converted to
// samples and periods.
struct Phone {
  int points = 0;                        // n; c = n + 1 pitch values
  int32_t dur[kMaxSegments] = {};
  int32_t pitch[kMaxSegments + 1] = {};
  char code[2] = {' ', ' '};
  bool converted = false;
};

// Reading of segmentation data: a part's .seg bytes in memory (for an
// uncompressed dictionary its records kept short, DicoSegRecord), or its
// file.
struct SegSource {
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
  uint32_t records = 0;
  FILE* file = nullptr;
  bool compressed = false;
  int coding = DICO_LINEAR;
  int frequency = 16000;
};

// Voice parameters and current factors (rgl_factors.cc).
void VoiceParameters(const Dico& d, const int32_t pitch[3], const int32_t speed[2], VoiceSlot* out);
struct Factors {
  double phone = 1.0, silence = 1.0;
  PitchMap map;
};
void ResetDurations(const VoiceSlot* voice, bool mods, Factors* f);
void MultiplyDurations(double x, Factors* f);
void ResetPitch(const VoiceSlot* voice, bool mods, Factors* f);
void MultiplyPitch(double x, Factors* f);
void TraceFactors(const Factors& f);

// Segmentation (rgl_seg.cc). Expands a packed record into the 2112-byte
// layout; false when it does not hold together.
bool ExpandPacked(const uint8_t* p, uint32_t size, int coding, int frequency, uint8_t out[kSegRecord]);
// Reads diphone k of a unit (offsets of the unit reference, count of them);
// false after a report.
bool ReadDiphone(const SegSource& src, const int32_t* offsets, int count, int k, Diphone* out);
// The diphone's marks from a 2112-byte record; false when invalid.
bool MarksOfRecord(const uint8_t rec[kSegRecord], Diphone* out);

// Phones (rgl_unit.cc).
// Decodes a SYC_PHO payload; false when it is not one.
bool PhoneOfItem(const SycItem& it, SycTask* task, Phone* out);
void ConvertPhone(Phone* p, const Factors& f, int frequency, bool no_prosody);
// Sets the factors of the given intervals for a phone. Half spans as
// (diphone, first interval, end interval).
struct Half {
  Diphone* d;
  int from, to;  // intervals [from, to)
};
void RealisePhone(const Phone& p, Half* halves, int count);

}  // namespace rgl

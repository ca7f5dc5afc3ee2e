// Builds the files of an uncompressed diphone dictionary from a parsed
// group file: speech signal (.ana), segmentation (.seg), access table
// (.axm) and descriptor (.dsc).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "group.h"
#include "phones.h"

namespace kal {

// Layout of one segmentation record of an uncompressed dictionary.
constexpr size_t kSegRecordSize = 2112;
constexpr size_t kSegSignalStart = 16;  // in 512-byte blocks of the .ana
constexpr size_t kSegSignalEnd = 20;    // last block, inclusive
constexpr size_t kSegFirstMark = 36;
constexpr size_t kSegBoundaryMark = 40;
constexpr size_t kSegLastMark = 44;
constexpr size_t kSegMarks = 64;        // 256 entries of 8 bytes
constexpr size_t kSegMaxMarks = 256;
constexpr size_t kSignalBlock = 512;

enum class Coding { kLinear, kALaw, kMuLaw };

// One diphone ready to be written: its samples at the dictionary's rate,
// its marks (sample positions) and their attributes (0 unvoiced).
struct DicoDiphone {
  int left = 0, right = 0;  // phone numbers of the dictionary
  std::vector<float> samples;
  std::vector<int32_t> marks;
  std::vector<uint16_t> voiced;
  int boundary = 0;
};

struct Dico {
  const PhoneSet* phones = &KalPhones();  // the inventory the phone numbers index
  const char* credit = nullptr;  // descriptor comment lines (one %s: the name), null: kal's
  int rate = 16000;
  std::vector<DicoDiphone> diphones;
  float gain = 1;   // applied to the rebuilt samples
  float peak = 0;   // largest magnitude after the gain
  int min_pitch = 0, mid_pitch = 0, max_pitch = 0;  // Hz, from voiced marks
  size_t left_out = 0;  // diphones of the group file with a phone left out
};

// Rebuilds every diphone, decides the voicing of its marks and scales the
// whole database by one gain so that its loudest sample reaches peak_dbfs.
// The phones are the speaker's (kal's when none is given); a diphone with a
// phone the speaker leaves out is skipped and counted, any other unknown
// phone is an error.
bool BuildDico(const GroupFile& group, double peak_dbfs, Dico* out, std::string* error);
bool BuildDico(const GroupFile& group, const Speaker& speaker, double peak_dbfs, Dico* out,
               std::string* error);

// The same voice at half the rate: low-pass filtered, decimated, marks
// halved.
Dico HalfRate(const Dico& in);

struct DicoFiles {
  std::vector<uint8_t> ana, seg, axm;
  std::string dsc;
};

// Names are the base names of the files the descriptor refers to.
DicoFiles WriteDico(const Dico& d, Coding coding, const std::string& name,
                    const std::string& seg_name, const std::string& ana_name,
                    const std::string& axm_name);

// Voicing of a diphone's marks: a mark is voiced when its phone can be
// voiced, its intervals lie in a speaking pitch range and it is not part of
// the steady, evenly spaced marks of an unvoiced stretch.
std::vector<uint16_t> DecideVoicing(const std::vector<int32_t>& marks, int boundary,
                                    bool left_voiced, bool right_voiced, int rate);

}  // namespace kal

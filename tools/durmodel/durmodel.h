// durmodel: writes the prosody's duration models (american_duration.mdl,
// british_duration.mdl) from the kal speaker's phone durations
// (festvox-kallpc16k, kaldurtreeZ.scm: kal_durs), Klatt's inherent and
// minimum durations (festival, klatt_durs.scm) for the phones kal lacks, the
// CMU-to-transcriber phone mapping (data/cmu_phones.txt) and the contextual
// effects written in durmodel.cc with their sources.
#pragma once

#include <map>
#include <string>

namespace durmodel {

struct Stat {
  double mean = 0;       // milliseconds
  double deviation = 0;  // milliseconds
};

// "(NAME A B)" lines of the Scheme list that follows `(set! LIST` in a
// Festival data file, with A and B scaled by `scale` (1000 for seconds).
// Lines commented out with ";" are skipped. Empty when the file or the list
// is missing.
std::map<std::string, Stat> ReadSchemeList(const std::string& path, const std::string& list, double scale);

// CMU phone -> transcriber phone, from the lines of data/cmu_phones.txt
// that give one phone; where several CMU phones give the same one, the line
// that holds for every stress wins over one that holds for some.
std::map<std::string, std::string> ReadPhoneMap(const std::string& path);

struct Sources {
  std::map<std::string, Stat> kal;    // CMU names
  std::map<std::string, Stat> klatt;  // transcriber names: inherent, minimum
  std::map<std::string, std::string> cmu_to_phone;
};

// The phone statistics of a dialect, by transcriber label.
std::map<std::string, Stat> PhoneStats(const Sources& s, bool american);

// The whole model file of a dialect.
std::string ModelText(const Sources& s, bool american);

}  // namespace durmodel

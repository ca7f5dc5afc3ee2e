// durmodel KAL_DURS KLATT_DURS CMU_PHONES OUTDIR: writes
// OUTDIR/american_duration.mdl and OUTDIR/british_duration.mdl.
#include <cstdio>
#include <fstream>

#include "durmodel/durmodel.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: durmodel kaldurtreeZ.scm klatt_durs.scm cmu_phones.txt outdir\n");
    return 2;
  }
  durmodel::Sources s;
  s.kal = durmodel::ReadSchemeList(argv[1], "kal_durs", 1000);
  s.klatt = durmodel::ReadSchemeList(argv[2], "duration_klatt_params", 1);
  s.cmu_to_phone = durmodel::ReadPhoneMap(argv[3]);
  // Any empty source stops the run before a file is written; the message names the first empty one
  // in the order kal, Klatt, mapping.
  if (s.kal.empty() || s.klatt.empty() || s.cmu_to_phone.empty()) {
    std::fprintf(stderr, "durmodel: %s\n",
                 s.kal.empty() ? "no kal_durs in the first file"
                 : s.klatt.empty() ? "no duration_klatt_params in the second file"
                                   : "no phone mapping in the third file");
    return 1;
  }
  // The American model is written first; a failure there returns at once, so the British file is
  // then never written.
  for (const bool american : {true, false}) {
    const std::string path = std::string(argv[4]) + (american ? "/american_duration.mdl" : "/british_duration.mdl");
    std::ofstream out(path);
    out << durmodel::ModelText(s, american);
    // A failed open sets failbit, so this one check reports both an unopenable path and a failed
    // write.
    if (!out.flush()) {
      std::fprintf(stderr, "durmodel: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

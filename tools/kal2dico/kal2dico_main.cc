// kal2dico GROUP OUTDIR [SPEAKER]: converts a speaker's diphone group file
// (kal, the default, or ked) into the voice's acoustic dictionaries (16 kHz
// linear, 8 kHz linear, 16 kHz A-law and mu-law, named after the speaker:
// kal.dsc, kal8.dsc, kala.dsc, kalu.dsc with kal.axm) in OUTDIR, and prints
// what it built.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "dico.h"
#include "phones.h"

namespace {

// Writes the whole buffer and reports any failure on stderr; on success it prints the base name
// and the size.
bool Save(const std::string& path, const void* data, size_t size) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(static_cast<const char*>(data), std::streamsize(size));
  f.close();
  if (!f) {
    std::fprintf(stderr, "kal2dico: cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("  %-10s %10zu bytes\n", path.substr(path.rfind('/') + 1).c_str(), size);
  return true;
}

bool SaveVoice(const std::string& dir, const kal::Dico& d, kal::Coding coding,
               const std::string& name, const std::string& axm, bool with_axm) {
  // The descriptor, .seg and .ana names follow the voice name, while the access table name is the
  // speaker's for every voice.
  kal::DicoFiles f = kal::WriteDico(d, coding, name, name + ".seg", name + ".ana", axm);
  bool ok = Save(dir + "/" + name + ".dsc", f.dsc.data(), f.dsc.size()) &&
            Save(dir + "/" + name + ".seg", f.seg.data(), f.seg.size()) &&
            Save(dir + "/" + name + ".ana", f.ana.data(), f.ana.size());
  // Only the voice that is asked writes the access table. The other voices name the same file,
  // which fits them because all of them keep the same phone set and diphone order.
  if (ok && with_axm) ok = Save(dir + "/" + axm, f.axm.data(), f.axm.size());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: kal2dico GROUP_FILE OUTPUT_DIR [kal|ked]\n");
    return 2;
  }
  // Defaults to kal; an unknown name gives null.
  const kal::Speaker* speaker = kal::FindSpeaker(argc == 4 ? argv[3] : "kal");
  if (!speaker) {
    std::fprintf(stderr, "kal2dico: unknown speaker %s (kal or ked)\n", argv[3]);
    return 2;
  }
  const std::string sp = speaker->name, axm = sp + ".axm";
  auto t0 = std::chrono::steady_clock::now();
  kal::GroupFile group;
  std::string error;
  if (!kal::ReadGroupFile(argv[1], &group, &error)) {
    std::fprintf(stderr, "kal2dico: %s\n", error.c_str());
    return 1;
  }
  kal::Dico dico;
  // Scales the database so that its loudest sample lands at -1 dBFS.
  if (!kal::BuildDico(group, *speaker, -1.0, &dico, &error)) {
    std::fprintf(stderr, "kal2dico: %s\n", error.c_str());
    return 1;
  }
  const std::string dir = argv[2];
  std::printf("kal2dico: %s: %zu diphones, %zu phones, %d Hz\n", sp.c_str(), dico.diphones.size(),
              dico.phones->size(), dico.rate);
  if (dico.left_out)
    std::printf("kal2dico: %zu diphones of phones the dictionary leaves out\n", dico.left_out);
  // The dBFS figure is taken against 32768.
  std::printf("kal2dico: gain %.4f, peak %.0f (%.2f dBFS); pitch %d/%d/%d Hz\n", double(dico.gain),
              double(dico.peak), 20 * std::log10(double(dico.peak) / 32768.0), dico.min_pitch,
              dico.mid_pitch, dico.max_pitch);
  // 16 kHz linear (with the access table), then A-law and mu-law, all from the same Dico; the
  // first failure ends the run with status 1.
  if (!SaveVoice(dir, dico, kal::Coding::kLinear, sp, axm, true) ||
      !SaveVoice(dir, dico, kal::Coding::kALaw, sp + "a", axm, false) ||
      !SaveVoice(dir, dico, kal::Coding::kMuLaw, sp + "u", axm, false))
    return 1;
  // The 8 kHz voice is derived from the already scaled dico, so it keeps the same gain and diphone
  // order.
  kal::Dico half = kal::HalfRate(dico);
  std::printf("kal2dico: 8 kHz peak %.0f\n", double(half.peak));
  if (!SaveVoice(dir, half, kal::Coding::kLinear, sp + "8", axm, false)) return 1;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - t0).count();
  std::printf("kal2dico: done in %lld ms\n", static_cast<long long>(ms));
  return 0;
}

// Reading the phone lines of a dictionary descriptor.
#include "appl/dico_phones.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "appl/dico_desc.h"
#include "appl/fgetuns.h"
#include "kernel/trace.h"

namespace {

// Index k gives characteristic k+1, so "LO" at index 8 gives 9, which is DICO_CHAR_LO.
constexpr const char* kCharacteristics[] = {"PS", "PV", "FS", "FV", "NA", "LI",
                                            "SV", "OR", "LO", "HI", "PL", "FR"};

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// A descriptor whose first line is exactly one of these has a "PHONEMES" line before its phones;
// any other first line is walked as an unversioned header.
bool IsVersionLine(const char* line) {
  return Is(line, "version Avril 92") || Is(line, "version Septembre 92") ||
         Is(line, "version Mars 93") || Is(line, "version Octobre 94");
}

// line points into buf, so it holds only until the next call to Next; st keeps the status of the
// last read, which callers use to tell the end of the file from an error.
struct Reader {
  FILE* f;
  char buf[DICO_LINE];
  const char* line = nullptr;
  SycLineStatus st = SYC_LINE_OK;
  bool Next() {
    line = fgetuns(buf, sizeof buf, f, &st);
    return line != nullptr;
  }
};

// Positions the reader on the first phone line of an unversioned descriptor,
// whose first line has been read. The header is walked with the layout the
// descriptor reader uses (a crypto dictionary has one more line before the
// number of parts), so that the part lines are skipped exactly.
bool SkipUnversionedHeader(Reader& r, const char* path) {
  std::string unit;
  for (int i = 2; i <= 3; ++i) {
    // Returning true here leaves the reader at the end of the file, so ReadPhones finds 0 phones
    // and reports too few.
    if (!r.Next()) return true;  // no phone lines: counted below
    unit = r.line;
  }
  bool crypto = unit == "CRYPTO" || unit == "crypto";
  // A crypto dictionary has one more line (its crypto file) before the parts count.
  for (int i = 0; i < 7 + (crypto ? 1 : 0); ++i)
    if (!r.Next()) return true;
  if (!r.Next()) return true;
  int parts = std::atoi(r.line);
  if (parts < 1 || parts > DICO_MAX_PARTS) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr,
               "Search for phone definition file in %s , incorrect number of parts : %s\n", path,
               r.line);
    return false;
  }
  // One access-table line, then a .seg and an .ana line for each part.
  for (int i = 0; i < 1 + 2 * parts; ++i)
    if (!r.Next()) return true;
  return true;
}

// Reads one phone line into entry i; false when the field count is wrong.
bool ParseLine(const char* line, DicoPhones* p, int i) {
  char sym[DICO_LINE], type[DICO_LINE], charac[DICO_LINE];
  int ivalue = 0;
  float rvalue = 0.0f;
  unsigned h[2] = {0, 0};
  int b[16] = {};
  int n = std::sscanf(line,
                      "%319s %319s %319s %d %f %x %x %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d",
                      sym, type, charac, &ivalue, &rvalue, &h[0], &h[1], &b[0], &b[1], &b[2], &b[3],
                      &b[4], &b[5], &b[6], &b[7], &b[8], &b[9], &b[10], &b[11], &b[12], &b[13],
                      &b[14], &b[15]);
  // sscanf counts the fields it converted; "_ SI LO 0 0.5" gives 5, while 6 fields, or a bad value
  // that stops the scan after 1 to 3 fields, is refused.
  if (n != 4 && n != 5 && n != 7 && n != 23) return false;
  // Only the first two characters are kept: a one-character symbol is padded with a blank, and a
  // longer one is cut.
  p->symbol[i][0] = sym[0];
  p->symbol[i][1] = sym[1] ? sym[1] : ' ';
  // Any type other than CO or VO, such as "SI", counts as a silence.
  p->type[i] = Is(type, "CO") ? DICO_CONSONANT : Is(type, "VO") ? DICO_VOWEL : DICO_SILENCE;
  // An unknown characteristic name stays LO.
  p->charac[i] = DICO_CHAR_LO;
  for (int k = 0; k < 12; ++k)
    if (Is(charac, kCharacteristics[k])) p->charac[i] = static_cast<int16_t>(k + 1);
  p->ivalue[i] = static_cast<int16_t>(ivalue);
  // The real is the phone's unit cost: kept whenever the line gives it.
  p->rvalue[i] = n >= 5 ? rvalue : 0.0f;
  // Fields left unset keep the zeros that calloc gave the table in LoadDicoPhones.
  if (n >= 7) {
    p->sync[i][0] = static_cast<int16_t>(h[0]);
    p->sync[i][1] = static_cast<int16_t>(h[1]);
  }
  if (n == 23)
    for (int k = 0; k < 16; ++k) p->sync_bytes[i][k] = static_cast<uint8_t>(b[k]);
  return true;
}

// Reads the phone lines of the descriptor file at path into *p.
bool ReadPhones(FILE* f, const char* path, DicoPhones* p) {
  Reader r{f, {}};
  // Only the end of the file is reported here; fgetuns has already reported an over-long line or a
  // read error.
  if (!r.Next()) {
    if (r.st == SYC_LINE_END)
      SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "phone definition file  %s is empty\n", path);
    return false;
  }
  if (IsVersionLine(r.line)) {
    bool found = false;
    while (!found && r.Next()) found = Is(r.line, "PHONEMES");
    if (!found) {
      if (r.st == SYC_LINE_END)
        SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "No phone definition file in %s \n", path);
      return false;
    }
  } else if (!SkipUnversionedHeader(r, path)) {
    return false;
  }
  int n = 0;  // the phone lines follow the header
  while (r.Next()) {
    // Checked before parsing, so entry DICO_MAX_PHONES is never written; the 129th line is
    // reported as 129.
    if (n == DICO_MAX_PHONES) {
      SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "Too much phones in %s : %d (max = %d)\n", path,
                 n + 1, DICO_MAX_PHONES);
      return false;
    }
    if (!ParseLine(r.line, p, n)) {
      SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "incorrect definition line phonemes in %s : %s\n",
                 path, r.line);
      return false;
    }
    // rmax starts at 0 from calloc, so it never goes below 0.
    if (p->rvalue[n] > p->rmax) p->rmax = p->rvalue[n];
    ++n;
  }
  // The loop also stops on an over-long line or a read error, and a status other than end of file
  // refuses the table.
  if (r.st != SYC_LINE_END) return false;  // reported by the line reader
  if (n < DICO_MIN_PHONES) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "incorrect number of phonemes in %s : %d\n", path, n);
    return false;
  }
  p->count = n;
  return true;
}

}  // namespace

// Parses into a heap copy and copies it into static memory only on success, so a failed read uses
// no static memory. An offset of 0 means failure, whether from parsing or from allocation.
int LoadDicoPhones(void* arg, SycStadFile* rec, void*) {
  const auto* desc = static_cast<const SycStadFile*>(arg);
  // Without a descriptor, rec's own name is opened, and that name is the ".pho" key.
  const char* path = desc ? desc->name : rec->name;
  FILE* f = std::fopen(path, "r");
  if (!f) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr,
               "Impossible to open dictionary descriptor %s (for phonemes)\n", path);
    return 0;
  }
  auto* p = static_cast<DicoPhones*>(std::calloc(1, sizeof(DicoPhones)));
  bool ok = p && ReadPhones(f, path, p);
  std::fclose(f);
  SycOff off = 0;
  if (ok) {
    off = SycStaticDataMalloc(SYC_AREA_EXEC, sizeof(DicoPhones));
    if (!off)
      SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "Impossible to get static memory for phones %s \n",
                 path);
    else
      std::memcpy(SycStaticPtr<DicoPhones>(SYC_AREA_EXEC, off), p, sizeof(DicoPhones));
  }
  std::free(p);
  if (!off) return 0;
  rec->data = off;
  return 1;
}

SycStadFile* DicoPhonesRecord(const SycStadFile* desc) {
  if (!desc) return nullptr;
  // strnlen bounds the name by its array, since the name may fill the array without a NUL.
  std::string key = std::string(desc->name, strnlen(desc->name, sizeof desc->name)) + ".pho";
  return SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE_ASIS, key.c_str(), {});
}

SycStadFile* DicoLocatePhones(const SycStadFile* desc, SycStadFile* desc_key, const std::string& desc_path) {
  std::memcpy(desc_key->name, desc->name, sizeof desc_key->name);
  // Forces a NUL in case the descriptor's name filled the whole array.
  desc_key->name[sizeof desc_key->name - 1] = '\0';
  SycStadFile* phones = DicoPhonesRecord(desc);
  if (!phones) {
    SYC_REPORT(SYC_TRACE_PERTE, nullptr, "Impossible de localiser les phonemes de %s, ", desc_path.c_str());
    SycTrace(SYC_TRACE_PLAIN, "\n");
  }
  return phones;
}

const DicoPhones* DicoLoadPhones(SycStadFile* desc_key, SycStadFile* phones, const std::string& desc_path) {
  // The table counts only when the load succeeds and the loaded record passes DicoPhonesOf's
  // checks.
  const DicoPhones* table = SycLoadStad(LoadDicoPhones, desc_key, phones, nullptr) ? DicoPhonesOf(phones) : nullptr;
  if (!table) {
    SYC_REPORT(SYC_TRACE_PERTE, nullptr, "Impossible de lire les phonemes de %s, ", desc_path.c_str());
    SycTrace(SYC_TRACE_PLAIN, "\n");
  }
  return table;
}

const DicoPhones* DicoPhonesOf(const SycStadFile* rec) {
  // Refuses a record that is not loaded, an offset not aligned to 4, or a table that does not lie
  // wholly inside the exec area.
  if (!rec || rec->state != SYC_STAD_LOADED || rec->data % 4 != 0 ||
      !SycStaticValid(SYC_AREA_EXEC, rec->data, sizeof(DicoPhones)))
    return nullptr;
  const auto* p = SycStaticPtr<DicoPhones>(SYC_AREA_EXEC, rec->data);
  return p->count >= 0 && p->count <= DICO_MAX_PHONES ? p : nullptr;
}

int FindPhone(const char* symbol, const DicoPhones* phones) {
  if (!symbol || !*symbol || !phones) return -1;
  char second = symbol[1] ? symbol[1] : ' ';
  // The count is clamped to 0..DICO_MAX_PHONES, so a corrupt count cannot make the loop read past
  // the arrays.
  int count = phones->count < 0 ? 0 : phones->count > DICO_MAX_PHONES ? DICO_MAX_PHONES : phones->count;
  for (int i = 0; i < count; ++i)
    if (phones->symbol[i][0] == symbol[0] && phones->symbol[i][1] == second) return i;
  return -1;
}

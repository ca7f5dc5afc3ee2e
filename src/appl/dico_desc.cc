// Reading an acoustic dictionary descriptor in each of its layouts.
#include "appl/dico_desc.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "appl/fgetuns.h"
#include "appl/resource.h"
#include "kernel/trace.h"

namespace {

// The versioned values index kVersions; UNVERSIONED means the first line matched none of them.
enum Layout { UNVERSIONED = -1, AVRIL92 = 0, SEPT92 = 1, MARS93 = 2, OCT94 = 3 };
// Matched against the whole first line, case included.
constexpr const char* kVersions[] = {"version Avril 92", "version Septembre 92", "version Mars 93",
                                     "version Octobre 94"};

bool Is(const char* line, const char* word) { return std::strcmp(line, word) == 0; }
// Compares only strlen(p) bytes, so "masculin" matches "masc" and "francais" matches "fran".
bool Prefix(const char* line, const char* p) { return std::strncmp(line, p, std::strlen(p)) == 0; }
template <size_t N>
bool IsAny(const char* line, const char* const (&words)[N]) {
  for (const char* w : words)
    if (Is(line, w)) return true;
  return false;
}

// strncpy fills the rest of dst with zeros and the last byte is forced to '\0', so every name
// field is terminated within DICO_NAME bytes, which DicoDescOf checks later.
void CopyName(char* dst, const char* src) {
  std::strncpy(dst, src, DICO_NAME - 1);
  dst[DICO_NAME - 1] = '\0';
}

// A decimal integer line; what does not read as one gives 0, and values
// beyond 32 bits are held at the limits (the range checks then report them).
int32_t Number(const char* line) {
  errno = 0;
  // Leading digits are read and the rest is ignored: "12abc" gives 12, "abc" gives 0; on a 64-bit
  // long "5000000000" is held at INT32_MAX, and the frequency check then refuses it.
  long v = std::strtol(line, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// 1 for male, 0 for female, -1 for anything else, which the callers refuse; "Homme" matches none
// of the forms.
int SexWord(const char* line) {
  if (Is(line, "homme") || Is(line, "HOMME") || Prefix(line, "masc") || Prefix(line, "MASC"))
    return 1;
  if (Prefix(line, "fem") || Prefix(line, "FEM")) return 0;
  return -1;
}

// POLYPHONE is accepted only when polyphone is true, which only the versioned reader passes.
int UnitWord(const char* line, bool polyphone) {
  if (Is(line, "DIPHONE") || Is(line, "diphone")) return DICO_DIPHONE;
  if (Is(line, "TRIPHONE") || Is(line, "triphone")) return DICO_TRIPHONE;
  if (Is(line, "CRYPTO") || Is(line, "crypto")) return DICO_CRYPTO;
  if (polyphone && (Is(line, "POLYPHONE") || Is(line, "polyphone"))) return DICO_POLYPHONE;
  return -1;
}

// Both the underscore and the space spellings mean "not compressed"; the 0 or 1 returned is stored
// directly in compression.
int CompressionWord(const char* line) {
  static const char* const kNo[] = {"NON_COMPRESSE", "non_compresse", "NON COMPRESSE",
                                    "non compresse"};
  if (IsAny(line, kNo)) return 0;
  if (Is(line, "COMPRESSE") || Is(line, "compresse")) return 1;
  return -1;
}

// Sets the coding fields; false for an unknown word.
bool CodingWord(const char* line, bool trame, DicoDesc* d) {
  static const char* const kLinear[] = {"NON_CODE", "non_code", "LINEAIRE", "lineaire"};
  static const char* const kALaw[] = {"CODE_LOIA", "code_loia", "LOI A", "loi A"};
  static const char* const kMuLaw[] = {"CODE_LOIMU", "code_loimu", "LOI MU", "loi mu"};
  static const char* const kTrame[] = {"CODE_TRAME", "code_trame", "TRAME", "trame"};
  int coding, bytes = 0;
  if (IsAny(line, kLinear)) {
    coding = DICO_LINEAR, bytes = 2;
  } else if (IsAny(line, kALaw)) {
    coding = DICO_A_LAW, bytes = 1;
  } else if (IsAny(line, kMuLaw)) {
    coding = DICO_MU_LAW, bytes = 1;
  } else if (trame && IsAny(line, kTrame)) {
    coding = DICO_TRAME, bytes = 2;
  } else if (Is(line, "CODE_MP") || Is(line, "code_mp")) {
    d->coding = DICO_CODE_MP;
    return true;
  } else {
    return false;
  }
  d->coding = coding;
  d->bytes_per_sample = bytes;
  d->one_a = 1;
  // 16 bits for linear and trame, 8 for A-law and mu-law.
  d->bits_per_sample = 8 * bytes;
  return true;
}

// Reads the descriptor one logical line at a time; st keeps the status of the last read so callers
// can tell end of file from a read error.
struct Reader {
  FILE* f;
  const char* path;
  char buf[DICO_LINE];
  const char* line = nullptr;
  SycLineStatus st = SYC_LINE_OK;

  // A null line with st at SYC_LINE_END is end of file; any other status was already reported by
  // the line reader.
  bool Next() {
    line = fgetuns(buf, sizeof buf, f, &st);
    return line != nullptr;
  }
  // The next required line; false after a report when there is none (the
  // first of the ten real lines has a wording of its own).
  bool Need(bool first_real = false) {
    if (Next()) return true;
    if (st != SYC_LINE_END) return false;  // reported by the line reader
    // The two messages differ only in spacing, one space for the first line of the Octobre 94
    // reals and two otherwise; the tests match both exactly.
    if (first_real)
      SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "The dictionary descriptor %s is incomplete\n", path);
    else
      SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "The dictionary descriptor  %s is incomplete\n", path);
    return false;
  }
};

// A keyword outside its table: the descriptor is refused.
#define DESC_FAIL(r, format)                                                \
  do {                                                                      \
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, format, (r).path, (r).line);   \
    return false;                                                           \
  } while (0)
// A value out of its range: reported, and loading goes on.
#define DESC_WARN(r, format) SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, format, (r).path, (r).line)

// Shared by every refusal of the .seg/.ana pair list: too many pairs, none, or a pair without its
// .ana line.
constexpr const char* kPairs =
    "The dictionary descriptor  %s is incorrect, definitions of .seg and .ana\n";

// Outside 1..DICO_MAX_FREQUENCY the descriptor is refused; inside it, a rate below 4000 or above
// 48000 only draws a warning, so 3999 loads and 0 is refused.
bool ReadFrequency(Reader& r, DicoDesc* d) {
  if (!r.Need()) return false;
  d->frequency = Number(r.line);
  if (d->frequency <= 0 || d->frequency > DICO_MAX_FREQUENCY)
    DESC_FAIL(r, "dictionary descriptor  %s ,incorrect sample frequency : %s\n");
  if (d->frequency < 4000 || d->frequency > 48000)
    DESC_WARN(r, "dictionary descriptor  %s ,incorrect sample frequency : %s\n");
  return true;
}

// The unversioned layout; r.line holds the language line.
bool ReadUnversioned(Reader& r, DicoDesc* d) {
  // Russian, Brazilian and Polish are unknown in this layout.
  d->language = DicoLanguageWord(r.line, false);
  if (d->language < 0) DESC_FAIL(r, "dictionary descriptor  %s , unknown language : %s\n");
  if (!r.Need()) return false;
  if ((d->sex = SexWord(r.line)) < 0)
    DESC_FAIL(r, "dictionary descriptor  %s , incorrect sexe identification : %s\n");
  if (!r.Need()) return false;
  if ((d->unit_type = UnitWord(r.line, false)) < 0)
    DESC_FAIL(r, "dictionary descriptor  %s , incorrect type of acoustic unit: %s\n");
  // Only a crypto-polyphone dictionary has a list-name line here; otherwise cry stays empty.
  if (d->unit_type == DICO_CRYPTO) {
    if (!r.Need()) return false;
    CopyName(d->cry, r.line);
  }
  if (!r.Need()) return false;
  if (!CodingWord(r.line, false, d))
    DESC_FAIL(r, "dictionary descriptor  %s , incorrect coding : %s\n");
  if (!r.Need()) return false;
  if ((d->compression = CompressionWord(r.line)) < 0)
    DESC_FAIL(r, "dictionary descriptor  %s ,incorrect compression: %s\n");
  if (!r.Need()) return false;
  CopyName(d->name, r.line);
  // ReadFrequency reads its own line; the following Need fetches the minimum pitch.
  if (!ReadFrequency(r, d) || !r.Need()) return false;
  d->pitch_min = Number(r.line);
  if (d->pitch_min < 0 || d->pitch_min > 100)
    DESC_WARN(r, "dictionary descriptor  %s ,incorrect minimum pitch : %s\n");
  if (!r.Need()) return false;
  // This layout gives the maximum pitch before the medium one, unlike the versioned layouts.
  d->pitch_max = Number(r.line);
  if (d->pitch_max < 50 || d->pitch_max > 1000)
    DESC_WARN(r, "dictionary descriptor  %s ,incorrect maximum pitch : %s\n");
  if (!r.Need()) return false;
  d->pitch_med = Number(r.line);
  // The medium pitch is checked against both bounds, since both have been read by now.
  if (d->pitch_med < 0 || d->pitch_med > 250 || d->pitch_med < d->pitch_min ||
      d->pitch_med > d->pitch_max)
    DESC_WARN(r, "dictionary descriptor  %s ,incorrect medium pitch : %s\n");
  if (!r.Need()) return false;
  int32_t parts = Number(r.line);
  if (parts < 1 || parts > DICO_MAX_PARTS)
    DESC_WARN(r, "dictionary descriptor  %s ,incorrect number of audio parts : %s\n");
  // The record has room for five parts: never more are stored.
  d->parts = parts < 0 ? 0 : parts > DICO_MAX_PARTS ? DICO_MAX_PARTS : parts;
  if (!r.Need()) return false;
  CopyName(d->axm, r.line);
  // Reads one .seg line then one .ana line per part; with a clamped count, any lines past the
  // fifth pair are left unread.
  for (int i = 0; i < d->parts; ++i) {
    if (!r.Need()) return false;
    CopyName(d->seg[i], r.line);
    if (!r.Need()) return false;
    CopyName(d->ana[i], r.line);
  }
  return true;
}

// v is one of AVRIL92..OCT94; the line order is language, sex, pitches, speed, energy, unit, then
// compression, frequency, coding and byte order, with extra lines depending on v.
bool ReadVersioned(Reader& r, DicoDesc* d, int v) {
  // Each row starts as {0, 0, 1, 0}; only Octobre 94 overwrites columns 0 and 3.
  for (auto& g : d->reals) g[0] = 0.0f, g[1] = 0.0f, g[2] = 1.0f, g[3] = 0.0f;
  if (!r.Need()) return false;
  if ((d->language = DicoLanguageWord(r.line, true)) < 0)
    DESC_FAIL(r, " dictionary descriptor  %s ,unknown language: %s\n");
  if (!r.Need()) return false;
  if ((d->sex = SexWord(r.line)) < 0)
    DESC_FAIL(r, "Dictionary descriptor %s, incorrect sexe identification: %s\n");
  if (!r.Need()) return false;
  d->pitch_min = Number(r.line);
  if (d->pitch_min < 0 || d->pitch_min > 100)
    DESC_WARN(r, "Dictionary descriptor %s, incorrect minimum pitch : %s\n");
  if (!r.Need()) return false;
  d->pitch_med = Number(r.line);
  // Lines come as minimum, medium, maximum, so each pitch is compared only with the one read
  // before it.
  if (d->pitch_med < 0 || d->pitch_med > 250 || d->pitch_med < d->pitch_min)
    DESC_WARN(r, "Dictionary descriptor %s, incorrect medium pitch : %s\n");
  if (!r.Need()) return false;
  d->pitch_max = Number(r.line);
  if (d->pitch_max < 50 || d->pitch_max > 1000 || d->pitch_max < d->pitch_med)
    DESC_WARN(r, "Dictionary descriptor %s, incorrect maximum pitch : %s\n");
  if (!r.Need()) return false;
  d->speed = Number(r.line);
  if (d->speed < 10 || d->speed > 500) DESC_WARN(r, "dictionary descriptor  %s , incorrect speed : %s\n");
  if (!r.Need()) return false;
  d->energy = Number(r.line);
  // Only a negative energy is reported, and the message does not quote the line.
  if (d->energy < 0)
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "dictionary descriptor  %s , incorrect energy dynamics \n",
               r.path);
  if (!r.Need()) return false;
  if ((d->unit_type = UnitWord(r.line, true)) < 0)
    DESC_FAIL(r, " dictionary descriptor  %s , incorrect type of phonetic unit : %s\n");
  // Septembre 92 places the crypto list line later, after the access table line.
  if (d->unit_type == DICO_CRYPTO && v != SEPT92) {
    if (!r.Need()) return false;
    CopyName(d->cry, r.line);
  }
  if (v == MARS93 && !r.Need()) return false;  // superseded by the access table line
  if (!r.Need()) return false;
  if ((d->compression = CompressionWord(r.line)) < 0)
    DESC_FAIL(r, "dictionary descriptor  %s , incorrect compression code :%s\n");
  if (!ReadFrequency(r, d) || !r.Need()) return false;
  if (!CodingWord(r.line, true, d))
    DESC_FAIL(r, "dictionary descriptor  %s , incorrect signal coding identification : %s\n");
  if (!r.Need()) return false;
  static const char* const kLittle[] = {"INTEL", "intel", "PETIT BOUT", "petit bout"};
  // Only little-endian is accepted; byte_order keeps the default 1 set by the loader.
  if (!IsAny(r.line, kLittle))
    DESC_FAIL(r, "dictionary descriptor  %s , incorrect byte order identification : %s\n");
  if (v == OCT94) {
    // The first five values go to column 0 of rows 0..4 and the next five to column 3, so i = 7
    // lands in reals[2][3]; a line that does not parse stores 0.
    for (int i = 0; i < 10; ++i) {
      if (!r.Need(i == 0)) return false;
      float x = 0.0f;
      if (std::sscanf(r.line, "%f", &x) != 1) x = 0.0f;
      d->reals[i % 5][i < 5 ? 0 : 3] = x;
    }
  }
  if (!r.Need()) return false;
  CopyName(d->name, r.line);
  // Mars 93 has a second name line, which overwrites the first.
  if (v == MARS93) {
    if (!r.Need()) return false;
    CopyName(d->name, r.line);
  }
  if (!r.Need()) return false;
  // In Octobre 94 this line is the second name and axm stays empty; in the other layouts it names
  // the access table.
  CopyName(v == OCT94 ? d->second_name : d->axm, r.line);
  if (v == SEPT92) {
    // Septembre 92 always has this line, but it is stored only for a crypto-polyphone dictionary.
    if (!r.Need()) return false;
    if (d->unit_type == DICO_CRYPTO) CopyName(d->cry, r.line);
  }
  // Trame coding has exactly one part: seg, ana and the decompression descriptor, with no PHONEMES
  // scan.
  if (d->coding == DICO_TRAME) {
    if (!r.Need()) return false;
    CopyName(d->seg[0], r.line);
    if (!r.Need()) return false;
    CopyName(d->ana[0], r.line);
    if (!r.Need()) return false;
    CopyName(d->decomp, r.line);
    d->parts = 1;
    return true;
  }
  // Pairs run until a PHONEMES line or end of file; Octobre 94 puts the first name of each pair in
  // first, leaving seg empty.
  int n = 0;
  while (r.Next() && !Is(r.line, "PHONEMES")) {
    if (n == DICO_MAX_PARTS) {
      SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, kPairs, r.path);
      return false;
    }
    CopyName(v == OCT94 ? d->first[n] : d->seg[n], r.line);
    if (!r.Next() || Is(r.line, "PHONEMES")) {
      // A pair cut short by PHONEMES or end of file is reported here, while a read error was
      // already reported by the reader.
      if (r.st == SYC_LINE_OK || r.st == SYC_LINE_END)
        SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, kPairs, r.path);
      return false;
    }
    CopyName(d->ana[n++], r.line);
  }
  // A read error that ended the loop was reported by the reader and refuses the descriptor.
  if (r.st != SYC_LINE_OK && r.st != SYC_LINE_END) return false;  // reported by the reader
  if (n == 0) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, kPairs, r.path);
    return false;
  }
  d->parts = n;
  return true;
}

// True when a '\0' lies within the DICO_NAME bytes of the field.
bool Terminated(const char* s) { return std::memchr(s, 0, DICO_NAME) != nullptr; }

}  // namespace

// Scans the table in order and returns the first match: two-letter codes must match the whole
// line, longer words only its start. "english" gives 4, but "English" matches nothing, because the
// prefixes are lower case.
int DicoLanguageWord(const char* line, bool versioned) {
  struct Word {
    const char* text;
    int language;
    bool prefix;
    bool versioned_only;
  };
  static const Word kWords[] = {
      {"fr", 1, false, false},   {"FR", 1, false, false},   {"fran", 1, true, false},
      {"fren", 1, true, false},  {"de", 2, false, false},   {"DE", 2, false, false},
      {"deut", 2, true, false},  {"alle", 2, true, false},  {"germ", 2, true, false},
      {"it", 3, false, false},   {"IT", 3, false, false},   {"ital", 3, true, false},
      {"en", 4, false, false},   {"EN", 4, false, false},   {"engl", 4, true, false},
      {"angl", 4, true, false},  {"es", 5, false, false},   {"ES", 5, false, false},
      {"espa", 5, true, false},  {"span", 5, true, false},  {"dn", 8, false, false},
      {"DN", 8, false, false},   {"dano", 8, true, false},  {"dani", 8, true, false},
      {"ru", 9, false, true},    {"RU", 9, false, true},    {"russ", 9, true, true},
      {"br", 10, false, true},   {"BR", 10, false, true},   {"bres", 10, true, true},
      {"braz", 10, true, true},  {"bras", 10, true, true},  {"pl", 11, false, true},
      {"PL", 11, false, true},   {"polo", 11, true, true},
  };
  for (const Word& w : kWords) {
    // Entries marked versioned_only are skipped for the unversioned layout, so "ru" is unknown
    // there.
    if (w.versioned_only && !versioned) continue;
    if (w.prefix ? Prefix(line, w.text) : Is(line, w.text)) return w.language;
  }
  return -1;
}

// Opens rec->name, fills the layout defaults, chooses the layout from the first line and parses
// it; only on success is a DicoDesc allocated in SYC_AREA_INIT, its offset stored in rec->data,
// and 1 returned.
int LoadDicoDesc(void*, SycStadFile* rec, void*) {
  FILE* f = std::fopen(rec->name, "r");
  if (!f) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "Impossible to open dictionary descriptor %s\n",
               rec->name);
    return 0;
  }
  Reader r{f, rec->name, {}};
  DicoDesc d{};
  // Defaults for the fields that not every layout reads; byte_order and one_b are never changed
  // afterwards.
  d.speed = 100;
  d.energy = 1;
  d.byte_order = 1;
  d.one_b = 1;
  bool ok = false;
  // An empty file is reported here; a read error on the first line was reported by the reader.
  if (!r.Next()) {
    if (r.st == SYC_LINE_END)
      SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "The dictionary descriptor  %s is empty\n", rec->name);
  } else {
    int layout = UNVERSIONED;
    // Each first line is compared with all four version texts; one that matches none stays
    // UNVERSIONED.
    for (int i = 0; i < 4; ++i)
      if (Is(r.line, kVersions[i])) layout = i;
    // The unversioned reader takes the current line as its language line, while the versioned
    // reader starts from the next line.
    ok = layout == UNVERSIONED ? ReadUnversioned(r, &d) : ReadVersioned(r, &d, layout);
  }
  // Closed on every path once the file has opened, before any allocation.
  std::fclose(f);
  if (!ok) return 0;
  SycOff off = SycStaticDataMalloc(SYC_AREA_INIT, sizeof(DicoDesc));
  // An offset of 0 means the allocation failed.
  if (!off) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr,
               "Impossible to get static memoryfor dictionary descriptor %s\n", rec->name);
    return 0;
  }
  std::memcpy(SycStaticPtr<DicoDesc>(SYC_AREA_INIT, off), &d, sizeof d);
  // Only the offset is kept; the DicoDesc itself lives in the static area.
  rec->data = off;
  return 1;
}

// Checks the record before trusting its memory: it must be loaded, its offset a multiple of 4 and
// valid for a whole DicoDesc, its parts and frequency in range, and every name terminated. Any
// failed check gives null.
const DicoDesc* DicoDescOf(const SycStadFile* rec) {
  if (!rec || rec->state != SYC_STAD_LOADED || rec->data % 4 != 0 ||
      !SycStaticValid(SYC_AREA_INIT, rec->data, sizeof(DicoDesc)))
    return nullptr;
  const auto* d = SycStaticPtr<DicoDesc>(SYC_AREA_INIT, rec->data);
  if (d->parts < 0 || d->parts > DICO_MAX_PARTS || d->frequency <= 0 || d->frequency > DICO_MAX_FREQUENCY)
    return nullptr;
  const char* names[] = {d->name, d->axm, d->cry, d->second_name, d->decomp};
  for (const char* n : names)
    if (!Terminated(n)) return nullptr;
  for (int i = 0; i < DICO_MAX_PARTS; ++i)
    if (!Terminated(d->seg[i]) || !Terminated(d->first[i]) || !Terminated(d->ana[i]))
      return nullptr;
  return d;
}

SycStadFile* LocateDicoDesc(const char* name, const char* data_dir) {
  // A null or empty name is refused before any search.
  if (!name || !*name) return nullptr;
  if (Is(name, "-")) name = DICO_DEFAULT_DESC;
  // The V1 resource is preferred, then the plain one, then no directory.
  const char* desc_dir = SycResource(nullptr, {"Syc", "Synthe", "V1", "DescDir"});
  if (!desc_dir) desc_dir = SycResource(nullptr, {"Syc", "Synthe", "DescDir"});
  if (!desc_dir) desc_dir = "";
  SycStadFile* rec = SycGetStad(SYC_AREA_INIT, SYC_STAD_COMPILE, name,
                                {SycResourceDirectory(), data_dir ? data_dir : "", "", desc_dir,
                                 "c:\\newdic"});
  if (!rec || !SycLoadStad(LoadDicoDesc, nullptr, rec, nullptr)) return nullptr;
  return rec;
}

SycStadFile* DicoLocatePart(const std::string& name, const char* dir, const char* what, int part,
                            const std::string& desc_path, bool required) {
  // An empty name gives null without searching; the part is looked for only in dir.
  SycStadFile* rec = name.empty() ? nullptr : SycGetStad(SYC_AREA_EXEC, SYC_STAD_COMPILE, name.c_str(), {dir});
  if (!rec && required) {
    // The loss message ends with a separate plain trace of the newline.
    SYC_REPORT(SYC_TRACE_PERTE, nullptr, "Impossible de localiser %s[%d] %s, descripteur %s, ", what, part, name.c_str(),
               desc_path.c_str());
    SycTrace(SYC_TRACE_PLAIN, "\n");
  }
  return rec;
}

// Copies desc_path up to and including its last '/' or '\\', truncated to size - 1 bytes and
// always terminated: "a/b\\c.dsc" gives "a/b\\", and a path without a separator, or a null one,
// gives "".
void DicoDirectory(const char* desc_path, char* out, size_t size) {
  if (size == 0) return;
  const char* slash = nullptr;
  for (const char* p = desc_path; p && *p; ++p)
    if (*p == '/' || *p == '\\') slash = p;
  size_t n = slash ? static_cast<size_t>(slash - desc_path) + 1 : 0;
  if (n >= size) n = size - 1;
  if (n) std::memcpy(out, desc_path, n);
  out[n] = '\0';
}

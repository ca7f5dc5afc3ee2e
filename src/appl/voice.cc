/*
 * Reads the voice description file, one voice per line, and keeps the resulting voice table in
 * static data. SycLoadVoices chooses the file: the argument, then the mapped image's own, then the
 * Syc VoxDsc resource, then voix.dsc. It hands LoadVoiceFile to SycLoadStad, checks the table left
 * in rec->data with ValidTable because it may come from an image, and stores its area, offset and
 * directory in a process-wide VoiceState. SycParseVoiceLine splits one line into its fields, and
 * the Parse helpers map language, prosody and coding words through the tables here. The accessors
 * read through that state; SycVoicesForget only clears the offset.
 */
#include "appl/voice.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "appl/fgetuns.h"
#include "appl/resource.h"
#include "appl/stored.h"
#include "kernel/item.h"
#include "kernel/trace.h"
#include "kernel/voice_names.h"

namespace {

// table 0 means no voices are loaded, and every accessor tests only that field. area is the area
// SycStadArea gave for the record, which may be an image's.
struct VoiceState {
  int area = SYC_AREA_INIT;
  SycOff table = 0;  // the SycVoiceFile, 0 when none
  std::string directory;
};

VoiceState& State() {
  static VoiceState s;
  return s;
}

// True when word begins with prefix, so "francais" matches "fran". An empty prefix matches any
// word.
bool Prefix(const char* word, const char* prefix) {
  return std::strncmp(word, prefix, std::strlen(prefix)) == 0;
}
bool Eq(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

struct Named {
  const char* word;
  int value;
};

// Lookup compares whole words exactly and by case, so each spelling is listed in both lower and
// upper case.
constexpr Named kCharsets[] = {{"iso", SYC_ALPHA_ISO},       {"ISO", SYC_ALPHA_ISO},
                               {"dos", SYC_ALPHA_DOS},       {"DOS", SYC_ALPHA_DOS},
                               {"cp1251", SYC_ALPHA_CP1251}, {"CP1251", SYC_ALPHA_CP1251},
                               {"cp866", SYC_ALPHA_CP866},   {"CP866", SYC_ALPHA_CP866}};
constexpr Named kCountries[] = {{"AUT", 40},  {"BEL", 56},  {"BRA", 76},  {"CAN", 124},
                                {"DNK", 208}, {"FRA", 250}, {"DEU", 280}, {"IRL", 372},
                                {"ITA", 380}, {"PRT", 620}, {"ESP", 724}, {"CHE", 756},
                                {"GBR", 826}, {"USA", 850}, {"RUS", 810}};

// Languages: two-letter words match whole, longer forms as prefixes.
struct LanguageForm {
  const char* word;
  bool prefix;
  int value;
};
// The first matching entry wins. Two-letter forms must match the whole word: "fr" matches only
// "fr", while "french" is caught by the prefix "fren".
constexpr LanguageForm kLanguages[] = {
    {"fr", false, SYC_LANG_FRENCH},    {"FR", false, SYC_LANG_FRENCH},
    {"fran", true, SYC_LANG_FRENCH},   {"fren", true, SYC_LANG_FRENCH},
    {"de", false, SYC_LANG_GERMAN},    {"DE", false, SYC_LANG_GERMAN},
    {"deut", true, SYC_LANG_GERMAN},   {"alle", true, SYC_LANG_GERMAN},
    {"germ", true, SYC_LANG_GERMAN},   {"it", false, SYC_LANG_ITALIAN},
    {"IT", false, SYC_LANG_ITALIAN},   {"ital", true, SYC_LANG_ITALIAN},
    {"en", false, SYC_LANG_ENGLISH},   {"EN", false, SYC_LANG_ENGLISH},
    {"engl", true, SYC_LANG_ENGLISH},  {"angl", true, SYC_LANG_ENGLISH},
    {"es", false, SYC_LANG_SPANISH},   {"ES", false, SYC_LANG_SPANISH},
    {"espa", true, SYC_LANG_SPANISH},  {"span", true, SYC_LANG_SPANISH},
    {"dn", false, SYC_LANG_DANISH},    {"DN", false, SYC_LANG_DANISH},
    {"dano", true, SYC_LANG_DANISH},   {"dani", true, SYC_LANG_DANISH},
    {"ru", false, SYC_LANG_RUSSIAN},   {"RU", false, SYC_LANG_RUSSIAN},
    {"russ", true, SYC_LANG_RUSSIAN},  {"br", false, SYC_LANG_BRAZILIAN},
    {"BR", false, SYC_LANG_BRAZILIAN}, {"bres", true, SYC_LANG_BRAZILIAN},
    {"braz", true, SYC_LANG_BRAZILIAN}, {"bras", true, SYC_LANG_BRAZILIAN},
    {"pl", false, SYC_LANG_POLISH},    {"PL", false, SYC_LANG_POLISH},
    {"polo", true, SYC_LANG_POLISH},   {"unk", true, SYC_LANG_UNKNOWN},
    {"UNK", true, SYC_LANG_UNKNOWN},   {"inco", true, SYC_LANG_UNKNOWN},
    {"INCO", true, SYC_LANG_UNKNOWN}};

// Matched as prefixes in this order, so "lue" gives 0 just as "lu" does. The word "-" is handled
// before this table and gives 2, the same value as "dia".
constexpr Named kProsodies[] = {{"hibr", 3}, {"HIBR", 3}, {"rede", 4}, {"REDE", 4},
                                {"regr", 5}, {"REGR", 5}, {"conc", 6}, {"CONC", 6},
                                {"lu", 0},   {"LU", 0},   {"pub", 1},  {"PUB", 1},
                                {"dia", 2},  {"DIA", 2}};

constexpr Named kCodings[] = {{"A", SYC_CODING_ALAW},   {"mic", SYC_CODING_ALAW},
                              {"MIC", SYC_CODING_ALAW}, {"u", SYC_CODING_MULAW},
                              {"mu", SYC_CODING_MULAW}, {"MU", SYC_CODING_MULAW},
                              {"G721", SYC_CODING_G721}, {"g721", SYC_CODING_G721},
                              {"G722", SYC_CODING_G722}, {"g722", SYC_CODING_G722},
                              {"P40", SYC_CODING_P40},  {"p40", SYC_CODING_P40},
                              {"P48", SYC_CODING_P48},  {"p48", SYC_CODING_P48},
                              {"HDU", SYC_CODING_HDU},  {"hdu", SYC_CODING_HDU},
                              {"HDL", SYC_CODING_HDL},  {"hdl", SYC_CODING_HDL}};

template <size_t N>
bool Lookup(const Named (&table)[N], const char* word, int* value) {
  for (const Named& n : table)
    if (Eq(word, n.word)) {
      *value = n.value;
      return true;
    }
  return false;
}

// Language word, read from its end: character set, country, language.
bool ParseLanguage(const char* word, SycVoice* v) {
  std::string w = word;
  // Charset and country are reset on every call. language is written only when a form matches.
  v->charset = SYC_CHARSET_NONE;
  v->country = 0;
  int value;
  size_t dot = w.rfind('.');
  // Example: "fr.FRA.iso": "iso" after the last dot sets the charset and is cut off. "FRA" after
  // the new last dot then sets the country. If the last part is not a charset, as in "en.GBR", the
  // same part is tried as a country.
  if (dot != std::string::npos && Lookup(kCharsets, w.c_str() + dot + 1, &value)) {
    v->charset = value;
    w.erase(dot);
    dot = w.rfind('.');
  }
  if (dot != std::string::npos && Lookup(kCountries, w.c_str() + dot + 1, &value)) {
    v->country = value;
    w.erase(dot);
  }
  dot = w.find('.');
  // Whatever follows the first remaining dot is dropped, so "fr.xyz" is read as "fr".
  if (dot != std::string::npos) w.erase(dot);
  for (const LanguageForm& l : kLanguages) {
    if (l.prefix ? Prefix(w.c_str(), l.word) : Eq(w.c_str(), l.word)) {
      v->language = l.value;
      return true;
    }
  }
  SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "Unknown Language : %s\n", word);
  return false;
}

bool ParseProsody(const char* word, SycVoice* v) {
  if (Eq(word, "-")) {
    v->prosody = 2;
    return true;
  }
  for (const Named& n : kProsodies)
    if (Prefix(word, n.word)) {
      v->prosody = n.value;
      return true;
    }
  SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "Unknown Prosody : %s\n", word);
  return false;
}

// A coding number: "-" or absent gives the default; out-of-range values are
// clamped rather than left to overflow.
int32_t CodingNumber(const std::string& part, int32_t absent) {
  if (part.empty() || part == "-") return absent;
  errno = 0;
  // strtol returns 0 for non-numeric text and saturates at the limits of long. The clamps then fit
  // a wider long into 32 bits.
  long n = std::strtol(part.c_str(), nullptr, 10);
  if (n > INT32_MAX) n = INT32_MAX;
  if (n < INT32_MIN) n = INT32_MIN;
  return static_cast<int32_t>(n);
}

bool ParseCoding(const char* word, SycVoice* v) {
  // All four coding fields are cleared first, so "-" and an unknown coding both leave them at
  // zero.
  v->coding = v->coding_first = v->coding_second = v->coding_flag = 0;
  if (Eq(word, "-")) return true;
  std::vector<std::string> parts;
  std::string w = word;
  // Splits on every dot and keeps empty parts. "mu.8000.-.0" gives "mu", "8000", "-", "0".
  for (size_t start = 0;;) {
    size_t dot = w.find('.', start);
    parts.push_back(w.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  const char* c = parts[0].c_str();
  int value;
  // Any word starting with l or L is linear, and a word starting with fl or FL is float. Only then
  // is the exact table consulted.
  if (c[0] == 'l' || c[0] == 'L') {
    v->coding = SYC_CODING_LINEAR;
  } else if (Prefix(c, "fl") || Prefix(c, "FL")) {
    v->coding = SYC_CODING_FLOAT;
  } else if (Lookup(kCodings, c, &value)) {
    v->coding = value;
  } else {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "Unknown Coding : %s\n", word);
    return false;
  }
  // Absent or "-" gives 0 for the first number and -1 for the second. For "mu.8000.-.0" that is
  // 8000 and -1.
  v->coding_first = CodingNumber(parts.size() > 1 ? parts[1] : "", 0);
  v->coding_second = CodingNumber(parts.size() > 2 ? parts[2] : "", -1);
  const char* flag = parts.size() > 3 ? parts[3].c_str() : "";
  // The flag is 1 when absent or when it starts with '-', '0', '1', 'I' or 'i'; otherwise it is 0.
  v->coding_flag = (flag[0] == '\0' || std::strchr("-01Ii", flag[0]) != nullptr) ? 1 : 0;
  return true;
}

struct Parsed {
  std::vector<SycVoice> voices;
  std::vector<std::string> names;
};

// Compiles the voice file of rec into static data.
int LoadVoiceFile(void*, SycStadFile* rec, void*) {
  FILE* f = std::fopen(rec->name, "r");
  if (f == nullptr) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr, "impossible to open voice definition file %s\n",
               rec->name);
    return 0;
  }
  Parsed p;
  char buf[SYC_VOICE_LINE];
  SycLineStatus st;
  bool ok = true;
  // fgetuns returns null both at end of file and on failure. st tells the two apart once the loop
  // ends.
  while (const char* line = fgetuns(buf, sizeof buf, f, &st)) {
    // Checked before each new line is parsed, so a file of exactly MAX_SYC_VOX lines passes and
    // one more line fails the whole file.
    if (p.voices.size() == MAX_SYC_VOX) {
      SYC_REPORT(SYC_TRACE_INTERVENTION, nullptr, "Too much voices in %s\n", rec->name);
      SycTrace(SYC_TRACE_PLAIN, "Augmentez la valeur de MAX_SYC_VOX dans appl.h\n");
      ok = false;
      break;
    }
    SycVoice v;
    std::string name;
    // A single bad line fails the whole file. Nothing has been allocated yet.
    if (!SycParseVoiceLine(line, &v, &name)) {
      SycTrace(SYC_TRACE_PLAIN, "Incorrect voice definition line:\n");
      SycTraceLongText(line);
      SycTrace(SYC_TRACE_PLAIN, "\n");
      ok = false;
      break;
    }
    p.voices.push_back(v);
    p.names.push_back(name);
  }
  std::fclose(f);
  // Tested only when no line failed, because a break leaves st from a successful read. Any other
  // status means the reader stopped on an error.
  if (ok && st != SYC_LINE_END) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr, "impossible to red voice definition file %s\n",
               rec->name);
    ok = false;
  }
  if (ok && p.voices.empty()) {
    SYC_REPORT(SYC_TRACE_INTERVENTION, nullptr, "no defined voice in %s\n", rec->name);
    ok = false;
  }
  if (!ok) return 0;

  // The table goes in the init area and the names in the exec area. If any name allocation fails,
  // earlier names and the table are freed, so nothing is left behind.
  SycOff table = SycStaticDataCalloc(SYC_AREA_INIT, 1, sizeof(SycVoiceFile));
  if (table == 0) return 0;
  std::vector<SycOff> names;
  for (const std::string& n : p.names) {
    SycOff o = SycStaticDataMalloc(SYC_AREA_EXEC, n.size() + 1);
    if (o == 0) {
      for (SycOff done : names) SycStaticDataFree(SYC_AREA_EXEC, done);
      SycStaticDataFree(SYC_AREA_INIT, table);
      return 0;
    }
    std::memcpy(SycStaticPtr<char>(SYC_AREA_EXEC, o), n.c_str(), n.size() + 1);
    names.push_back(o);
  }
  auto* vf = SycStaticPtr<SycVoiceFile>(SYC_AREA_INIT, table);
  vf->count = static_cast<int32_t>(p.voices.size());
  vf->default_index = 0;
  for (size_t i = 0; i < p.voices.size(); ++i) {
    vf->voices[i] = p.voices[i];
    // The name field, zeroed by SycParseVoiceLine, receives the offset of the stored copy.
    vf->voices[i].name = names[i];
  }
  rec->data = table;
  return 1;
}

// A 260-byte field must hold a NUL somewhere, so any later strlen on it stays inside the field.
bool Terminated(const char (&s)[260]) { return std::memchr(s, '\0', sizeof s) != nullptr; }

// Checks a table read from static data (possibly from an image) and gathers
// the voice names.
bool ValidTable(int area, SycOff off, std::vector<std::string>* names) {
  // Alignment and size are checked before any field of a table that may come from an image is
  // read.
  if (off % alignof(SycVoiceFile) != 0 || !SycStaticValid(area, off, sizeof(SycVoiceFile))) return false;
  const auto* vf = SycStaticPtr<SycVoiceFile>(area, off);
  if (vf->count < 1 || vf->count > MAX_SYC_VOX || vf->default_index < 0 ||
      vf->default_index >= vf->count)
    return false;
  names->clear();
  for (int i = 0; i < vf->count; ++i) {
    const SycVoice& v = vf->voices[i];
    // The name must lie wholly in exec-area memory and be no longer than SYC_VOICE_NAME.
    const char* name = SycStoredString(SYC_AREA_EXEC, v.name, SYC_VOICE_NAME);
    if (name == nullptr || !Terminated(v.user_dict) || !Terminated(v.rules) ||
        !Terminated(v.dico))
      return false;
    names->push_back(name);
  }
  return true;
}

}  // namespace

// Fills *v from one line (zeroed first) and *name with the voice name. Returns false after
// reporting the first bad field; *v may then be partly filled.
bool SycParseVoiceLine(const char* line, SycVoice* v, std::string* name) {
  std::memset(v, 0, sizeof *v);
  char vname[80], lang[80], dict[256], prosody[80], rules[256], dico[256], coding[32];
  char sex = 0;
  int pitch[3], speed[2], energy;
  // The 14th field is optional. The default "-" makes ParseCoding clear the coding.
  std::strcpy(coding, "-");
  // Fields in order: name, language, user dictionary, sex, three pitches, two speeds, energy,
  // prosody, rules, dictionary, coding. The blank before %c skips spaces, so sex is the next
  // non-blank character.
  int n = std::sscanf(line, "%79s %79s %255s %c %d %d %d %d %d %d %79s %255s %255s %31s", vname,
                      lang, dict, &sex, &pitch[0], &pitch[1], &pitch[2], &speed[0], &speed[1],
                      &energy, prosody, rules, dico, coding);
  // sscanf gives a negative count on a line with no fields, which is reported as 0.
  if (n < 13) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "Too few fields in voice definition: %d of 13\n",
               n < 0 ? 0 : n);
    return false;
  }
  if (std::strlen(vname) > SYC_VOICE_NAME) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "Too long voice name: %s\n", vname);
    return false;
  }
  *name = vname;
  if (!ParseLanguage(lang, v)) return false;
  // 259 characters plus the NUL fill the 260-byte field.
  if (std::strlen(dict) > 259) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "Too long user dictionary name : %s\n", dict);
    return false;
  }
  // "-" means no user dictionary: the field stays empty from the memset.
  if (!Eq(dict, "-")) std::strcpy(v->user_dict, dict);
  // F or W (either case) gives 0, H or M gives 1, and any other character is refused.
  switch (sex) {
    case 'F': case 'W': case 'f': case 'w': v->sex = 0; break;
    case 'H': case 'M': case 'h': case 'm': v->sex = 1; break;
    default:
      SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "incorrect sexe declaration  (h/f) : %c\n", sex);
      return false;
  }
  if (pitch[0] < 0 || pitch[1] < 0 || pitch[2] < 0) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "incorrect pitch informations : %d, %d, %d\n",
               pitch[0], pitch[1], pitch[2]);
    return false;
  }
  if (speed[0] < 0 || speed[1] < 0) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "incorrect speed informations : %d, %d\n", speed[0],
               speed[1]);
    return false;
  }
  if (energy < -100 || energy > 100) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "incorrect energy information : %d\n", energy);
    return false;
  }
  // Values are stored only after all range checks have passed. Energy allows -100 to 100
  // inclusive.
  for (int i = 0; i < 3; ++i) v->pitch[i] = pitch[i];
  for (int i = 0; i < 2; ++i) v->speed[i] = speed[i];
  v->energy = energy;
  if (!ParseProsody(prosody, v)) return false;
  if (std::strlen(rules) > 259) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "too long rule name: %s\n", rules);
    return false;
  }
  if (std::strlen(dico) > 259) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr, "too long dictionary descritor name: %s\n", dico);
    return false;
  }
  // Rules and dictionary names are copied as written; "-" gets no special meaning here.
  std::strcpy(v->rules, rules);
  std::strcpy(v->dico, dico);
  return ParseCoding(coding, v);
}

bool SycLoadVoices(const char* file) {
  VoiceState& s = State();
  // The old table is dropped first, so a failed load leaves no voices.
  SycVoicesForget();
  if ((file == nullptr || file[0] == '\0') && SycStaticDataState() == SYC_STATIC_MAPPED)
    file = SycStaticVoiceFile();  // the image's own
  if (file == nullptr || file[0] == '\0') {
    file = SycResource(nullptr, {"Syc", "VoxDsc"});
    if (file == nullptr || file[0] == '\0') file = "voix.dsc";
  }
  // The init-area record is searched in the current directory and SYC_DEFAULT_DIR. A record not
  // yet loaded whose file cannot be found is refused at once.
  SycStadFile* rec = SycGetStad(SYC_AREA_INIT, SYC_STAD_COMPILE, file, {"", SYC_DEFAULT_DIR});
  if (rec == nullptr ||
      (rec->state == SYC_STAD_NOT_LOADED && SycFindFile(rec->name, {""}).empty())) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr, "impossible to open voice definition file %s\n", file);
    return false;
  }
  SycTrace(SYC_TRACE_PLAIN, "Voice description in \t%s\n", rec->name);
  int area = SycStadArea(rec);
  std::vector<std::string> names;
  // Whatever SycLoadStad leaves in rec->data is used only after ValidTable has checked it.
  if (!SycLoadStad(LoadVoiceFile, nullptr, rec, nullptr)) return false;
  if (!ValidTable(area, rec->data, &names)) {
    SYC_REPORT(SYC_TRACE_FATALE, nullptr, "impossible to red voice definition file %s\n",
               rec->name);
    return false;
  }
  s.area = area;
  s.table = rec->data;
  SycStaticSetDescriptionFiles(nullptr, rec->name);
  std::string dir = SycImageDirectory();
  if (dir.empty()) {
    char buf[SYC_STAD_NAME];
    // Without an image directory, the directory of the description file is used. A trailing slash
    // is then dropped unless the directory is just "/".
    dir = SycDirectoryOf(rec->name, buf, sizeof buf);
  }
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  s.directory = dir;
  SycVoiceNamesSet(std::move(names));
  return true;
}

const SycVoice* SycVoiceTable() {
  const VoiceState& s = State();
  return s.table ? SycStaticPtr<SycVoiceFile>(s.area, s.table)->voices : nullptr;
}

int SycVoicesUsable() {
  if (!SycVoiceTable()) return 0;
  // The count is capped at MAX_SYC_VOX, the table's capacity.
  return SycVoiceCount() < MAX_SYC_VOX ? SycVoiceCount() : MAX_SYC_VOX;
}

int SycVoiceDefault() {
  const VoiceState& s = State();
  // With no table, voice 0 is reported as the default.
  return s.table ? SycStaticPtr<SycVoiceFile>(s.area, s.table)->default_index : 0;
}

const char* SycVoiceDirectory() { return State().directory.c_str(); }

void SycVoicesForget() {
  // Only the offset is cleared: the static data, directory and voice names stay as they are.
  State().table = 0;
}

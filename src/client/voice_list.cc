/*
 * Describes the voices of a settings file and lists them for talivo voices. A voice is a section
 * that has a Data key. TalivoDescribeVoice builds that section's command line and takes the voice
 * file after /v. It loads that file into static data that a Loading guard resets first and empties
 * at the end, then reads the default voice's language, country and sex and its descriptor's rate
 * and coding. The small Named tables turn the numeric codes into names. TalivoVoicesMain prints
 * one row per section; a failing section goes to standard error and makes the exit status fail,
 * while the others are still listed.
 */
#include "client/voice_list.h"

#include <strings.h>

#include <cstdio>

#include "appl/dico_desc.h"
#include "appl/resource.h"
#include "appl/voice.h"
#include "client/talivo_client.h"
#include "client/talivo_usage.h"
#include "kernel/item.h"
#include "kernel/static_data.h"
#include "kernel/trace.h"
#include "kernel/voice_names.h"
#include "server/engine_cmdline.h"

namespace {

struct Named {
  int value;
  const char* name;
};

// Language codes with their two-letter names. A code missing here makes the language "unknown".
constexpr Named kLanguages[] = {{SYC_LANG_FRENCH, "fr"},  {SYC_LANG_GERMAN, "de"},  {SYC_LANG_ITALIAN, "it"},
                                {SYC_LANG_ENGLISH, "en"}, {SYC_LANG_SPANISH, "es"}, {SYC_LANG_DANISH, "da"},
                                {SYC_LANG_RUSSIAN, "ru"}, {SYC_LANG_BRAZILIAN, "pt"}, {SYC_LANG_POLISH, "pl"}};
// The voice file's country numbers.
constexpr Named kCountries[] = {{40, "AT"},  {56, "BE"},  {76, "BR"},  {124, "CA"}, {208, "DK"},
                                {250, "FR"}, {280, "DE"}, {372, "IE"}, {380, "IT"}, {620, "PT"},
                                {724, "ES"}, {756, "CH"}, {826, "GB"}, {850, "US"}, {810, "RU"}};
// Diphone codings by name. An unlisted coding is shown as "coding" followed by its number.
constexpr Named kCodings[] = {{DICO_LINEAR, "linear"}, {DICO_A_LAW, "A-law"}, {DICO_MU_LAW, "mu-law"},
                              {DICO_TRAME, "trame"},   {DICO_CODE_MP, "code-mp"}};

// Linear search that returns nullptr when the value is not in the table, so each caller supplies
// its own fallback.
const char* NameOf(const Named* table, size_t n, int value) {
  for (size_t i = 0; i < n; ++i)
    if (table[i].value == value) return table[i].name;
  return nullptr;
}
// Takes the table's length from its array type, so a caller cannot pass a wrong count.
template <size_t N>
const char* NameOf(const Named (&table)[N], int value) {
  return NameOf(table, N, value);
}

bool SameNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The value after an option of the command line, or "".
std::string OptionValue(const std::vector<std::string>& line, const char* option) {
  // Starts at 1 to skip the program name, and stops one short of the end so that an option given
  // last, with no value, is not matched. The first match wins.
  for (size_t i = 1; i + 1 < line.size(); ++i)
    if (SameNoCase(line[i], option)) return line[i + 1];
  return "";
}

// Static data started anew for one voice's files, and left empty.
struct Loading {
  // The order matters. Static data is reset before it is started, and the image directory,
  // resources and voices of any earlier load are forgotten, so one section's files never mix with
  // another's. Only the first problem is kept, for Problem to report.
  Loading() {
    SycStaticDataReset();
    started = SycStaticDataStart(nullptr, nullptr, 0, 0);
    SycSetImageDirectory(nullptr);
    SycResourcesForget();
    SycVoicesForget();
    SycTraceKeepFirstProblem();
  }
  // Runs on every return of TalivoDescribeVoice after the guard is made, leaving the static data
  // empty for the next section.
  ~Loading() {
    SycResourcesForget();
    SycVoicesForget();
    SycStaticDataReset();
  }
  Loading(const Loading&) = delete;
  Loading& operator=(const Loading&) = delete;
  bool started = false;
};

// Appends the first problem the trace kept, without its trailing newlines and spaces. For example,
// "cannot read X" with "no such file\n" gives "cannot read X: no such file".
std::string Problem(const std::string& what) {
  std::string why = SycTraceFirstProblem();
  while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
  return why.empty() ? what : what + ": " + why;
}

}  // namespace

std::vector<std::string> TalivoVoiceSections(const PlatSettings& s) {
  std::vector<std::string> sections;
  for (const PlatSettingsSection& sec : s.sections)
    if (PlatSettingsFind(s, sec.name, "Data")) sections.push_back(sec.name);
  return sections;
}

TalivoVoiceInfo TalivoDescribeVoice(const PlatSettings& s, const std::string& section) {
  TalivoVoiceInfo v;
  v.section = section;
  // The default is the section that MirdalVoiceSection gives for an empty name, compared without
  // regard to case.
  v.is_default = SameNoCase(MirdalVoiceSection(s, ""), section);
  const std::vector<std::string> line = MirdalBuildCommandLine(s, section, 0);
  const std::string voice_file = OptionValue(line, "/v");
  if (voice_file.empty()) {
    v.error = "its command line names no voice file (/v)";
    return v;
  }
  Loading loading;
  if (!loading.started) {
    v.error = "no memory for its files";
    return v;
  }
  if (!SycLoadVoices(voice_file.c_str()) || !SycVoiceTable() || SycVoicesUsable() == 0) {
    v.error = Problem("cannot read the voice file " + voice_file);
    return v;
  }
  // Only the file's default voice is described, and its index must fall among the usable voices.
  const int index = SycVoiceDefault();
  if (index < 0 || index >= SycVoicesUsable()) {
    v.error = "the voice file " + voice_file + " has no default voice";
    return v;
  }
  const SycVoice& voice = SycVoiceTable()[index];
  const char* name = SycVoiceName(index);
  v.name = name ? name : "";
  const char* language = NameOf(kLanguages, voice.language);
  const char* country = NameOf(kCountries, voice.country);
  // For example, English with country 826 gives "en-GB". A language not in the table gives
  // "unknown", and a country not in the table adds no suffix.
  v.language = std::string(language ? language : "unknown") + (country ? std::string("-") + country : "");
  // Any value other than 1 is shown as female.
  v.sex = voice.sex == 1 ? "male" : "female";
  // The descriptor named by the voice's dico is looked up in the voice directory. A missing record
  // or descriptor is an error carrying the trace's reason.
  const SycStadFile* rec = LocateDicoDesc(voice.dico, SycVoiceDirectory());
  const DicoDesc* desc = rec ? DicoDescOf(rec) : nullptr;
  if (!desc) {
    v.error = Problem(std::string("cannot read the descriptor ") + voice.dico);
    return v;
  }
  v.rate = desc->frequency;
  const char* coding = NameOf(kCodings, desc->coding);
  v.coding = coding ? coding : "coding " + std::to_string(desc->coding);
  return v;
}

bool TalivoVoiceKnown(const PlatSettings& s, const std::string& section, std::string* error) {
  if (section.empty()) return true;
  std::string names;
  // Compares without regard to case, while collecting every voice name for the error, or "none"
  // when there are none.
  for (const std::string& v : TalivoVoiceSections(s)) {
    if (SameNoCase(v, section)) return true;
    names += (names.empty() ? "" : ", ") + v;
  }
  *error = "there is no voice section " + section + " in " + s.path + " (its voices: " +
           (names.empty() ? std::string("none") : names) + ")";
  return false;
}

int TalivoVoicesMain(int argc, char** argv) {
  const TalivoCommand* voices = TalivoFindCommand("voices");
  TalivoArguments args;
  std::string error;
  if (!TalivoReadArguments(*voices, argc, argv, &args, &error)) return TalivoUsageError(voices, error);
  if (args.help) {
    std::fputs(TalivoHelp(voices).c_str(), stdout);
    return kTalivoExitOk;
  }
  // talivo voices takes only options, so any remaining word is a usage error.
  if (!args.words.empty()) return TalivoUsageError(voices, "talivo voices takes no text (" + args.words[0] + ")");
  const std::string path = TalivoSettingsFile();
  // An empty path means no settings file was found, and the command exits failed.
  if (path.empty()) return kTalivoExitFailed;
  const PlatSettings settings = PlatSettingsLoad(path);
  SycTraceOpen("null");
  int status = kTalivoExitOk;
  std::printf("%-12s %-10s %-8s %6s  %-8s %s\n", "SECTION", "VOICE", "LANGUAGE", "RATE", "CODING", "SEX");
  for (const std::string& section : TalivoVoiceSections(settings)) {
    const TalivoVoiceInfo v = TalivoDescribeVoice(settings, section);
    // The default section is marked with a trailing asterisk.
    const std::string shown = v.section + (v.is_default ? " *" : "");
    // A failing section is left out of the table, but the exit status becomes failed.
    if (!v.error.empty()) {
      std::fprintf(stderr, "talivo: the voice %s: %s\n", section.c_str(), v.error.c_str());
      status = kTalivoExitFailed;
      continue;
    }
    std::printf("%-12s %-10s %-8s %6d  %-8s %s\n", shown.c_str(), v.name.c_str(), v.language.c_str(), v.rate,
                v.coding.c_str(), v.sex.c_str());
  }
  return status;
}

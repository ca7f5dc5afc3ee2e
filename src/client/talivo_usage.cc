/*
 * Reads and documents the talivo command line from one set of static tables, where each command
 * points at an array of its options. TalivoFindCommand finds a command by name, and
 * TalivoReadArguments checks each argument against that command's table. TalivoHelp formats the
 * same tables through OptionLine and Wrap, so an option added to a table is both accepted and
 * listed. TalivoUsageError prints a refusal and returns the usage status.
 */
#include "client/talivo_usage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "kernel/static_data.h"

#ifndef TALIVO_VERSION
// TalivoVersion prints this when the build defines no TALIVO_VERSION.
#define TALIVO_VERSION "unknown"
#endif

namespace {

constexpr size_t kWidth = 79;        // columns of the help text
constexpr size_t kHelpColumn = 24;   // where the help of an option begins

// No command's table holds this entry. TalivoReadArguments handles -h and --help before any table
// lookup, and TalivoHelp adds this entry after each list of options.
constexpr TalivoOption kHelpOption = {"-h, --help", nullptr, "show this help and exit"};

// An argument must equal an option's name exactly, so "--rate=120" is not split and is refused as
// an unknown option.
constexpr TalivoOption kSayOptions[] = {
    {"-o", "FILE",
     "write the audio to FILE as it comes, in the format its suffix names (.wav, .flac, .ogg, .raw); \"-o -\" "
     "streams it on the standard output (WAV unless --format says otherwise). Without -o the audio plays "
     "through aplay, paplay or play, the first found on the PATH"},
    {"--format", "FORMAT", "the audio format of -o: wav, flac, ogg (Vorbis) or raw (16-bit little-endian mono)"},
    {"--rate-hz", "N", "write the audio at N samples a second, 1000 to 100000, resampled (default: the voice's)"},
    {"--voice", "SECTION",
     "speak with the voice of that section of the settings (talivo voices lists them); the default is the "
     "setting DefVoice of [Mirdal]"},
    {"--rate", "N", "speaking rate in per cent of the voice's own, 1 to 100000 (100: the voice's rate)"},
    {"--pitch", "N", "pitch in per cent of the voice's own, 1 to 100000 (100: the voice's pitch)"},
    {"--gain", "N",
     "volume in per cent, 0 to 200 (100: as recorded); a larger value is taken as 200, with a message"},
    {"--events", "FILE",
     "write the events of the audio to FILE, one a line in the order of the audio: phonemes, bookmarks, "
     "notifications and SSML marks with their positions in samples"},
    {"--ssml", nullptr,
     "read the text as SSML (a text that begins with <speak is read so without this option); a malformed "
     "document is refused with its line and column"},
};

constexpr TalivoOption kAnalyseOptions[] = {
    {"--upto", "MODULE",
     "print the items that leave MODULE (ini, abrev, except, etkz, etag, exsc, enlp, epro, ...); the default "
     "is the last module before the unit matcher appr"},
    {"--voice", "SECTION", "run the chain of the voice of that section of the settings"},
    {"--trace", "FILE", "keep the engine's trace in FILE (without it a failed start shows it on the standard error)"},
    {"--prm", "OPTIONS", "add OPTIONS to the module options of the chain's tasks (e.g. /V: the prosody trace)"},
    {"--ssml", nullptr, "read the text as SSML (a text that begins with <speak is read so without this option)"},
};

// voices has an empty option span: its own help lists only -h, --help, and the program's help
// gives it no "Options of" section.
constexpr TalivoCommand kCommands[] = {
    {"say", "[OPTION]... [TEXT]...",
     "speak the text (the words given, else the standard input, as UTF-8) through the engine's server",
     kSayOptions},
    {"analyse", "[OPTION]... [TEXT]...",
     "show, one item a line, what a module of the voice's chain makes of the text (no server, no audio)",
     kAnalyseOptions},
    {"voices", "", "list the voice sections of the settings with language, sample rate, coding and sex (the default "
     "voice marked *)",
     {}},
};

constexpr const char* kExitStatus =
    "Exit status:\n"
    "  0  done as asked\n"
    "  1  failed (the engine, the server, a file or the player): a message on the\n"
    "     standard error says why\n"
    "  2  the command line is wrong: an unknown command, option or voice, an option\n"
    "     without its value or with a value it does not take\n";

constexpr const char* kEnvironment =
    "Environment:\n"
    "  TALIVO_REGISTRY  the settings file; by default talivo.reg in the data\n"
    "                   directory beside the program's directory (../data), or in\n"
    "                   the data directory of an installed talivo\n";

// Text cut into lines of at most kWidth columns, the first beginning at
// column `at`, the others indented to `indent`.
std::string Wrap(const std::string& text, size_t at, size_t indent) {
  std::string out;
  size_t column = at;
  bool first = true;
  // Words are split at each single space, so two spaces in a row give an empty word that still
  // adds a space. A word is never broken, and the first word is never moved, so a word longer than
  // kWidth minus the indent overflows its line.
  for (size_t i = 0; i < text.size();) {
    const size_t end = std::min(text.find(' ', i), text.size());
    const std::string word = text.substr(i, end - i);
    // For example, with a line ending at column 75, the next word "FILE" needs 75+1+4 = 80 > 79
    // columns, so it starts a new line at the indent.
    if (!first && column + 1 + word.size() > kWidth) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (!first) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    first = false;
    // When no space is left, end is text.size(), so i passes the end and the loop stops; an empty
    // text gives just "\n".
    i = end + 1;
  }
  return out + "\n";
}

std::string OptionLine(const TalivoOption& o) {
  std::string head = std::string("  ") + o.name + (o.value ? std::string(" ") + o.value : "");
  // A head plus two spaces longer than 24 columns leaves no gap before the help. A 23-character
  // head therefore gets its own line, with the help starting on the next line at column 24, while
  // a 22-character head is padded to 24.
  if (head.size() + 2 > kHelpColumn) return head + "\n" + std::string(kHelpColumn, ' ') + Wrap(o.help, kHelpColumn, kHelpColumn);
  head.resize(kHelpColumn, ' ');
  return head + Wrap(o.help, kHelpColumn, kHelpColumn);
}

std::string UsageLine(const TalivoCommand& c) {
  // voices has an empty synopsis, so its line is "talivo voices" with no trailing space.
  return std::string("talivo ") + c.name + (c.synopsis[0] ? std::string(" ") + c.synopsis : "");
}

}  // namespace

// The span views the static array, so it stays valid for the whole run.
std::span<const TalivoCommand> TalivoCommands() { return kCommands; }

// A linear search that returns the first command whose name equals `name`, or null for an unknown
// name.
const TalivoCommand* TalivoFindCommand(std::string_view name) {
  for (const TalivoCommand& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

std::string TalivoHelp(const TalivoCommand* c) {
  std::string h;
  if (c) {
    h = "Usage: " + UsageLine(*c) + "\n";
    // The summary's first letter is upper-cased and a full stop added, so the summary must not be
    // empty: "speak the text ..." becomes "Speak the text ....".
    h += Wrap(std::string(1, static_cast<char>(std::toupper(c->summary[0]))) + (c->summary + 1) + ".", 0, 0);
    h += "\nOptions:\n";
    for (const TalivoOption& o : c->options) h += OptionLine(o);
    h += OptionLine(kHelpOption);
    return h + "\n" + kExitStatus;
  }
  h = "Usage: talivo COMMAND [OPTION]... [TEXT]...\n";
  h += "Speak American English text with the talivo engine, or show how it is read.\n\n";
  h += "Commands:\n";
  for (const TalivoCommand& cmd : kCommands) {
    std::string head = std::string("  ") + cmd.name;
    head.resize(kHelpColumn, ' ');
    h += head + Wrap(cmd.summary, kHelpColumn, kHelpColumn);
  }
  h += "\nOptions:\n";
  h += OptionLine(kHelpOption);
  // --version appears only in the program's help; no command table lists it, so
  // TalivoReadArguments refuses it for every command.
  h += OptionLine({"--version", nullptr, "show the version and the build's identity and exit"});
  for (const TalivoCommand& cmd : kCommands) {
    if (cmd.options.empty()) continue;
    h += std::string("\nOptions of talivo ") + cmd.name + " (" + UsageLine(cmd) + "):\n";
    for (const TalivoOption& o : cmd.options) h += OptionLine(o);
  }
  h += "\n";
  h += Wrap("TEXT is UTF-8; without TEXT, or with \"-\", the text is read from the standard input. "
            "Words after \"--\" are text even when they begin with \"-\". \"talivo COMMAND --help\" shows "
            "the help of one command.", 0, 0);
  h += "\n";
  return h + kExitStatus + "\n" + kEnvironment;
}

std::string TalivoVersion() {
  const char* id = SycBuildId();
  // A null or empty build identity prints as "unknown".
  return std::string("talivo ") + TALIVO_VERSION + " (build " + (id && id[0] ? id : "unknown") + ")\n";
}

bool TalivoReadArguments(const TalivoCommand& c, int argc, char** argv, TalivoArguments* out,
                         std::string* error) {
  *out = TalivoArguments{};
  bool options_end = false;  // after "--" every argument is a word of the text
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    // A lone "-" is shorter than 2, so it becomes a word, which the help describes as the standard
    // input.
    if (options_end || a.size() < 2 || a[0] != '-') {
      out->words.push_back(a);
      continue;
    }
    if (a == "--") {
      options_end = true;
      continue;
    }
    if (a == "-h" || a == "--help") {
      out->help = true;
      continue;
    }
    const TalivoOption* option = nullptr;
    // No break here, so the last match would win.
    for (const TalivoOption& o : c.options)
      if (a == o.name) option = &o;
    if (!option) {
      *error = "talivo " + std::string(c.name) + " has no option " + a;
      return false;
    }
    if (!option->value) {
      // An option without a value is stored with "". A repeated option is kept once for each time
      // it is given, in order.
      out->options.emplace_back(a, "");
    } else if (i + 1 >= argc) {
      *error = "the option " + a + " needs a value (" + option->value + ")";
      return false;
    } else {
      // The next argument is taken as the value whatever it is, so "--gain -5" gives the value
      // "-5", and even "--" or "--help" is taken as a value here.
      out->options.emplace_back(a, argv[++i]);
    }
  }
  return true;
}

int TalivoUsageError(const TalivoCommand* c, const std::string& error) {
  std::fprintf(stderr, "talivo: %s\n", error.c_str());
  // Without a command, only the program's general usage line is shown.
  if (c)
    std::fprintf(stderr, "Usage: %s\nTry 'talivo %s --help' for more information.\n", UsageLine(*c).c_str(), c->name);
  else
    std::fprintf(stderr, "Usage: talivo COMMAND [OPTION]... [TEXT]...\nTry 'talivo --help' for more information.\n");
  // kTalivoExitUsage is 2, the status the help's "Exit status" text gives for a wrong command
  // line.
  return kTalivoExitUsage;
}

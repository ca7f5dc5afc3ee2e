// The command line of talivo: its commands, the options of each with their
// help, the exit statuses, the texts of --help and --version, and the one
// reader of a command's arguments. Every option a command takes is read
// through its table here, so --help lists every option there is; the manual
// page is made from the help text at build time (help2man).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr int kTalivoExitOk = 0;      // done as asked
inline constexpr int kTalivoExitFailed = 1;  // failed, with a message
inline constexpr int kTalivoExitUsage = 2;   // the command line is wrong, with a message

struct TalivoOption {
  const char* name;   // as written: "-o", "--rate"
  const char* value;  // the name of its value in the help ("FILE"); null: it takes none
  const char* help;
};

struct TalivoCommand {
  const char* name;      // "say"
  const char* synopsis;  // what follows "talivo NAME" in the usage line
  const char* summary;   // one line
  std::span<const TalivoOption> options;
};

// The commands, in the order of the help.
std::span<const TalivoCommand> TalivoCommands();
// The command of that name, or null.
const TalivoCommand* TalivoFindCommand(std::string_view name);

// The help of a command (its usage line, summary, options and the exit
// statuses), or of the whole program when `c` is null.
std::string TalivoHelp(const TalivoCommand* c);
// The version of the program and the build's identity, one line:
// "talivo 0.1 (build DIGEST)".
std::string TalivoVersion();

// A command's arguments read by its table: the options with their values
// in the order given, the other words in *words ("-" among them). -h and
// --help anywhere set `help`.
struct TalivoArguments {
  std::vector<std::pair<std::string, std::string>> options;  // name, value ("" for none)
  std::vector<std::string> words;
  bool help = false;
};
// False with *error set for an option the command does not take or one
// given without its value.
bool TalivoReadArguments(const TalivoCommand& c, int argc, char** argv, TalivoArguments* out,
                         std::string* error);

// Writes "talivo: ERROR", the usage line of the command (of the program
// when null) and where to find the help on the standard error; returns
// kTalivoExitUsage.
int TalivoUsageError(const TalivoCommand* c, const std::string& error);

#include "client/talivo_usage.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The arguments of a command as the reader takes them: "name=value" for
// each option, the words, "help" when asked, or "error: ..." when refused.
std::string Read(const char* command, std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  TalivoArguments args;
  std::string error;
  if (!TalivoReadArguments(*TalivoFindCommand(command), static_cast<int>(argv.size()), argv.data(), &args, &error))
    return "error: " + error;
  std::string out;
  for (const auto& [name, value] : args.options) out += name + "=" + value + " ";
  for (const std::string& w : args.words) out += "[" + w + "] ";
  if (args.help) out += "help";
  return out;
}

TEST(TalivoUsage, ArgumentsAreReadByTheCommandsTable) {
  const struct {
    const char* command;
    std::vector<std::string> words;
    std::string read;
  } cases[] = {
      {"say", {"-o", "a.wav", "--rate", "120", "Hello", "there."}, "-o=a.wav --rate=120 [Hello] [there.] "},
      {"say", {"-o", "-", "-"}, "-o=- [-] "},                       // "-" as a value and as the standard input
      {"say", {"--gain", "-5"}, "--gain=-5 "},                      // a value may begin with "-"
      {"say", {"--", "-5", "--rate"}, "[-5] [--rate] "},            // after "--", text
      {"say", {"hi", "--help"}, "[hi] help"},
      {"analyse", {"-h"}, "help"},
      {"analyse", {"--upto", "etkz", "--prm", "/V", "x"}, "--upto=etkz --prm=/V [x] "},
      {"say", {"--rate"}, "error: the option --rate needs a value (N)"},
      {"say", {"--upto", "ini"}, "error: talivo say has no option --upto"},
      {"say", {"-x"}, "error: talivo say has no option -x"},
      {"analyse", {"--gain", "5"}, "error: talivo analyse has no option --gain"},
      {"voices", {"--voice", "Kal8"}, "error: talivo voices has no option --voice"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.command, c.words), c.read) << c.command;
}

// Each option a command's reader takes is in the help of the command and
// in the program's, with its value and an explanation; every line of help
// fits 79 columns.
TEST(TalivoUsage, HelpExplainsEveryOptionTheReaderTakes) {
  const std::string all = TalivoHelp(nullptr);
  for (const TalivoCommand& c : TalivoCommands()) {
    const std::string own = TalivoHelp(&c);
    EXPECT_NE(own.find(std::string("Usage: talivo ") + c.name), std::string::npos) << c.name;
    EXPECT_NE(all.find(std::string("\n  ") + c.name + " "), std::string::npos) << c.name;
    for (const TalivoOption& o : c.options) {
      const std::string head = std::string("\n  ") + o.name + (o.value ? std::string(" ") + o.value : "");
      EXPECT_NE(own.find(head), std::string::npos) << c.name << " " << o.name;
      EXPECT_NE(all.find(head), std::string::npos) << c.name << " " << o.name;
      EXPECT_GT(std::string(o.help).size(), 20u) << o.name;
      // The reader takes the option with its value.
      std::vector<std::string> words = {o.name};
      if (o.value) words.push_back("v");
      EXPECT_EQ(Read(c.name, words), std::string(o.name) + "=" + (o.value ? "v" : "") + " ") << o.name;
    }
    for (const std::string* text : {&own, &all}) {
      std::istringstream lines(*text);
      for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
    }
    EXPECT_NE(own.find("Exit status:\n  0 "), std::string::npos) << c.name;
  }
  EXPECT_NE(all.find("  2  the command line is wrong"), std::string::npos);
  EXPECT_NE(all.find("TALIVO_REGISTRY"), std::string::npos);
  EXPECT_EQ(TalivoFindCommand("speak"), nullptr);
}

TEST(TalivoUsage, VersionNamesTheProgramAndTheBuild) {
  const std::string v = TalivoVersion();
  EXPECT_EQ(v.rfind("talivo ", 0), 0u) << v;
  EXPECT_NE(v.find(" (build "), std::string::npos) << v;
  EXPECT_EQ(v.find('\n'), v.size() - 1) << v;
}

}  // namespace

/*
 * Runs the engine on a text through only part of its module chain, for an analyse command.
 * TalivoAnalyseMain reads the options and text, converts SSML and UTF-8 as the say path does, and
 * finds the voice's command line and its channel description; TalivoReadChannel parses that
 * description, TalivoAnalyseChain cuts the chain after the chosen module, and
 * TalivoAnalyseDescription writes a new description with only that chain. The engine is started on
 * a temporary file holding it, handed the text through its shared state and run until the text is
 * taken. Without --trace, the engine's trace is printed only on failure.
 */
#include "client/talivo_analyse.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "appl/fgetuns.h"
#include "client/ssml_input.h"
#include "client/text/utf8_text.h"
#include "client/talivo_client.h"
#include "client/talivo_usage.h"
#include "client/voice_list.h"
#include "kernel/kernel.h"
#include "kernel/main/kernel_main.h"
#include "kernel/static_data.h"
#include "kernel/trace.h"
#include "modules/module_table.h"
#include "server/engine_cmdline.h"
#include "server/state/engine_state.h"

namespace {

// The English front end in the order its items flow.
constexpr const char* kFrontEnd[] = {"ini", "abrev", "except", "etkz", "etag", "exsc", "enlp", "epro"};

// The index in kFrontEnd, or -1 for a module outside the front end; used to place an added module
// after those ranked before it.
int FrontEndRank(const std::string& name) {
  for (size_t i = 0; i < std::size(kFrontEnd); ++i)
    if (name == kFrontEnd[i]) return static_cast<int>(i);
  return -1;
}

// The short name of a module: its name text up to the first blank.
std::string ShortName(const SycModule& m) {
  if (!m.name) return "";
  // The name is cut at the first blank, tab or LF; a name with none is used whole.
  const char* end = std::strpbrk(m.name, " \t\n");
  return end ? std::string(m.name, end) : std::string(m.name);
}

const SycModule* FindModule(const SycModule* table, int count, const std::string& name) {
  for (int i = 0; i < count; ++i)
    if (ShortName(table[i]) == name) return &table[i];
  return nullptr;
}

bool Built(const SycModule* table, int count, const std::string& name) {
  const SycModule* m = FindModule(table, count, name);
  // Built means present in the table with a non-null go.
  return m && m->go;
}

std::string Join(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

// Any run of separator characters splits, and empty words are skipped: "a  b" gives two words.
std::vector<std::string> Split(const std::string& text, const char* separators) {
  std::vector<std::string> words;
  size_t i = 0;
  while ((i = text.find_first_not_of(separators, i)) != std::string::npos) {
    const size_t end = std::min(text.find_first_of(separators, i), text.size());
    words.push_back(text.substr(i, end - i));
    i = end;
  }
  return words;
}

// A file of the given contents in the temporary directory; removed with the
// object.
struct TempFile {
  std::string path;
  // path is set only when the file was created and every byte written; an empty path is what
  // TalivoAnalyseMain tests to report that /tmp cannot be written.
  explicit TempFile(const std::string& contents) {
    char name[] = "/tmp/talivo-analyse.XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return;
    const bool written = write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
    close(fd);
    path = name;
    if (!written) path.clear();
  }
  ~TempFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
  // Copying is deleted so that only one object removes the file.
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The value after a command-line option (before "/m", where the module
// arguments begin), or -1.
int OptionValue(const std::vector<std::string>& line, const char* option) {
  // Starts at 1 to skip the program name and stops one short of the end, since an option needs a
  // value after it; the index returned is that of the value.
  for (size_t i = 1; i + 1 < line.size(); ++i) {
    if (line[i] == "/m" || line[i] == "/M") break;
    if (line[i] == option) return static_cast<int>(i + 1);
  }
  return -1;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "talivo: %s\n", message.c_str());
  return 1;
}

}  // namespace

bool TalivoReadChannel(const std::string& path, TalivoChannelDesc* out, std::string* error) {
  *out = TalivoChannelDesc{};
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) {
    *error = "cannot read the channel description " + path;
    return false;
  }
  char buf[512];
  int set = 1;  // lines before the first set key belong to the synchronous set
  bool any = false;
  while (char* line = fgetuns(buf, sizeof buf, f)) {
    const std::string text = line;
    const size_t key_end = std::min(text.find_first_of(" \t"), text.size());
    const std::string key = text.substr(0, key_end);
    const size_t rest_at = text.find_first_not_of(" \t", key_end);
    const std::string rest = rest_at == std::string::npos ? "" : text.substr(rest_at);
    // Keys starting with PROCES separate channels: those before any key was taken are skipped, and
    // the next one after ends reading, so only the first channel is read.
    if (key.rfind("PROCES", 0) == 0) {
      if (any) break;
      continue;
    }
    if (key.rfind("IN", 0) == 0 || key.rfind("SYN", 0) == 0 || key.rfind("OUT", 0) == 0) {
      // IN picks set 0, SYN set 1, OUT set 2, and the first word after the key is that set's
      // schedule; later mdl, vox and prm lines fill the same set.
      set = key[0] == 'I' ? 0 : key[0] == 'S' ? 1 : 2;
      out->sets[set].schedule = Split(rest, " \t").empty() ? "" : Split(rest, " \t")[0];
    } else if (key == "mdl") {
      // Module names may be separated by blanks or by any of : , . * ;
      out->sets[set].modules = Split(rest, " \t:,.*;");
    } else if (key == "vox") {
      out->sets[set].vox = rest;
    } else if (key == "prm") {
      out->sets[set].prm = rest;
    } else {
      // Other keys are ignored and do not count as a read line.
      continue;
    }
    any = true;
  }
  std::fclose(f);
  return true;
}

bool TalivoAnalyseChain(const TalivoChannelDesc& desc, const SycModule* table, int count,
                        const std::string& upto, std::vector<std::string>* chain, int* set,
                        std::string* error) {
  chain->clear();
  // The first set, in the order IN, SYN, OUT, whose modules include predoc gives the chain from
  // predoc to the end of that list; *set is left at its index, or 3 when no set has predoc.
  for (*set = 0; *set < 3; ++*set) {
    const std::vector<std::string>& m = desc.sets[*set].modules;
    const auto at = std::find(m.begin(), m.end(), "predoc");
    if (at != m.end()) {
      chain->assign(at, m.end());
      break;
    }
  }
  if (chain->empty()) {
    *error = "the channel description has no predoc";
    return false;
  }
  // Front-end modules built but not named: each after predoc and after the
  // front-end modules that come before it.
  for (const char* name : kFrontEnd) {
    if (!Built(table, count, name) || std::find(chain->begin(), chain->end(), name) != chain->end()) continue;
    size_t after = 0;
    // The added module goes after the last module ranked before it, or right after predoc when
    // there is none. Example: chain predoc ini etkz with etag built but absent: ini (0) and etkz
    // (3) both rank below etag (4), so etag goes after etkz. Earlier insertions count for later
    // ones.
    for (size_t i = 1; i < chain->size(); ++i) {
      const int rank = FrontEndRank((*chain)[i]);
      if (rank >= 0 && rank < FrontEndRank(name)) after = i;
    }
    chain->insert(chain->begin() + static_cast<long>(after) + 1, name);
  }
  std::string last = upto;
  // Without --upto the chain stops at the module before appr; when there is no appr, find returns
  // end and the last module is used.
  if (last.empty()) {
    const auto appr = std::find(chain->begin(), chain->end(), "appr");
    last = appr == chain->begin() ? chain->front() : *(appr - 1);
  }
  // "null" and a name missing from the table give the same error.
  const SycModule* m = last == "null" ? nullptr : FindModule(table, count, last);
  if (!m) {
    *error = "there is no module " + last;
    return false;
  }
  if (!m->go) {
    *error = "the module " + last + " is not built yet";
    return false;
  }
  const auto at = std::find(chain->begin(), chain->end(), last);
  if (at == chain->end()) {
    *error = "the module " + last + " is not in the chain analysed: " + Join(*chain);
    return false;
  }
  // Modules after the chosen one are dropped, so the engine runs only up to it.
  chain->erase(at + 1, chain->end());
  return true;
}

std::string TalivoAnalyseDescription(const TalivoChannelDesc& desc, int set,
                                     const std::vector<std::string>& chain) {
  const TalivoChannelSet& s = desc.sets[set];
  // Three sets: a text input module with null i/o, the analysed chain with the original set's vox
  // ("all" when empty) and prm, and a null output module with plain i/o.
  std::string d =
      "IN_SET  standard\n"
      "        mdl     wininput\n"
      "        i/o     null\n"
      "        vox     all\n\n"
      "SYN_SET passed\n"
      "        mdl     " + Join(chain) + "\n";
  d += "        vox     " + (s.vox.empty() ? std::string("all") : s.vox) + "\n";
  if (!s.prm.empty()) d += "        prm     " + s.prm + "\n";
  d += "\nOUT_SET passed\n"
       "        mdl     null\n"
       "        i/o     plain\n";
  return d;
}

int TalivoAnalyseMain(int argc, char** argv) {
  const TalivoCommand* analyse = TalivoFindCommand("analyse");
  TalivoArguments given;
  std::string upto, voice, trace, prm, text, error;
  if (!TalivoReadArguments(*analyse, argc, argv, &given, &error)) return TalivoUsageError(analyse, error);
  if (given.help) {
    std::fputs(TalivoHelp(analyse).c_str(), stdout);
    return kTalivoExitOk;
  }
  bool ssml = false;
  for (const auto& [name, value] : given.options) {
    if (name == "--ssml")
      ssml = true;
    else
      (name == "--upto" ? upto : name == "--voice" ? voice : name == "--trace" ? trace : prm) = value;
  }
  bool have_text = false;
  for (const std::string& w : given.words) {
    // A "-" word is skipped; when no other word is given the text is read from standard input.
    if (w == "-") continue;
    text += (have_text ? " " : "") + w;
    have_text = true;
  }
  if (!have_text) text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());

  const std::string settings_path = TalivoSettingsFile();
  if (settings_path.empty()) return 1;
  const PlatSettings settings = PlatSettingsLoad(settings_path);
  if (!TalivoVoiceKnown(settings, voice, &error)) return TalivoUsageError(analyse, error);
  // Read and converted exactly as talivo say reads and converts it.
  if (SsmlResult ssml_result; TalivoIsSsml(ssml, text) && !TalivoReadSsml(settings, -1, &text, &ssml_result))
    return 1;
  const SycUtf8Text converted = SycFromUtf8(text);
  // A conversion message is printed but does not stop the run.
  if (!converted.message.empty()) std::fprintf(stderr, "talivo: %s\n", converted.message.c_str());
  const std::string& latin1 = converted.text;
  const std::string section = MirdalVoiceSection(settings, voice);
  const std::string dir = MirdalDataDirectory(settings, section);
  if (dir == "null") return Fail("the voice section " + section + " has no data directory in " + settings_path);
  std::vector<std::string> line = MirdalBuildCommandLine(settings, section, 0);
  // /d or /D on the voice's command line would start from a saved image instead of description
  // files, so it is refused.
  if (OptionValue(line, "/d") >= 0 || OptionValue(line, "/D") >= 0)
    return Fail("the voice " + section + " starts from a saved engine image; analyse needs its description files");
  const int channel_at = OptionValue(line, "/c");
  if (channel_at < 0) return Fail("the command line of the voice " + section + " names no channel description (/c)");
  // The engine works in the voice's data directory, as the server does; a
  // trace file named relative to where the user is stays there.
  if (!trace.empty() && trace[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) trace = std::string(cwd) + "/" + trace;
  }
  if (chdir(dir.c_str()) != 0) return Fail("cannot enter the data directory " + dir);

  TalivoChannelDesc desc;
  std::vector<std::string> chain;
  int set = 0;
  SycModule modules[SYC_MODULE_COUNT];
  SycSystemModules(modules);
  if (!TalivoReadChannel(line[channel_at], &desc, &error) ||
      !TalivoAnalyseChain(desc, modules, SYC_MODULE_COUNT, upto, &chain, &set, &error))
    return Fail(error + " (voice " + section + ", " + line[channel_at] + ")");

  // Values of --prm are appended to the set's own prm, separated by a space.
  if (!prm.empty()) desc.sets[set].prm += (desc.sets[set].prm.empty() ? "" : " ") + prm;
  TempFile channel(TalivoAnalyseDescription(desc, set, chain));
  TempFile own_trace("");
  if (channel.path.empty() || own_trace.path.empty()) return Fail("cannot write in /tmp");
  const std::string trace_path = trace.empty() ? own_trace.path : trace;
  // The engine image beside the channel file, when there is one, with the
  // checks of the server: it serves this chain too (every module's data is
  // in it), and a refused image leaves the engine starting from the files.
  std::vector<std::string> image_line = MirdalImageCommandLine(line);
  // image_line was copied before this replacement; the image start gets the temporary description
  // through a hook instead.
  line[channel_at] = channel.path;
  // prepare points /e at the trace file, replacing the value of an existing /e or inserting it
  // after the program name, and sets argv[0].
  auto prepare = [&](std::vector<std::string>& l) {
    const int at = OptionValue(l, "/e");
    if (at >= 0) {
      l[at] = trace_path;
    } else {
      l.insert(l.begin() + 1, {"/e", trace_path});
    }
    l[0] = "talivo";
  };
  prepare(line);
  std::vector<char*> args;
  // args is rebuilt from l at each start, so after the last start it holds the arguments that the
  // later exec call and count use.
  auto start = [&](std::vector<std::string>& l) {
    args.clear();
    for (std::string& w : l) args.push_back(w.data());
    args.push_back(nullptr);
    return SycKernelEntry(static_cast<int>(l.size()), args.data(), nullptr, SYK_PHASE_INIT, false) == 0;
  };
  // With a user's trace file nothing is echoed; otherwise the temporary trace is copied to stderr
  // before the message.
  auto failed = [&](const char* what) {
    std::fflush(stdout);
    if (trace.empty()) std::fputs(ReadFile(trace_path).c_str(), stderr);
    return Fail(what);
  };
  SycKernelSetModules(modules, SYC_MODULE_COUNT);
  bool started = false;
  if (!image_line.empty()) {
    prepare(image_line);
    // The hook is set only for the image start and cleared afterwards, whether it was refused or
    // not.
    SycKernelGet()->hooks.image_channel = channel.path.c_str();
    SycTraceKeepFirstProblem();
    started = start(image_line);
    SycKernelGet()->hooks.image_channel = nullptr;
    if (!started)
      std::fprintf(stderr, "talivo: the engine image %s was refused, starting from the data files: %s",
                   image_line[2].c_str(), SycImageStartRefusal().c_str());
  }
  // The files are tried when there is no image or the image was refused.
  if (!started && !start(line)) return failed("the engine could not start (its trace is above)");
  const int count = static_cast<int>(args.size()) - 1;
  // The text waits for the text input module as a client's text would, and
  // the engine stops once it is taken.
  MirdalEngine* e = MirdalEngineGet();
  {
    // The text, position 0 and stop are set under the engine lock before the exec phase, so the
    // input module takes the text and the engine then stops.
    MirdalLock lock(e);
    if (!lock.held()) return failed("the engine state is locked");
    e->settings_path = settings_path;
    e->text = latin1;
    e->text_pos = 0;
    e->stop = true;
  }
  // Runs the exec and close phases with the same arguments as the start that succeeded.
  SycKernelEntry(count, args.data(), nullptr, SYK_PHASE_EXEC | SYK_PHASE_CLOSE, false);
  std::fflush(stdout);
  // A lost stream fails the run even though the exec phase returned.
  if (SycKernelLostStream()) return failed("a stream was lost on an error (its trace is above)");
  return 0;
}

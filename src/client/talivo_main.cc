// talivo say [-o FILE] [--rate N] [--pitch N] [--gain N] [--voice SECTION]
//            [--events FILE] [TEXT...]
// Speaks the text (standard input when there is none or it is "-") through
// the engine's server: to a WAV file with -o ("-o -": standard output), else
// through an audio player.
// talivo analyse [--upto MODULE] [--voice SECTION] [--trace FILE] [TEXT...|-]
// Prints the items a module of the chain writes for the text (talivo_analyse.h).
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "client/talivo_analyse.h"
#include "client/talivo_client.h"
#include "mirsrv/protocol.h"
#include "platform/settings.h"
#include "server/engine_cmdline.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: talivo say [-o FILE] [--rate N] [--pitch N] [--gain N] [--voice SECTION] "
               "[--events FILE] [TEXT...]\n"
               "       talivo analyse [--upto MODULE] [--voice SECTION] [--trace FILE] [TEXT...|-]\n");
  return 2;
}

bool Number(const char* s, int32_t* out) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (end == s || *end != 0 || v < 1 || v > 100000) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// Whether an executable of that name is in a directory of $PATH (looked up
// here rather than through a shell: the player starts sooner).
bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (access(((dir.empty() ? "." : dir) + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

// A player that reads raw 16-bit mono samples on its standard input: its
// arguments, none when no player is found.
std::vector<std::string> Player(int rate) {
  const std::string r = std::to_string(rate);
  const std::vector<std::string> players[] = {
      {"aplay", "-q", "-t", "raw", "-f", "S16_LE", "-c", "1", "-r", r},
      {"paplay", "--raw", "--format=s16le", "--channels=1", "--rate=" + r},
      {"play", "-q", "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", "-r", r, "-"}};
  for (const auto& p : players)
    if (OnPath(p[0])) return p;
  return {};
}

// Starts the player with a pipe to its standard input, without a shell;
// *to gets the pipe's end. The player's id, or -1.
pid_t SpawnPlayer(const std::vector<std::string>& args, int* to) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return -1;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, p[0], 0);
  pid_t pid = -1;
  const int err = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(p[0]);
  if (err != 0) {
    close(p[1]);
    return -1;
  }
  *to = p[1];
  return pid;
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "analyse") == 0) return TalivoAnalyseMain(argc - 2, argv + 2);
  if (argc < 2 || std::strcmp(argv[1], "say") != 0) return Usage();
  std::string out, events_path, voice, text;
  int32_t rate = 0, pitch = 0, gain = 0;
  bool have_text = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char** v) {
      if (i + 1 >= argc) return false;
      *v = argv[++i];
      return true;
    };
    const char* v = nullptr;
    if (a == "-o" && value(&v)) {
      out = v;
    } else if (a == "--events" && value(&v)) {
      events_path = v;
    } else if (a == "--voice" && value(&v)) {
      voice = v;
    } else if (a == "--rate" && value(&v) && Number(v, &rate)) {
    } else if (a == "--pitch" && value(&v) && Number(v, &pitch)) {
    } else if (a == "--gain" && value(&v) && Number(v, &gain)) {
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return Usage();
    } else {
      if (a != "-") {
        if (have_text) text += ' ';
        text += a;
      }
      have_text = have_text || a != "-";
    }
  }
  if (!have_text) text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  int replaced = 0;
  const std::string latin1 = TalivoLatin1(text, &replaced);
  if (replaced) std::fprintf(stderr, "talivo: %d characters outside the engine's character set replaced by '?'\n", replaced);

  const std::string bin = TalivoProgramDir();
  const std::string settings = TalivoSettingsFile();
  if (settings.empty()) return 1;
  const PlatSettings st = PlatSettingsLoad(settings);
  const int sample_rate = MirdalWideVoice(st, MirdalVoiceSection(st, voice)) ? 16000 : 8000;

  TalivoClient c;
  c.keep_events = !events_path.empty();
  TalivoWavStream wav;
  // The player, started while the engine loads; its audio goes straight
  // into its pipe, block by block.
  std::vector<std::string> player_args;
  pid_t player = -1;
  int player_fd = -1;
  bool player_broken = false;
  int private_settings = -1;  // the settings of a file's render (a memory file)
  if (out.empty()) {
    player_args = Player(sample_rate);
    if (player_args.empty()) {
      std::fprintf(stderr, "talivo: no audio player found (aplay, paplay or play); use -o FILE\n");
      return 1;
    }
    // A player that has gone shows as a failed write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    c.on_audio = [&player_fd, &player_broken](const uint8_t* p, size_t n) {
      if (!player_broken && !WriteAll(player_fd, p, n)) player_broken = true;
    };
    c.keep_audio = false;
  } else {
    // A file renders as fast as the engine goes: the same settings with the
    // real-time pacing off, handed to the server in memory (a file in /tmp
    // to make and remove cost up to 12 ms on a busy disk).
    std::ifstream in(settings);
    std::stringstream copy;
    copy << in.rdbuf() << "\n[WAVEOUT]\nRealTime = 0\nMinTransfer = " << kPlatCopyDataMax << "\n";
    const std::string copied = copy.str();
    private_settings = memfd_create("talivo-settings", MFD_CLOEXEC);
    if (private_settings < 0 || write(private_settings, copied.data(), copied.size()) != static_cast<ssize_t>(copied.size())) {
      std::perror("talivo: settings copy");
      return 1;
    }
    c.audio_taken = 0xFFFFFF;  // everything there is, at each request
  }

  int status = 0;
  TalivoStartOptions o;
  o.server_path = bin + "/mirsrv";
  o.settings_path = settings;
  o.settings_fd = private_settings;
  int32_t r = 0;
  const int64_t audio_wait_ms = 60000 + static_cast<int64_t>(latin1.size()) * 200;
  // The engine takes rate, pitch and gain at its next ticks, after a text
  // already queued: the client waits (a little) until each was taken, so that
  // they apply to this text.
  auto taken = [&c](size_t from, uint32_t msg, int64_t w) {
    TalivoWaitFor(&c, [&] {
      for (size_t i = from; i < c.log.size(); ++i)
        if (c.log[i].msg == msg && c.log[i].w == w) return true;
      return false;
    }, 3000);
    return true;
  };
  auto set = [&](int code, int32_t value, uint32_t msg, int64_t w) {
    const size_t from = c.log.size();
    return TalivoCall(&c, code, value, &r) && taken(from, msg, w);
  };
  // A regular file takes the audio as it comes, so that memory stays flat
  // however long the text; the standard output (or a file that cannot be
  // sought) gets the whole WAV at the end. The file is made while the engine
  // loads: truncating an old one takes a while.
  auto open_wav = [&] {
    if (out.empty() || out == "-" || !TalivoWavOpen(&wav, out, sample_rate)) return;
    c.on_audio = [&wav](const uint8_t* p, size_t n) { TalivoWavWrite(&wav, p, n); };
    c.keep_audio = false;
  };
  // The server has its own descriptor of the private settings: the client's
  // goes once the server has started.
  auto start = [&] {
    if (private_settings >= 0) close(private_settings);
    private_settings = -1;
    return TalivoStartEngine(&c, voice, open_wav);
  };
  // The player starts while the server does: started once the server had
  // answered, it came later than the first audio on a busy machine; started
  // before it, it held the server's start back.
  auto open_server = [&] {
    const bool ok = TalivoOpen(&c, o, [&] {
      if (!player_args.empty()) player = SpawnPlayer(player_args, &player_fd);
    });
    if (ok && !player_args.empty() && player < 0) c.error = "cannot start the player " + player_args[0];
    return ok && (player_args.empty() || player >= 0);
  };
  if (!open_server() || !start() ||
      (rate && !set(5, rate, 1130, 2)) || (pitch && !set(7, pitch, MIRSRV_MSG_NOTIF, 18)) ||
      (gain && !TalivoCall(&c, 9, gain, &r)) || !TalivoSpeak(&c, latin1, &r)) {
    std::fprintf(stderr, "talivo: %s\n", c.error.c_str());
    status = 1;
  } else if (r != 1) {
    std::fprintf(stderr, "talivo: the engine refused the text (%d)\n", r);
    status = 1;
  } else if (!TalivoWaitFor(&c, [&] { return c.audio_ends > 0 || c.engine_state == 1 || player_broken; },
                            audio_wait_ms)) {
    std::fprintf(stderr, "talivo: %s\n",
                 c.server_gone ? "the server process died" : "the audio did not end in time");
    status = 1;
  } else if (c.audio_ends == 0 && !player_broken) {
    std::fprintf(stderr, "talivo: the engine ended before the audio did\n");
    status = 1;
  }
  // The WAV is whole once the audio has ended: it is finished while the
  // server shuts down (and removed below if the end goes wrong).
  const bool streamed = wav.f != nullptr;
  if (streamed && status == 0 && !TalivoWavClose(&wav)) {
    std::fprintf(stderr, "talivo: cannot write %s\n", out.c_str());
    status = 1;
  }
  const bool gone = c.server_gone;
  const int server_exit = TalivoClose(&c);
  if (!gone && status == 0 && server_exit != 0) {
    std::fprintf(stderr, "talivo: the server ended with %d\n", server_exit);
    status = 1;
  }
  if (player >= 0) {
    // The player ends once it has played what it was given.
    close(player_fd);
    int ps = 0;
    pid_t w;
    while ((w = waitpid(player, &ps, 0)) < 0 && errno == EINTR) {
    }
    if (w != player || !WIFEXITED(ps) || WEXITSTATUS(ps) != 0 || player_broken) {
      if (w == player && WIFEXITED(ps) && WEXITSTATUS(ps) != 0)
        std::fprintf(stderr, "talivo: the audio player failed (exit status %d); use -o FILE\n", WEXITSTATUS(ps));
      else
        std::fprintf(stderr, "talivo: the audio player failed; use -o FILE\n");
      status = 1;
    }
  }
  if (private_settings >= 0) close(private_settings);
  if (streamed) {
    if (wav.f != nullptr) TalivoWavClose(&wav);  // after a failure
    if (status != 0) std::remove(out.c_str());   // no partial WAV
  } else if (status == 0 && !out.empty() && !TalivoWriteWav(out, c.audio, sample_rate)) {
    std::fprintf(stderr, "talivo: cannot write %s\n", out.c_str());
    status = 1;
  }
  if (status == 0 && !events_path.empty()) {
    std::ofstream ev(events_path);
    // In the order of the audio (the engine sends a phoneme's event when it
    // has its samples, a bookmark when it meets it).
    std::stable_sort(c.events.begin(), c.events.end(),
                     [](const TalivoEvent& a, const TalivoEvent& b) { return a.byte_pos < b.byte_pos; });
    for (const TalivoEvent& e : c.events) {
      if (e.kind == TalivoEvent::kPhoneme)
        ev << "phoneme\t" << e.byte_pos / 2 << '\t' << e.samples << '\t' << (e.phoneme.empty() ? "-" : e.phoneme)
           << '\t' << e.value << '\n';
      else
        ev << (e.kind == TalivoEvent::kBookmark ? "bookmark" : "notification") << '\t' << e.byte_pos / 2 << '\t'
           << e.value << '\n';
    }
    if (!ev) {
      std::fprintf(stderr, "talivo: cannot write %s\n", events_path.c_str());
      status = 1;
    }
  }
  return status;
}

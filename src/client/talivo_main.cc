// talivo say | analyse | voices | --help | --version: the command line of
// the engine (its commands and options: talivo_usage.h).
// talivo say speaks the text (standard input when there is none or it is
// "-") through the engine's server: to a WAV file with -o ("-o -": standard
// output), else through an audio player.
// talivo analyse prints the items a module of the chain writes for the text
// (talivo_analyse.h); talivo voices lists the voices (voice_list.h).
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

#include "client/text/utf8_text.h"
#include "client/talivo_analyse.h"
#include "client/talivo_client.h"
#include "client/talivo_usage.h"
#include "client/voice_list.h"
#include "mirsrv/protocol.h"
#include "platform/settings.h"
#include "kernel/kernel_requests.h"
#include "modules/waveout/audio_out.h"
#include "server/engine_cmdline.h"
#include "server/engine_ops.h"
#include "server/state/engine_state.h"

namespace {

constexpr int kExitFailed = kTalivoExitFailed;

constexpr int kWideVoiceRate = 16000;   // samples a second of a 16 kHz voice
constexpr int kNarrowVoiceRate = 8000;  // of any other voice

// A file takes everything the server has at each of its requests.
constexpr uint32_t kTakeAllAudio = 0xFFFFFF;
// How long the end of the audio may take: a minute, and 200 ms a character.
constexpr int64_t kAudioWaitMs = 60000;
constexpr int64_t kAudioWaitPerCharMs = 200;
// How long the client waits for the engine to take a rate or a pitch.
constexpr int64_t kSettingTakenMs = 3000;
// The largest rate, pitch or gain taken from the command line.
constexpr long kSettingMax = 100000;
constexpr uint32_t kBytesPerSample = 2;  // 16-bit mono audio

// A number from `least` to kSettingMax.
bool Number(const char* s, long least, int32_t* out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  if (end == s || *end != 0 || errno != 0 || v < least || v > kSettingMax) return false;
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


// ---------------------------------------------------------------------------
// Step 1: the arguments.

// What `talivo say` is asked to do.
struct SayRequest {
  std::string out;          // -o: a WAV file ("-": the standard output); empty: an audio player
  std::string events_path;  // --events: the events of the audio, one a line; empty: none
  std::string voice;        // --voice: the voice section; empty: the default
  int32_t rate = 0, pitch = 0;  // 0: the engine's own
  int32_t gain = -1;            // -1: the engine's own
  std::string text;         // in the engine's character set
};

// How each option of talivo say (talivo_usage.cc) is taken; false when the
// value is not one it takes, with what it takes in *error.
struct SayOption {
  const char* name;
  bool (*take)(const char* value, SayRequest* q, std::string* error);
};

bool TakeNumber(const char* v, long least, int32_t* out, const char* name, std::string* error) {
  if (Number(v, least, out)) return true;
  *error = std::string(name) + " takes a whole number from " + std::to_string(least) + " to " +
           std::to_string(kSettingMax) + ", not \"" + v + "\"";
  return false;
}

constexpr SayOption kSayOptions[] = {
    {"-o", [](const char* v, SayRequest* q, std::string*) {
       q->out = v;
       return true;
     }},
    {"--events", [](const char* v, SayRequest* q, std::string*) {
       q->events_path = v;
       return true;
     }},
    {"--voice", [](const char* v, SayRequest* q, std::string* e) {
       q->voice = v;
       if (q->voice.size() <= kMirdalSectionMax) return true;
       *e = "a voice section name has at most " + std::to_string(kMirdalSectionMax) + " characters";
       return false;
     }},
    {"--rate", [](const char* v, SayRequest* q, std::string* e) { return TakeNumber(v, 1, &q->rate, "--rate", e); }},
    {"--pitch", [](const char* v, SayRequest* q, std::string* e) { return TakeNumber(v, 1, &q->pitch, "--pitch", e); }},
    {"--gain", [](const char* v, SayRequest* q, std::string* e) { return TakeNumber(v, 0, &q->gain, "--gain", e); }},
};

// Reads the arguments after "say" and the text: the words that are not
// options, joined by blanks, or the standard input when there are none (or
// only "-"). Returns -1 to go on, else the exit status: 0 after the help,
// kTalivoExitUsage after a message.
int ReadArguments(int argc, char** argv, SayRequest* q) {
  const TalivoCommand* say = TalivoFindCommand("say");
  TalivoArguments args;
  std::string error;
  if (!TalivoReadArguments(*say, argc, argv, &args, &error)) return TalivoUsageError(say, error);
  if (args.help) {
    std::fputs(TalivoHelp(say).c_str(), stdout);
    return kTalivoExitOk;
  }
  for (const auto& [name, value] : args.options) {
    const SayOption* option = nullptr;
    for (const SayOption& o : kSayOptions)
      if (name == o.name) option = &o;
    if (!option) return TalivoUsageError(say, "the option " + name + " is not handled");
    if (!option->take(value.c_str(), q, &error)) return TalivoUsageError(say, error);
  }
  std::string text;
  bool have_text = false;
  for (const std::string& w : args.words) {
    if (w == "-") continue;
    if (have_text) text += ' ';
    text += w;
    have_text = true;
  }
  if (!have_text) text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  SycUtf8Text converted = SycFromUtf8(text);
  if (!converted.message.empty()) std::fprintf(stderr, "talivo: %s\n", converted.message.c_str());
  q->text = std::move(converted.text);
  return -1;
}

// ---------------------------------------------------------------------------
// Step 2: the output sink.

// Where the audio goes: an audio player fed through a pipe, or a WAV file.
struct Sink {
  std::string out;   // as SayRequest::out
  int sample_rate = 0;
  // The player, started while the engine loads; its audio goes straight
  // into its pipe, block by block.
  std::vector<std::string> player_args;  // empty: a file
  pid_t player = -1;
  int player_fd = -1;
  bool player_broken = false;
  int private_settings = -1;  // the settings of a file's render (a memory file)
  TalivoWavStream wav;        // a WAV streamed to a regular file as the audio comes
};

// Readies the sink of the request and the client's handling of the audio
// and events; false after a message.
bool OpenSink(const SayRequest& q, const std::string& settings, TalivoClient* c, Sink* s) {
  const PlatSettings st = PlatSettingsLoad(settings);
  s->out = q.out;
  s->sample_rate = MirdalWideVoice(st, MirdalVoiceSection(st, q.voice)) ? kWideVoiceRate : kNarrowVoiceRate;
  c->keep_events = !q.events_path.empty();
  if (s->out.empty()) {
    s->player_args = Player(s->sample_rate);
    if (s->player_args.empty()) {
      std::fprintf(stderr, "talivo: no audio player found (aplay, paplay or play); use -o FILE\n");
      return false;
    }
    // A player that has gone shows as a failed write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    c->on_audio = [s](const uint8_t* p, size_t n) {
      if (!s->player_broken && !WriteAll(s->player_fd, p, n)) s->player_broken = true;
    };
    c->keep_audio = false;
    return true;
  }
  // A file renders as fast as the engine goes: the same settings with the
  // real-time pacing off, handed to the server in memory (a file in /tmp
  // to make and remove cost up to 12 ms on a busy disk).
  std::ifstream in(settings);
  std::stringstream copy;
  copy << in.rdbuf() << "\n[WAVEOUT]\nRealTime = 0\nMinTransfer = " << kPlatCopyDataMax << "\n";
  const std::string copied = copy.str();
  s->private_settings = memfd_create("talivo-settings", MFD_CLOEXEC);
  if (s->private_settings < 0 ||
      write(s->private_settings, copied.data(), copied.size()) != static_cast<ssize_t>(copied.size())) {
    std::perror("talivo: settings copy");
    return false;
  }
  c->audio_taken = kTakeAllAudio;
  return true;
}

// A regular file takes the audio as it comes, so that memory stays flat
// however long the text; the standard output (or a file that cannot be
// sought) gets the whole WAV at the end.
void StreamWav(TalivoClient* c, Sink* s) {
  if (s->out.empty() || s->out == "-" || !TalivoWavOpen(&s->wav, s->out, s->sample_rate)) return;
  c->on_audio = [s](const uint8_t* p, size_t n) { TalivoWavWrite(&s->wav, p, n); };
  c->keep_audio = false;
}

// ---------------------------------------------------------------------------
// Step 3: the engine start.

// Calls a set operation, then waits (a little) for the engine to say it took
// the value: the engine takes rate, pitch and gain at its next ticks, after
// a text already queued, and they must apply to this text, so the text is
// queued only once they are taken. *taken, when given, gets the value the
// engine says it took. False when the call failed or the engine did not
// take the value in time (c->error says why).
bool SetAndWait(TalivoClient* c, int code, int32_t value, uint32_t msg, int64_t w, const char* what,
                int64_t* taken = nullptr) {
  const size_t from = c->log.size();
  int32_t r = 0;
  if (!TalivoCall(c, code, value, &r)) return false;
  if (r != MIRDAL_OK) {
    c->error = std::string("the engine refused the ") + what + " " + std::to_string(value) + " (" +
               std::to_string(r) + ")";
    return false;
  }
  const bool took = TalivoWaitFor(c, [&] {
    for (size_t i = from; i < c->log.size(); ++i)
      if (c->log[i].msg == msg && c->log[i].w == w) {
        if (taken) *taken = c->log[i].l;
        return true;
      }
    return false;
  }, kSettingTakenMs);
  if (!took) {
    c->error = c->server_gone ? std::string("the server process died")
                              : std::string("the engine did not take the ") + what + " " + std::to_string(value) +
                                    " within " + std::to_string(kSettingTakenMs) + " ms";
    return false;
  }
  return true;
}

// Sets the gain and says so when the engine took another value than the one
// asked for (a gain beyond its range is clamped, never wrapped).
bool SetGain(TalivoClient* c, int32_t gain) {
  int64_t taken = gain;
  if (!SetAndWait(c, MIRDAL_SET_GAIN, gain, MIRSRV_MSG_NOTIF, SYC_PARAM_GAIN, "gain", &taken)) return false;
  if (taken != gain)
    std::fprintf(stderr, "talivo: the gain %d is out of range (0 to %d): %lld taken\n", gain, kWaveoutMaxVolume,
                 static_cast<long long>(taken));
  return true;
}

// Starts the server, the player and the engine, and sets the rate, pitch
// and gain asked for; false with c->error set.
bool StartEngine(const SayRequest& q, const std::string& settings, TalivoClient* c, Sink* s) {
  TalivoStartOptions o;
  o.server_path = TalivoProgramDir() + "/mirsrv";
  o.settings_path = settings;
  o.settings_fd = s->private_settings;
  // The player starts while the server does: started once the server had
  // answered, it came later than the first audio on a busy machine; started
  // before it, it held the server's start back.
  const bool open = TalivoOpen(c, o, [s] {
    if (!s->player_args.empty()) s->player = SpawnPlayer(s->player_args, &s->player_fd);
  });
  if (open && !s->player_args.empty() && s->player < 0) c->error = "cannot start the player " + s->player_args[0];
  if (!open || (!s->player_args.empty() && s->player < 0)) return false;
  // The server has its own descriptor of the private settings: the client's
  // goes once the server has started. The WAV file is made while the engine
  // loads: truncating an old one takes a while.
  if (s->private_settings >= 0) close(s->private_settings);
  s->private_settings = -1;
  if (!TalivoStartEngine(c, q.voice, [c, s] { StreamWav(c, s); })) return false;
  return (!q.rate || SetAndWait(c, MIRDAL_SET_RATE, q.rate, MIRDAL_MSG_CHANGED, MIRDAL_CHANGED_RATE, "rate")) &&
         (!q.pitch || SetAndWait(c, MIRDAL_SET_PITCH, q.pitch, MIRSRV_MSG_NOTIF, SYC_PARAM_ABS_PITCH, "pitch")) &&
         (q.gain < 0 || SetGain(c, q.gain));
}

// ---------------------------------------------------------------------------
// Step 4: speaking.

// Speaks the text and waits for the end of its audio: 0, or kExitFailed
// after a message.
int Speak(const SayRequest& q, TalivoClient* c, const Sink& s) {
  int32_t r = 0;
  if (!TalivoSpeak(c, q.text, &r)) {
    std::fprintf(stderr, "talivo: %s\n", c->error.c_str());
    return kExitFailed;
  }
  if (r != MIRDAL_OK) {
    std::fprintf(stderr, "talivo: the engine refused the text (%d)\n", r);
    return kExitFailed;
  }
  const int64_t wait_ms = kAudioWaitMs + static_cast<int64_t>(q.text.size()) * kAudioWaitPerCharMs;
  const auto ended = [&] {
    return c->audio_ends > 0 || c->engine_state == MIRDAL_ENGINE_ENDED || s.player_broken;
  };
  if (!TalivoWaitFor(c, ended, wait_ms)) {
    std::fprintf(stderr, "talivo: %s\n",
                 c->server_gone ? "the server process died" : "the audio did not end in time");
    return kExitFailed;
  }
  if (c->audio_ends == 0 && !s.player_broken) {
    std::fprintf(stderr, "talivo: the engine ended before the audio did\n");
    return kExitFailed;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Step 5: finishing.

// Waits for the player to play what it was given; false after a message.
bool WaitPlayer(Sink* s) {
  close(s->player_fd);
  int ps = 0;
  pid_t w;
  while ((w = waitpid(s->player, &ps, 0)) < 0 && errno == EINTR) {
  }
  if (w == s->player && WIFEXITED(ps) && WEXITSTATUS(ps) == 0 && !s->player_broken) return true;
  if (w == s->player && WIFEXITED(ps) && WEXITSTATUS(ps) != 0)
    std::fprintf(stderr, "talivo: the audio player failed (exit status %d); use -o FILE\n", WEXITSTATUS(ps));
  else
    std::fprintf(stderr, "talivo: the audio player failed; use -o FILE\n");
  return false;
}

// Writes the events, in the order of the audio (the engine sends a
// phoneme's event when it has its samples, a bookmark when it meets it);
// false after a message.
bool WriteEvents(const std::string& path, TalivoClient* c) {
  std::ofstream ev(path);
  std::stable_sort(c->events.begin(), c->events.end(),
                   [](const TalivoEvent& a, const TalivoEvent& b) { return a.byte_pos < b.byte_pos; });
  for (const TalivoEvent& e : c->events) {
    const uint32_t sample = e.byte_pos / kBytesPerSample;
    if (e.kind == TalivoEvent::kPhoneme)
      ev << "phoneme\t" << sample << '\t' << e.samples << '\t' << (e.phoneme.empty() ? "-" : e.phoneme) << '\t'
         << e.value << '\n';
    else
      ev << (e.kind == TalivoEvent::kBookmark ? "bookmark" : "notification") << '\t' << sample << '\t' << e.value
         << '\n';
  }
  if (!ev) {
    std::fprintf(stderr, "talivo: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// Closes the server and the sink and writes what is left to write: the
// exit status, `status` (that of the steps before) or kExitFailed.
int Finish(const SayRequest& q, int status, TalivoClient* c, Sink* s) {
  // The WAV is whole once the audio has ended: it is finished while the
  // server shuts down (and removed below if the end goes wrong).
  const bool streamed = s->wav.f != nullptr;
  if (streamed && status == 0 && !TalivoWavClose(&s->wav)) {
    std::fprintf(stderr, "talivo: cannot write %s\n", s->out.c_str());
    status = kExitFailed;
  }
  const bool gone = c->server_gone;
  const int server_exit = TalivoClose(c);
  if (!gone && status == 0 && server_exit != 0) {
    std::fprintf(stderr, "talivo: the server ended with %d\n", server_exit);
    status = kExitFailed;
  }
  if (s->player >= 0 && !WaitPlayer(s)) status = kExitFailed;
  if (s->private_settings >= 0) close(s->private_settings);
  if (streamed) {
    if (s->wav.f != nullptr) TalivoWavClose(&s->wav);  // after a failure
    if (status != 0) std::remove(s->out.c_str());      // no partial WAV
  } else if (status == 0 && !s->out.empty() && !TalivoWriteWav(s->out, c->audio, s->sample_rate)) {
    std::fprintf(stderr, "talivo: cannot write %s\n", s->out.c_str());
    status = kExitFailed;
  }
  if (status == 0 && !q.events_path.empty() && !WriteEvents(q.events_path, c)) status = kExitFailed;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc >= 2 ? argv[1] : "";
  if (command == "-h" || command == "--help") {
    std::fputs(TalivoHelp(nullptr).c_str(), stdout);
    return kTalivoExitOk;
  }
  if (command == "--version") {
    std::fputs(TalivoVersion().c_str(), stdout);
    return kTalivoExitOk;
  }
  if (command == "analyse") return TalivoAnalyseMain(argc - 2, argv + 2);
  if (command == "voices") return TalivoVoicesMain(argc - 2, argv + 2);
  if (command.empty()) return TalivoUsageError(nullptr, "no command given");
  if (command != "say") return TalivoUsageError(nullptr, "there is no command " + command);
  SayRequest q;
  if (const int done = ReadArguments(argc - 2, argv + 2, &q); done >= 0) return done;
  const std::string settings = TalivoSettingsFile();
  if (settings.empty()) return kExitFailed;
  if (std::string error; !TalivoVoiceKnown(PlatSettingsLoad(settings), q.voice, &error))
    return TalivoUsageError(TalivoFindCommand("say"), error);
  TalivoClient c;
  Sink sink;
  if (!OpenSink(q, settings, &c, &sink)) return kExitFailed;
  int status = 0;
  if (!StartEngine(q, settings, &c, &sink)) {
    std::fprintf(stderr, "talivo: %s\n", c.error.c_str());
    status = kExitFailed;
  } else {
    status = Speak(q, &c, sink);
  }
  return Finish(q, status, &c, &sink);
}

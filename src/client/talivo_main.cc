// talivo say | analyse | voices | --help | --version: the command line of
// the engine (its commands and options: talivo_usage.h).
// talivo say speaks the text (standard input when there is none or it is
// "-") through the engine's server, in pieces as it is read: to an audio
// file with -o (WAV, FLAC, Ogg Vorbis or raw; "-o -": standard output), else
// through an audio player.
// talivo analyse prints the items a module of the chain writes for the text
// (talivo_analyse.h); talivo voices lists the voices (voice_list.h).
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "client/audio/audio_sink.h"
#include "client/ssml_input.h"
#include "client/text/text_pieces.h"
#include "client/talivo_analyse.h"
#include "client/talivo_client.h"
#include "client/talivo_usage.h"
#include "client/voice_list.h"
#include "client/install_layout.h"
#include "mirsrv/protocol.h"
#include "platform/clock.h"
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
// How long the engine may go without taking text or giving audio.
constexpr int64_t kAudioWaitMs = 60000;
// How long the close waits for a server that stopped answering.
constexpr int64_t kUnansweredCloseMs = 1000;
// How long the client serves the server's messages between two looks at
// the text still to read or to hand over.
constexpr int64_t kTextPollMs = 10;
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

// ---------------------------------------------------------------------------
// Step 1: the arguments.

// What `talivo say` is asked to do.
struct SayRequest {
  std::string out;          // -o: an audio file ("-": the standard output); empty: an audio player
  std::string format;       // --format: wav, flac, ogg or raw; empty: by the file's suffix (WAV for "-")
  int32_t rate_hz = 0;      // --rate-hz: samples a second written; 0: the voice's
  std::string events_path;  // --events: the events of the audio, one a line; empty: none
  std::string voice;        // --voice: the voice section; empty: the default
  int32_t rate = 0, pitch = 0;  // 0: the engine's own
  int32_t gain = -1;            // -1: the engine's own
  bool text_given = false;  // the text is in `text`, else on the standard input
  std::string text;         // UTF-8, as given
  std::string stdin_start;  // what was read of the standard input to see whether it is SSML
  bool ssml = false;        // --ssml, or a text that begins with <speak
  SsmlResult ssml_result;   // the marks of an SSML text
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
    {"--format", [](const char* v, SayRequest* q, std::string* e) {
       AudioFormat f;
       q->format = v;
       if (AudioFormatNamed(v, &f)) return true;
       *e = std::string("--format takes wav, flac, ogg or raw, not \"") + v + "\"";
       return false;
     }},
    {"--rate-hz", [](const char* v, SayRequest* q, std::string* e) {
       return TakeNumber(v, 1000, &q->rate_hz, "--rate-hz", e);
     }},
    {"--ssml", [](const char*, SayRequest* q, std::string*) {
       q->ssml = true;
       return true;
     }},
};

// Reads the descriptor to its end, or until `want` bytes were added to
// *out; false on a read error.
bool ReadUpTo(int fd, size_t want, std::string* out) {
  char buf[65536];
  for (size_t added = 0; added < want;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    out->append(buf, static_cast<size_t>(n));
    added += static_cast<size_t>(n);
  }
  return true;
}

// An SSML text (--ssml, or one that begins with <speak) made into the
// engine's text with in-text commands, its marks kept for --events. A look
// at the start of the standard input tells; SSML is then read whole (a
// document is one piece of markup), other text goes on as it comes. False
// after a message.
bool TakeSsml(const PlatSettings& settings, SayRequest* q) {
  constexpr size_t kLook = 64;  // enough to pass a byte-order mark, blanks and "<?xml ...?>" to <speak
  if (!q->text_given) {
    std::string start;
    if (!ReadUpTo(STDIN_FILENO, kLook, &start)) {
      std::perror("talivo: standard input");
      return false;
    }
    if (!TalivoIsSsml(q->ssml, start)) {
      q->stdin_start = std::move(start);
      return true;
    }
    if (!ReadUpTo(STDIN_FILENO, SIZE_MAX, &start)) {
      std::perror("talivo: standard input");
      return false;
    }
    q->text = std::move(start);
    q->text_given = true;
  } else if (!TalivoIsSsml(q->ssml, q->text)) {
    return true;
  }
  q->ssml = true;
  return TalivoReadSsml(settings, q->gain, &q->text, &q->ssml_result);
}

// Reads the arguments after "say": the words that are not options, joined
// by blanks, are the text; without them (or with only "-") the standard
// input is, read as the text is spoken. Returns -1 to go on, else the exit
// status: 0 after the help, kTalivoExitUsage after a message.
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
  q->text_given = have_text;
  q->text = std::move(text);
  return -1;
}

// ---------------------------------------------------------------------------
// Step 2: the output sink.

// Where the audio goes: an audio player fed through a pipe, or an audio
// file, as the audio comes.
struct Sink {
  std::string out;   // as SayRequest::out
  AudioFormat format = AudioFormat::kWav;
  int sample_rate = 0;  // the voice's
  int out_rate = 0;     // written: the voice's or --rate-hz
  // The player, started while the engine loads; its audio goes straight
  // into its pipe, block by block.
  std::vector<std::string> player_args;  // empty: a file
  pid_t player = -1;
  int player_fd = -1;
  bool audio_broken = false;  // the player or the file stopped taking the audio
  int private_settings = -1;  // the settings of a file's render (a memory file)
  AudioSink audio;            // the file, the standard output or the player's pipe
  bool made_file = false;     // a file was created (removed when the text fails)
};

// A device or a pipe (/dev/null, a FIFO) that -o names: it takes WAV, as
// the standard output does, whatever its name.
bool NotAFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// Readies the sink of the request and the client's handling of the audio
// and events; false after a message.
bool OpenSink(const SayRequest& q, const std::string& settings, TalivoClient* c, Sink* s) {
  const PlatSettings st = PlatSettingsLoad(settings);
  s->out = q.out;
  s->sample_rate = MirdalWideVoice(st, MirdalVoiceSection(st, q.voice)) ? kWideVoiceRate : kNarrowVoiceRate;
  s->out_rate = q.rate_hz ? q.rate_hz : s->sample_rate;
  c->keep_events = !q.events_path.empty();
  c->keep_audio = false;
  // A player or a reader that has gone, and a file that reaches the size
  // limit of the process (ulimit -f), show as a failed write, said with its
  // reason, not as a signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  if (!q.format.empty()) {
    AudioFormatNamed(q.format, &s->format);
  } else if (!s->out.empty() && s->out != "-" && !AudioFormatOfPath(s->out, &s->format) &&
             !NotAFile(s->out)) {
    std::fprintf(stderr, "talivo: cannot tell the audio format of %s by its suffix (.wav, .flac, .ogg, .raw); "
                 "use --format\n", s->out.c_str());
    return false;
  }
  if (s->out.empty()) {
    s->player_args = Player(s->out_rate);
    if (s->player_args.empty()) {
      std::fprintf(stderr, "talivo: no audio player found (aplay, paplay or play); use -o FILE\n");
      return false;
    }
    return true;
  }
  // A file renders as fast as the engine goes: the same settings with the
  // real-time pacing off, handed to the server in memory (a file in /tmp
  // to make and remove cost up to 12 ms on a busy disk).
  // The copy is read from a memory file, not from the settings' directory:
  // the directory a value names by the marker is put in here.
  std::ifstream in(settings);
  std::stringstream original;
  original << in.rdbuf();
  std::stringstream copy;
  copy << PlatSettingsExpand(original.str(), settings, nullptr) << "\n[WAVEOUT]\nRealTime = 0\nMinTransfer = "
       << kPlatCopyDataMax << "\n";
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

// Opens where the audio goes, which takes it as it comes, so that memory
// stays flat however long the text: false with a message. A player that
// stops taking it is "broken", which ends the speaking.
bool OpenAudio(TalivoClient* c, Sink* s) {
  std::string error;
  bool ok;
  if (!s->player_args.empty()) {
    ok = s->audio.OpenDescriptor(s->player_fd, AudioFormat::kRaw, s->sample_rate, s->out_rate, &error);
  } else if (s->out == "-") {
    ok = s->audio.OpenDescriptor(STDOUT_FILENO, s->format, s->sample_rate, s->out_rate, &error);
  } else {
    ok = s->made_file = s->audio.OpenFile(s->out, s->format, s->sample_rate, s->out_rate, &error);
  }
  if (!ok) {
    std::fprintf(stderr, "talivo: %s\n", error.c_str());
    return false;
  }
  c->on_audio = [s](const uint8_t* p, size_t n) {
    if (!s->audio_broken && !s->audio.Write(p, n)) s->audio_broken = true;
  };
  return true;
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
  if (TalivoSetAndWait(c, code, value, msg, w, kSettingTakenMs, taken)) return true;
  c->error = std::string("setting the ") + what + ": " + c->error;
  return false;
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
  o.server_path = TalivoLayoutFrom(TalivoProgramDir(), TalivoSelf::kProgram).server;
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
  bool audio_open = false;
  if (!TalivoStartEngine(c, q.voice, [&] { audio_open = OpenAudio(c, s); })) return false;
  if (!audio_open) {
    c->error = "no audio output";
    return false;
  }
  return (!q.rate || SetAndWait(c, MIRDAL_SET_RATE, q.rate, MIRDAL_MSG_CHANGED, MIRDAL_CHANGED_RATE, "rate")) &&
         (!q.pitch || SetAndWait(c, MIRDAL_SET_PITCH, q.pitch, MIRSRV_MSG_NOTIF, SYC_PARAM_ABS_PITCH, "pitch")) &&
         (q.gain < 0 || SetGain(c, q.gain));
}

// ---------------------------------------------------------------------------
// Step 4: speaking.

// Serves the server's messages for kTextPollMs at most; false after a
// message when the server died or the engine ended, or (said when the
// sink is closed) when the sink stopped taking the audio.
bool ServeOnce(TalivoClient* c, const Sink& s) {
  if (s.audio_broken) return false;
  if (c->engine_state == MIRDAL_ENGINE_ENDED) {
    std::fprintf(stderr, "talivo: the engine ended before the audio did\n");
    return false;
  }
  if (!TalivoPump(c, kTextPollMs)) {
    std::fprintf(stderr, "talivo: the server process died\n");
    return false;
  }
  return true;
}

// Serves the server's messages until done() holds; false after a message
// as ServeOnce, or when the engine went kAudioWaitMs without taking text or
// giving audio (`what` it was doing).
bool Serve(TalivoClient* c, const Sink& s, const std::function<bool()>& done, const char* what) {
  uint64_t bytes = c->audio_bytes;
  int ends = c->audio_ends;
  int64_t quiet_since = PlatNowMs();
  while (!done()) {
    if (!ServeOnce(c, s)) return false;
    if (c->audio_bytes != bytes || c->audio_ends != ends) {
      bytes = c->audio_bytes;
      ends = c->audio_ends;
      quiet_since = PlatNowMs();
    } else if (PlatNowMs() - quiet_since > kAudioWaitMs) {
      std::fprintf(stderr, "talivo: the engine stopped while %s\n", what);
      // A server that went this long without a word (stopped, or stuck)
      // gets no further minute-long waits at the close: it is asked to end,
      // and killed after a second.
      c->wait_ms = kUnansweredCloseMs;
      return false;
    }
  }
  return true;
}

// Hands a piece of text to the engine once it has taken the one before (it
// holds one text at a time): false after a message.
bool HandOver(TalivoClient* c, const Sink& s, const std::string& piece) {
  int32_t r = MIRDAL_TEXT_PENDING;
  const auto taken = [&] {
    if (!TalivoSpeak(c, piece, &r)) r = MIRDAL_FAILED;
    return r != MIRDAL_TEXT_PENDING;
  };
  if (!taken() && !Serve(c, s, taken, "taking the text")) return false;
  if (r != MIRDAL_OK) {
    std::fprintf(stderr, "talivo: %s\n",
                 c->error.empty() ? ("the engine refused the text (" + std::to_string(r) + ")").c_str()
                                  : c->error.c_str());
    return false;
  }
  return true;
}

// Speaks the text as it is read, a piece at a time, and waits for the end
// of its audio: 0, or kExitFailed after a message.
int Speak(const SayRequest& q, TalivoClient* c, const Sink& s) {
  TextPieces pieces = q.text_given ? TextPieces(q.text) : TextPieces(STDIN_FILENO, q.stdin_start);
  int texts = 0;
  std::string piece;
  for (bool more = true; more;) {
    switch (pieces.Next(&piece)) {
      case TextPieces::kPiece:
        if (!HandOver(c, s, piece)) return s.audio_broken ? 0 : kExitFailed;
        // The first sentence is spoken alone, before the next piece is
        // read and converted: the server waits for the client to take each
        // block, and the piece queued behind would go through the front of
        // the chain before the sentence's audio.
        if (++texts == 1 && !Serve(c, s, [c] { return c->audio_bytes > 0 || c->audio_ends > 0; }, "speaking"))
          return s.audio_broken ? 0 : kExitFailed;
        break;
      case TextPieces::kWait:  // the rest of the text has not come yet
        if (!ServeOnce(c, s)) return s.audio_broken ? 0 : kExitFailed;
        break;
      case TextPieces::kEnd:
        more = false;
        break;
      case TextPieces::kError:
        std::fprintf(stderr, "talivo: %s\n", pieces.error().c_str());
        return kExitFailed;
    }
  }
  if (const std::string m = pieces.Message(); !m.empty()) std::fprintf(stderr, "talivo: %s\n", m.c_str());
  // Each text's audio ends with its own end (1156).
  if (!Serve(c, s, [&] { return c->audio_ends >= texts; }, "speaking")) return s.audio_broken ? 0 : kExitFailed;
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
  if (w == s->player && WIFEXITED(ps) && WEXITSTATUS(ps) == 0 && !s->audio_broken) return true;
  if (w == s->player && WIFEXITED(ps) && WEXITSTATUS(ps) != 0)
    std::fprintf(stderr, "talivo: the audio player failed (exit status %d); use -o FILE\n", WEXITSTATUS(ps));
  else
    std::fprintf(stderr, "talivo: the audio player failed; use -o FILE\n");
  return false;
}

// Writes the events, in the order of the audio (the engine sends a
// phoneme's event when it has its samples, a bookmark when it meets it); a
// notification an SSML mark became is written as that mark with its name.
// False after a message.
bool WriteEvents(const std::string& path, TalivoClient* c, const Sink& s, const std::vector<SsmlMark>& marks) {
  std::ofstream ev(path);
  std::stable_sort(c->events.begin(), c->events.end(),
                   [](const TalivoEvent& a, const TalivoEvent& b) {
                     return a.text_start + a.byte_pos < b.text_start + b.byte_pos;
                   });
  for (const TalivoEvent& e : c->events) {
    // In samples at the rate written.
    const auto at_rate = [&s](uint64_t samples) { return samples * s.out_rate / s.sample_rate; };
    const uint64_t sample = at_rate((e.text_start + e.byte_pos) / kBytesPerSample);
    if (e.kind == TalivoEvent::kPhoneme)
      ev << "phoneme\t" << sample << '\t' << at_rate(e.samples) << '\t' << (e.phoneme.empty() ? "-" : e.phoneme)
         << '\t' << e.value << '\n';
    else if (e.kind == TalivoEvent::kNotification && e.value >= 1 &&
             static_cast<size_t>(e.value) <= marks.size())
      ev << "mark\t" << sample << '\t' << marks[static_cast<size_t>(e.value) - 1].name << '\n';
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
  // The file is whole once the audio has ended: it is finished while the
  // server shuts down (and removed below if the end goes wrong). A player's
  // pipe is closed by WaitPlayer.
  const bool to_player = !s->player_args.empty();
  // A reader that stopped reading (talivo say -o - | head -c 1000) ends the
  // speech quietly: it took what it wanted. The status still says that not
  // all the audio was written.
  if (!to_player && s->audio.open() && !s->audio.Close()) {
    if (!s->audio.reader_gone())
      std::fprintf(stderr, "talivo: %s: %s\n", s->out == "-" ? "standard output" : s->out.c_str(),
                   s->audio.error().c_str());
    status = kExitFailed;
  }
  const bool gone = c->server_gone;
  const int server_exit = TalivoClose(c);
  if (!gone && status == 0 && server_exit != 0) {
    std::fprintf(stderr, "talivo: the server ended with %d\n", server_exit);
    status = kExitFailed;
  }
  if (to_player && s->audio.open()) s->audio.Close();
  if (s->player >= 0 && !WaitPlayer(s)) status = kExitFailed;
  if (s->private_settings >= 0) close(s->private_settings);
  if (s->made_file && status != 0) std::remove(s->out.c_str());  // no partial file
  if (status == 0 && !q.events_path.empty() && !WriteEvents(q.events_path, c, *s, q.ssml_result.marks)) status = kExitFailed;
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
  const PlatSettings loaded = PlatSettingsLoad(settings);
  if (std::string error; !TalivoVoiceKnown(loaded, q.voice, &error))
    return TalivoUsageError(TalivoFindCommand("say"), error);
  if (!TakeSsml(loaded, &q)) return kExitFailed;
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

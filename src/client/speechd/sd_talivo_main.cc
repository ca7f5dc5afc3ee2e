// sd_talivo: speech-dispatcher's output module for talivo.
//
// speech-dispatcher runs it with the module's configuration file as its one
// argument, writes commands to its standard input and reads replies and
// events from its standard output; the standard error goes to the module's
// log. The engine runs in this process (libtalivo, in-process); its audio
// goes back to the server as audio events, which the server plays, with the
// index marks in their place in the audio.
//
// Threads: the main thread reads the commands, so that STOP, PAUSE and
// LIST VOICES are answered while a message is spoken; the library's thread
// calls Module::Event with the audio and the events of the message. Every
// message to the server is one write under one lock.
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "client/speechd/speechd_protocol.h"
#include "client/speechd/speechd_text.h"
#include "talivo/talivo.h"

namespace {

// Samples in one audio event: 10 kB, as the server's own modules send.
constexpr size_t kChunkSamples = 5000;
// How far the audio sent may run ahead of the time it takes to play. The
// engine makes audio hundreds of times faster than it plays: sent all at
// once, it fills the pipe and the server's queue, and the server then takes
// more than 100 ms to act on a stop while it works through them.
constexpr std::chrono::milliseconds kAudioLead{300};
// Where Debian's sound-icons package puts its sounds.
constexpr const char* kSoundIcons = "/usr/share/sounds/sound-icons/";


class Module {
 public:
  explicit Module(int out_fd) : out_fd_(out_fd) {}

  void Config(const char* path);
  int Run();

 private:
  enum class End { kEnd, kStop, kPause };

  void Log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void Write(const std::string& s);
  static void Callback(const talivo_event* e, void* self) { static_cast<Module*>(self)->Event(*e); }
  void Event(const talivo_event& e);
  bool Handle(SpeechdRequest& req);
  void Init();
  void ListVoices();
  void Speak(const SpeechdRequest& req);
  void SoundIcon(const std::string& name);
  void Stop();
  void Pause();
  void ApplySettings(const SpeechdSettings& s);
  std::string ChooseVoice(const SpeechdSettings& s);
  void Close();

  const int out_fd_;
  std::mutex out_mu_;
  std::mutex log_mu_;  // the debug file is opened and closed by the reader
  FILE* debug_ = nullptr;
  std::atomic<int> log_level_{3};

  std::string config_voice_, config_settings_;
  talivo_engine* engine_ = nullptr;
  const talivo_voice* voices_ = nullptr;
  size_t voice_count_ = 0;
  bool server_audio_ = false;
  SpeechdReader reader_;
  // What the engine was last given, to set only what changed.
  int rate_ = 100, pitch_ = 100, volume_ = 100;  // the engine's own at the start
  std::string voice_;

  // The message being spoken, shared with the library's thread.
  std::mutex mu_;
  std::condition_variable idle_;
  bool speaking_ = false;
  bool stopping_ = false;  // no more audio of this message goes out
  std::condition_variable paced_;  // woken when stopping_ is set
  std::chrono::steady_clock::time_point audio_start_;  // of this message
  double audio_sent_s_ = 0;  // seconds of its audio sent
  bool pause_ = false;     // stop at the next __spd_ mark
  End end_ = End::kEnd;
  uint64_t finished_ = 0;  // the last text whose end was reported
  uint64_t current_ = 0;   // the last text given to the engine
};

void Module::Log(int level, const char* format, ...) {
  std::lock_guard<std::mutex> lock(log_mu_);
  if (level > log_level_ && !debug_) return;
  char line[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  if (level <= log_level_) fprintf(stderr, "sd_talivo: %s\n", line);
  if (debug_) {
    fprintf(debug_, "sd_talivo: %s\n", line);
    fflush(debug_);
  }
}

void Module::Write(const std::string& s) {
  std::lock_guard<std::mutex> lock(out_mu_);
  for (size_t done = 0; done < s.size();) {
    const ssize_t n = write(out_fd_, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The server has gone: nothing more can be said to it.
      fprintf(stderr, "sd_talivo: writing to the server: %s; ending\n", strerror(errno));
      _exit(1);
    }
    done += static_cast<size_t>(n);
  }
}

void Module::Config(const char* path) {
  if (!path) return;
  std::ifstream in(path);
  if (!in) {
    Log(2, "configuration %s cannot be read: %s; the defaults are used", path, strerror(errno));
    return;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const size_t key_end = line.find_first_of(" \t", start);
    const std::string key = line.substr(start, key_end - start);
    std::string value = key_end == std::string::npos ? "" : line.substr(key_end);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t\r") + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (key == "TalivoVoice") config_voice_ = value;
    else if (key == "TalivoSettings") config_settings_ = value;
    else if (key == "Debug" || key == "DebugFile") continue;  // the server's own keys
    else Log(2, "%s:%d: unknown key %s is ignored", path, number, key.c_str());
  }
}

void Module::Init() {
  if (engine_) {
    Write("299 OK LOADED SUCCESSFULLY\n");
    return;
  }
  talivo_options o;
  talivo_options_init(&o);
  o.mode = TALIVO_IN_PROCESS;
  o.voice = config_voice_.empty() ? nullptr : config_voice_.c_str();
  o.settings = config_settings_.empty() ? nullptr : config_settings_.c_str();
  o.callback = &Module::Callback;
  o.user_data = this;
  talivo_status st = talivo_open(&o, &engine_);
  if (st == TALIVO_OK) st = talivo_list_voices(engine_, &voices_, &voice_count_);
  if (st != TALIVO_OK) {
    const std::string why = talivo_error_message();
    Log(1, "the engine did not start: %s", why.c_str());
    Write(SpeechdMessage(399, {"talivo: " + why}, "ERR CANT INIT MODULE"));
    return;
  }
  for (size_t i = 0; i < voice_count_; ++i)
    if ((!config_voice_.empty() && config_voice_ == voices_[i].name) || (config_voice_.empty() && voices_[i].is_default))
      voice_ = voices_[i].name;
  Write(SpeechdMessage(299, {"talivo " + std::to_string(TALIVO_VERSION_MAJOR) + "." +
                             std::to_string(TALIVO_VERSION_MINOR) + ", " + std::to_string(voice_count_) + " voices"},
                       "OK LOADED SUCCESSFULLY"));
}

void Module::ListVoices() {
  std::vector<std::string> lines;
  for (size_t i = 0; i < voice_count_; ++i) {
    const talivo_voice& v = voices_[i];
    const std::string lang = v.language && *v.language ? v.language : "none";
    lines.push_back(std::string(v.name) + "\t" + lang + "\tnone");
  }
  if (lines.empty()) Write("304 CANT LIST VOICES\n");
  else Write(SpeechdMessage(200, lines, "OK VOICE LIST SENT"));
}

std::string Module::ChooseVoice(const SpeechdSettings& s) {
  for (size_t i = 0; i < voice_count_; ++i)
    if (strcasecmp(voices_[i].name, s.synthesis_voice.c_str()) == 0) return voices_[i].name;
  if (!s.synthesis_voice.empty()) Log(3, "no voice %s: chosen by its type", s.synthesis_voice.c_str());
  // Every voice speaks English; another language keeps the default voice.
  const std::string& lang = s.language;
  const bool english = lang.empty() || lang == "c" || lang == "C" || strncasecmp(lang.c_str(), "en", 2) == 0;
  std::string fallback;
  for (size_t i = 0; i < voice_count_; ++i)
    if ((!config_voice_.empty() && config_voice_ == voices_[i].name) || (config_voice_.empty() && voices_[i].is_default))
      fallback = voices_[i].name;
  if (fallback.empty() && voice_count_ > 0) fallback = voices_[0].name;
  if (!english) {
    Log(3, "language %s is not spoken: the default voice reads it", lang.c_str());
    return fallback;
  }
  // male1, female2, child_female ...: the n-th voice of that gender.
  const std::string& type = s.voice_type;
  const bool female = type.find("female") != std::string::npos;
  const bool male = !female && type.find("male") != std::string::npos;
  if (!female && !male) return fallback;
  const int n = (!type.empty() && type.back() >= '1' && type.back() <= '3') ? type.back() - '1' : 0;
  std::vector<std::string> match;
  for (size_t i = 0; i < voice_count_; ++i)
    if (voices_[i].gender && strcmp(voices_[i].gender, female ? "female" : "male") == 0)
      match.push_back(voices_[i].name);
  if (match.empty()) return fallback;
  return match[static_cast<size_t>(n) % match.size()];
}

void Module::ApplySettings(const SpeechdSettings& s) {
  const std::string voice = ChooseVoice(s);
  if (!voice.empty() && voice != voice_) {
    if (talivo_set_voice(engine_, voice.c_str()) == TALIVO_OK) voice_ = voice;
    else Log(2, "voice %s: %s", voice.c_str(), talivo_error_message());
  }
  struct {
    int* have;
    int want;
    talivo_status (*set)(talivo_engine*, int);
    const char* what;
  } const params[] = {{&rate_, SpeechdRatePercent(s.rate), talivo_set_rate, "rate"},
                      {&pitch_, SpeechdPitchPercent(s.pitch), talivo_set_pitch, "pitch"},
                      {&volume_, SpeechdVolumePercent(s.volume), talivo_set_volume, "volume"}};
  for (const auto& p : params) {
    if (*p.have == p.want) continue;
    if (p.set(engine_, p.want) == TALIVO_OK) {
      *p.have = p.want;
      Log(4, "%s %d %%", p.what, p.want);
    } else {
      Log(2, "%s %d: %s", p.what, p.want, talivo_error_message());
    }
  }
}

void Module::Event(const talivo_event& e) {
  std::unique_lock<std::mutex> lock(mu_);
  if (!speaking_ || e.text_id <= finished_) return;  // a message already ended
  switch (e.kind) {
    case TALIVO_EVENT_AUDIO: {
      lock.unlock();
      for (size_t at = 0; at < e.sample_count; at += kChunkSamples) {
        const size_t n = std::min(kChunkSamples, e.sample_count - at);
        {
          std::unique_lock<std::mutex> l(mu_);
          const auto due = audio_start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                              std::chrono::duration<double>(audio_sent_s_)) - kAudioLead;
          paced_.wait_until(l, due, [this] { return stopping_; });
          if (stopping_) return;
          audio_sent_s_ += e.sample_rate > 0 ? static_cast<double>(n) / e.sample_rate : 0;
        }
        Write(SpeechdAudio({e.samples + at, n}, e.sample_rate));
      }
      return;
    }
    case TALIVO_EVENT_MARK: {
      if (stopping_) return;
      const bool pause = pause_ && e.name && strncmp(e.name, "__spd_", 6) == 0;
      if (pause) {
        // Paused at the end of a sentence the server can resume from.
        stopping_ = true;
        end_ = End::kPause;
      }
      lock.unlock();
      Write(SpeechdIndexMark(e.name ? e.name : ""));
      if (pause && talivo_stop(engine_) != TALIVO_OK) Log(2, "pause: %s", talivo_error_message());
      return;
    }
    case TALIVO_EVENT_TEXT_END: {
      const char* how = !e.stopped ? "702 END\n" : end_ == End::kPause ? "704 PAUSE\n" : "703 STOP\n";
      Write(how);
      finished_ = e.text_id;
      speaking_ = false;
      idle_.notify_all();
      Log(4, "text %llu: %.3s", static_cast<unsigned long long>(e.text_id), how);
      return;
    }
    default:
      return;
  }
}

void Module::Speak(const SpeechdRequest& req) {
  {
    // The server waits for the end of a message before it sends the next
    // one; should one come early, the first is stopped.
    std::unique_lock<std::mutex> lock(mu_);
    if (speaking_) {
      lock.unlock();
      Stop();
      lock.lock();
      if (!idle_.wait_for(lock, std::chrono::seconds(1), [&] { return !speaking_; })) {
        Log(1, "the engine did not end the last message; it is reported stopped");
        Write("703 STOP\n");
        speaking_ = false;
        finished_ = std::max(finished_, current_);  // its late events are dropped
      }
    }
  }
  const SpeechdSettings& s = reader_.settings();
  ApplySettings(s);
  const SpeechdStyle style{s.punctuation, s.spelling, s.capitals};
  std::string doc;
  if (req.kind == SpeechdRequestKind::kSpeak) doc = SpeechdShapeSsml(req.text, style);
  else if (req.kind == SpeechdRequestKind::kChar) doc = SpeechdCharSsml(req.text, style);
  else if (req.kind == SpeechdRequestKind::kKey) doc = SpeechdKeySsml(req.text, style);
  else doc = SpeechdShapeSsml(req.text, SpeechdStyle{});
  {
    std::lock_guard<std::mutex> lock(mu_);
    speaking_ = true;
    stopping_ = false;
    audio_start_ = std::chrono::steady_clock::now();
    audio_sent_s_ = 0;
    pause_ = false;
    end_ = End::kEnd;
    // BEGIN goes out before the library can send any event of the text.
    Write("200 OK SPEAKING\n701 BEGIN\n");
  }
  uint64_t id = 0;
  talivo_status st = talivo_speak(engine_, doc.data(), doc.size(), TALIVO_TEXT_SSML, &id);
  if (st == TALIVO_E_TEXT) {
    // Markup the engine's reader refuses: its words are still said.
    Log(2, "the message is not SSML the engine reads (%s): its text is read", talivo_error_message());
    const std::string text = SpeechdPlainText(doc);
    st = talivo_speak(engine_, text.data(), text.size(), TALIVO_TEXT_PLAIN, &id);
  }
  if (st == TALIVO_OK) {
    std::lock_guard<std::mutex> lock(mu_);
    current_ = std::max(current_, id);
  } else {
    Log(1, "speak: %s", talivo_error_message());
    std::lock_guard<std::mutex> lock(mu_);
    if (speaking_) {
      Write("703 STOP\n");
      speaking_ = false;
      idle_.notify_all();
    }
  }
}

void Module::SoundIcon(const std::string& name) {
  // The server plays the sound when there is one; else its name is said.
  std::string path;
  if (server_audio_ && name.find('/') == std::string::npos && name.find("..") == std::string::npos) {
    for (const char* ext : {"", ".wav"}) {
      const std::string p = kSoundIcons + name + ext;
      if (access(p.c_str(), R_OK) == 0) {
        path = p;
        break;
      }
    }
  }
  if (path.empty()) {
    std::string words = name;
    for (char& c : words)
      if (c == '-' || c == '_') c = ' ';
    Speak(SpeechdRequest{SpeechdRequestKind::kSoundIcon, words, {}});
    return;
  }
  std::lock_guard<std::mutex> lock(mu_);
  Write("200 OK SPEAKING\n701 BEGIN\n" + SpeechdMessage(706, {path}, "ICON") + "702 END\n");
}

void Module::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!speaking_ || stopping_) return;  // idle: nothing to stop
    stopping_ = true;
    end_ = End::kStop;
  }
  paced_.notify_all();
  if (talivo_stop(engine_) != TALIVO_OK) {
    Log(1, "stop: %s", talivo_error_message());
    std::lock_guard<std::mutex> lock(mu_);
    if (speaking_) {
      Write("703 STOP\n");
      speaking_ = false;
      finished_ = std::max(finished_, current_);
      idle_.notify_all();
    }
  }
}

void Module::Pause() {
  std::lock_guard<std::mutex> lock(mu_);
  if (speaking_ && !stopping_) pause_ = true;
}

void Module::Close() {
  Stop();
  if (engine_) talivo_close(engine_);
  engine_ = nullptr;
}

bool Module::Handle(SpeechdRequest& req) {
  const bool ready = engine_ != nullptr;
  switch (req.kind) {
    case SpeechdRequestKind::kInit:
      Init();
      if (!engine_) return false;
      break;
    case SpeechdRequestKind::kAudio: {
      const std::string method = req.values["audio_output_method"];
      if (method == "server") {
        server_audio_ = true;
        Write("203 OK AUDIO INITIALIZED\n");
      } else {
        Log(1, "audio output %s: the module sends its audio to the server only", method.c_str());
        Write(SpeechdMessage(300, {"talivo sends its audio to the server only"}, "MODULE ERROR"));
      }
      break;
    }
    case SpeechdRequestKind::kLogLevel: {
      const std::string& v = req.values["log_level"];
      if (!v.empty() && v.find_first_not_of("0123456789") == std::string::npos && v.size() < 3)
        log_level_ = std::stoi(v);
      Write("203 OK LOGLEVEL SET\n");
      break;
    }
    case SpeechdRequestKind::kSet:
      break;  // taken at the next message
    case SpeechdRequestKind::kSpeak:
    case SpeechdRequestKind::kChar:
    case SpeechdRequestKind::kKey:
    case SpeechdRequestKind::kSoundIcon:
      if (!ready || !server_audio_) {
        Log(1, "a message before the engine or the audio was set up");
        Write("301 ERROR CANT SPEAK\n");
      } else if (req.kind == SpeechdRequestKind::kSoundIcon) {
        SoundIcon(req.text);
      } else {
        Speak(req);
      }
      break;
    case SpeechdRequestKind::kStop:
      if (ready) Stop();
      break;
    case SpeechdRequestKind::kPause:
      if (ready) Pause();
      break;
    case SpeechdRequestKind::kListVoices:
      ListVoices();
      break;
    case SpeechdRequestKind::kDebugOn: {
      FILE* f = fopen(req.text.c_str(), "a");
      if (!f) {
        Write("303 CANT OPEN CUSTOM DEBUG FILE\n");
        break;
      }
      std::lock_guard<std::mutex> lock(log_mu_);
      if (debug_) fclose(debug_);
      debug_ = f;
      Write("200 OK DEBUGGING ON\n");
      break;
    }
    case SpeechdRequestKind::kDebugOff: {
      {
        std::lock_guard<std::mutex> lock(log_mu_);
        if (debug_) fclose(debug_);
        debug_ = nullptr;
      }
      Write("200 OK DEBUGGING OFF\n");
      break;
    }
    case SpeechdRequestKind::kQuit:
      Close();
      Write("210 OK QUIT\n");
      return false;
  }
  return true;
}

int Module::Run() {
  std::string pending, reply;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) Log(1, "reading the server: %s", strerror(errno));
      if (reader_.InBlock()) Log(2, "the server's input ended inside a block");
      Close();
      return 0;
    }
    pending.append(buf, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      auto req = reader_.Line(std::string_view(pending).substr(start, nl - start), &reply);
      if (!reply.empty()) Write(reply);
      if (req && !Handle(*req)) {
        Close();
        return engine_ || req->kind == SpeechdRequestKind::kQuit ? 0 : 1;
      }
    }
    pending.erase(0, start);
    if (pending.size() > kSpeechdMaxBody + 4096) {
      Log(1, "a line of more than %zu bytes: it is dropped", pending.size());
      pending.clear();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The protocol keeps its own descriptor; anything written to the standard
  // output goes to the log instead, where it cannot break a message.
  const int out = dup(STDOUT_FILENO);
  if (out < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    perror("sd_talivo");
    return 1;
  }
  fcntl(out, F_SETFD, FD_CLOEXEC);
  signal(SIGPIPE, SIG_IGN);
  Module m(out);
  m.Config(argc > 1 ? argv[1] : nullptr);
  return m.Run();
}

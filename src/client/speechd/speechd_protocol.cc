/*
 * Turns the server's command lines into requests and formats the module's replies and events.
 * SpeechdReader::Line is called once per input line and moves between the command state, the three
 * key=value block states and the message-body state; SET values go into a pending copy and reach
 * settings() only when the block ends well. The percent functions map the -100..100 settings onto
 * the engine's scale. SpeechdAudio and SpeechdReadAudio are inverses: samples become little-endian
 * bytes in which a line feed or the escape byte is escaped, so that the event's data holds no raw
 * line feed.
 */
#include "client/speechd/speechd_protocol.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// An escaped byte is written as this byte followed by the original XORed with 0x20; a line feed
// 0x0A becomes kEscape then 0x2A.
constexpr char kEscape = 0x7D;

// Trims blanks and one leading plus, then requires the whole rest to be a number: " -30 " gives
// -30, "+250" gives 100, "12a" and "" give nullopt.
std::optional<int> Number(std::string_view v) {
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  long n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || end != v.data() + v.size()) return std::nullopt;
  // from_chars leaves n untouched on overflow, so the sign decides the saturated value.
  if (ec == std::errc::result_out_of_range) n = (!v.empty() && v.front() == '-') ? -100 : 100;
  return static_cast<int>(std::clamp(n, -100L, 100L));
}

// "NULL" is how the server writes a value it does not have.
std::string Value(std::string_view v) { return v == "NULL" ? std::string() : std::string(v); }

// Writes into the pending copy of a SET block. A value outside the accepted words or numbers
// leaves its field as it was. A "NULL" voice keeps the previous voice_type, while a "NULL"
// language or synthesis_voice clears the field.
void Apply(SpeechdSettings* s, std::string_view key, std::string_view value) {
  if (key == "rate" || key == "pitch" || key == "pitch_range" || key == "volume") {
    int* field = key == "rate" ? &s->rate : key == "pitch" ? &s->pitch : key == "volume" ? &s->volume : &s->pitch_range;
    if (auto n = Number(value)) *field = *n;
  } else if (key == "punctuation_mode") {
    if (value == "none" || value == "some" || value == "most" || value == "all") s->punctuation = value;
  } else if (key == "spelling_mode") {
    if (value == "on" || value == "off") s->spelling = value == "on";
  } else if (key == "cap_let_recogn") {
    if (value == "none" || value == "spell" || value == "icon") s->capitals = value;
  } else if (key == "voice") {
    if (value != "NULL") s->voice_type = value;
  } else if (key == "language") {
    s->language = Value(value);
  } else if (key == "synthesis_voice") {
    s->synthesis_voice = Value(value);
  }
  // Other keys (pitch_range's friends of later servers) are accepted and
  // ignored: refusing them would make the server drop the message.
}

// Only these four commands are followed by a text body ended by a lone dot.
std::optional<SpeechdRequestKind> BodyCommand(std::string_view line) {
  if (line == "SPEAK") return SpeechdRequestKind::kSpeak;
  if (line == "CHAR") return SpeechdRequestKind::kChar;
  if (line == "KEY") return SpeechdRequestKind::kKey;
  if (line == "SOUND_ICON") return SpeechdRequestKind::kSoundIcon;
  return std::nullopt;
}

}  // namespace

// 100 * 3^(v/100): -100 gives 33, 0 gives 100, 50 gives 173, 100 gives 300.
int SpeechdRatePercent(int v) {
  return static_cast<int>(std::lround(100 * std::pow(3.0, std::clamp(v, -100, 100) / 100.0)));
}
// 100 * 2^(v/100): -100 gives 50, 100 gives 200.
int SpeechdPitchPercent(int v) {
  return static_cast<int>(std::lround(100 * std::pow(2.0, std::clamp(v, -100, 100) / 100.0)));
}
// Linear: -100 gives 0, 0 gives 50, 100 gives 100.
int SpeechdVolumePercent(int v) { return (std::clamp(v, -100, 100) + 100) / 2; }

std::optional<SpeechdRequest> SpeechdReader::Line(std::string_view line, std::string* reply) {
  reply->clear();
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  switch (state_) {
    case State::kCommand: {
      if (auto body = BodyCommand(line)) {
        state_ = State::kBody;
        body_kind_ = *body;
        body_.clear();
        body_lines_ = 0;
        body_too_long_ = false;
        *reply = "202 OK RECEIVING MESSAGE\n";
        return std::nullopt;
      }
      if (line == "SET") {
        state_ = State::kSet;
        // Starting from the current settings keeps the values a block leaves out. A refused block
        // never touches settings_.
        pending_ = settings_;
        set_bad_ = false;
        *reply = "203 OK RECEIVING SETTINGS\n";
        return std::nullopt;
      }
      if (line == "AUDIO" || line == "LOGLEVEL") {
        state_ = line == "AUDIO" ? State::kAudio : State::kLogLevel;
        values_.clear();
        *reply = line == "AUDIO" ? "207 OK RECEIVING AUDIO SETTINGS\n" : "207 OK RECEIVING LOGLEVEL SETTINGS\n";
        return std::nullopt;
      }
      if (line == "INIT") return SpeechdRequest{SpeechdRequestKind::kInit, {}, {}};
      if (line == "STOP") return SpeechdRequest{SpeechdRequestKind::kStop, {}, {}};
      if (line == "PAUSE") return SpeechdRequest{SpeechdRequestKind::kPause, {}, {}};
      if (line == "LIST VOICES") return SpeechdRequest{SpeechdRequestKind::kListVoices, {}, {}};
      if (line == "QUIT") return SpeechdRequest{SpeechdRequestKind::kQuit, {}, {}};
      if (line == "DEBUG OFF") return SpeechdRequest{SpeechdRequestKind::kDebugOff, {}, {}};
      // The rest of the line is the path, with trailing blanks removed; it may be empty.
      if (line.starts_with("DEBUG ON ")) {
        std::string_view path = line.substr(9);
        while (!path.empty() && path.back() == ' ') path.remove_suffix(1);
        return SpeechdRequest{SpeechdRequestKind::kDebugOn, std::string(path), {}};
      }
      *reply = "300 ERR UNKNOWN COMMAND\n";
      return std::nullopt;
    }
    case State::kSet:
    case State::kAudio:
    case State::kLogLevel: {
      if (line == ".") {
        const State was = state_;
        state_ = State::kCommand;
        if (was == State::kSet) {
          // One malformed line refuses the whole block: no kSet request is returned and settings_
          // keeps its old values.
          if (set_bad_) {
            *reply = "302 ERROR BAD SYNTAX\n";
            return std::nullopt;
          }
          settings_ = pending_;
          *reply = "203 OK SETTINGS RECEIVED\n";
          return SpeechdRequest{SpeechdRequestKind::kSet, {}, {}};
        }
        // No reply here: the module answers AUDIO and LOGLEVEL after acting on the values.
        return SpeechdRequest{was == State::kAudio ? SpeechdRequestKind::kAudio : SpeechdRequestKind::kLogLevel, {},
                              std::move(values_)};
      }
      const size_t eq = line.find('=');
      // A line with no '=' or an empty key counts as bad syntax, but only a SET block checks the
      // flag.
      if (eq == std::string_view::npos || eq == 0) {
        set_bad_ = true;
        return std::nullopt;
      }
      const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
      if (state_ == State::kSet) Apply(&pending_, key, value);
      else if (values_.size() < 64) values_[std::string(key)] = std::string(value);
      return std::nullopt;
    }
    case State::kBody: {
      if (line == ".") {
        state_ = State::kCommand;
        // An oversized or empty body is refused only at its closing dot, since the server sends
        // the whole body anyway.
        if (body_too_long_ || body_.empty()) {
          *reply = "301 ERROR CANT SPEAK\n";
          return std::nullopt;
        }
        // CHAR, KEY and SOUND_ICON texts must fit on one line.
        if (body_kind_ != SpeechdRequestKind::kSpeak && body_lines_ > 1) {
          *reply = "305 DATA MORE THAN ONE LINE\n";
          return std::nullopt;
        }
        return SpeechdRequest{body_kind_, std::move(body_), {}};
      }
      // The server doubles a dot that begins a line, so that a text line
      // "." cannot end the body.
      if (line.starts_with('.')) line.remove_prefix(1);
      // The +1 counts the line feed that joins the lines. Once over the limit, the body is cleared
      // and every later line is dropped until the dot.
      if (body_too_long_ || body_.size() + line.size() + 1 > kSpeechdMaxBody) {
        body_too_long_ = true;
        body_.clear();
        return std::nullopt;
      }
      // A line feed goes only between lines, so the body never ends with one.
      if (body_lines_++ > 0) body_ += '\n';
      body_ += line;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// For code 200, lines {"a", "b"} and last "OK", the result is "200-a\n200-b\n200 OK\n".
std::string SpeechdMessage(int code, const std::vector<std::string>& lines, std::string_view last) {
  const std::string c = std::to_string(code);
  std::string out;
  auto put = [&](std::string_view text, char sep) {
    out += c;
    out += sep;
    for (char ch : text) out += (ch == '\n' || ch == '\r') ? ' ' : ch;
    out += '\n';
  };
  for (const std::string& l : lines) put(l, '-');
  put(last, ' ');
  return out;
}

std::string SpeechdIndexMark(std::string_view name) {
  return SpeechdMessage(700, {std::string(name)}, "INDEX MARK");
}

// Key lines come first, then "705-AUDIO" and a NUL byte, then the escaped data and "\n705
// AUDIO\n". The sample 10 gives the bytes 0x0A 0x00, written as kEscape, 0x2A, 0x00.
std::string SpeechdAudio(std::span<const int16_t> samples, int sample_rate) {
  std::string out = "705-bits=16\n705-num_channels=1\n705-sample_rate=" + std::to_string(sample_rate) +
                    "\n705-num_samples=" + std::to_string(samples.size()) + "\n705-big_endian=0\n705-AUDIO";
  out += '\0';
  // Room for every byte, plus a guess at the escapes.
  out.reserve(out.size() + samples.size() * 2 + samples.size() / 64 + 16);
  for (int16_t s : samples) {
    const uint16_t u = static_cast<uint16_t>(s);
    for (char b : {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)}) {
      if (b == '\n' || b == kEscape) {
        out += kEscape;
        out += static_cast<char>(b ^ 0x20);
      } else {
        out += b;
      }
    }
  }
  out += "\n705 AUDIO\n";
  return out;
}

// Key lines are read up to "705-AUDIO", and each value must be a whole integer. A missing key
// reads as 0 through operator[], so a missing big_endian passes while a missing bits fails.
bool SpeechdReadAudio(std::string_view event, std::vector<int16_t>* samples, int* sample_rate) {
  samples->clear();
  std::map<std::string, long> keys;
  while (event.starts_with("705-") && !event.starts_with("705-AUDIO")) {
    const size_t nl = event.find('\n');
    if (nl == std::string_view::npos) return false;
    const std::string_view kv = event.substr(4, nl - 4);
    const size_t eq = kv.find('=');
    if (eq == std::string_view::npos) return false;
    long n = 0;
    const std::string_view v = kv.substr(eq + 1);
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || end != v.data() + v.size()) return false;
    keys[std::string(kv.substr(0, eq))] = n;
    event.remove_prefix(nl + 1);
  }
  if (keys["bits"] != 16 || keys["num_channels"] != 1 || keys["big_endian"] != 0) return false;
  // The ten bytes include the NUL that follows "AUDIO".
  if (!event.starts_with(std::string_view("705-AUDIO\0", 10))) return false;
  event.remove_prefix(10);
  std::string bytes;
  size_t i = 0;
  // The first raw line feed ends the data; escaping keeps line feeds out of the samples.
  for (; i < event.size() && event[i] != '\n'; ++i) {
    if (event[i] == kEscape) {
      // An escape byte at the very end of the data has nothing to unescape.
      if (++i >= event.size()) return false;
      bytes += static_cast<char>(event[i] ^ 0x20);
    } else {
      bytes += event[i];
    }
  }
  if (event.substr(i) != "\n705 AUDIO\n") return false;
  const long count = keys["num_samples"];
  // The byte count must be exactly twice num_samples, so a padded or short event is rejected.
  if (count < 0 || bytes.size() != static_cast<size_t>(count) * 2) return false;
  for (size_t k = 0; k + 1 < bytes.size(); k += 2)
    samples->push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[k]) | (static_cast<uint8_t>(bytes[k + 1]) << 8)));
  *sample_rate = static_cast<int>(keys["sample_rate"]);
  return true;
}

/*
 * Parses a group file held in memory: a text header and an index of diphones, followed by a data
 * area that the index offsets point into. For each entry, ParseGroup splits the name into two
 * phones. ParseTrack then reads a binary track of LPC frames and ParseSignal a big-endian .snd
 * header and its residual bytes into the GroupDiphone. A Cursor walks the LF-ended text lines.
 * Each count, offset and field is checked before use, and the first failure stops the parse with a
 * reason naming the entry. ReadGroupFile only loads the file and hands its bytes to ParseGroup.
 */
#include "group.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace kal {
namespace {

// A read position inside the file's bytes; every access is checked.
struct Cursor {
  std::string_view all;
  size_t pos = 0;

  // A last line without LF is not returned, so a header or index cut off mid-line fails like a
  // missing one.
  bool Line(std::string_view* line) {
    if (pos >= all.size()) return false;
    size_t end = all.find('\n', pos);
    if (end == std::string_view::npos) return false;  // lines end in LF
    *line = all.substr(pos, end - pos);
    pos = end + 1;
    return true;
  }
};

// Accepts plain decimal digits only, with no sign or blanks. At most 18 digits always fit in a
// long long, so the max bound is applied after the loop. The empty string that Value returns for a
// missing key is rejected.
bool ToInt(std::string_view s, long long max, long long* v) {
  if (s.empty() || s.size() > 18) return false;
  long long r = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    r = r * 10 + (c - '0');
  }
  if (r > max) return false;
  *v = r;
  return true;
}

// Splits on spaces, tabs and CR, so CRLF line ends and runs of blanks give the same words.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> w;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t b = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > b) w.push_back(line.substr(b, i - b));
  }
  return w;
}

// Callers first check that four bytes are available at at. Le32f below copies the little-endian
// bit pattern into a float without numeric conversion.
uint32_t Be32(std::string_view b, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

float Le32f(std::string_view b, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
               uint32_t(p[3]) << 24;
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// Reads "Key value" header lines up to EST_Header_End; fills the values of
// the keys asked for.
bool Header(Cursor* c, std::string_view magic, std::vector<std::pair<std::string, std::string>>* kv,
            std::string* why) {
  std::string_view line;
  if (!c->Line(&line) || line != magic) {
    *why = "missing \"" + std::string(magic) + "\" header";
    return false;
  }
  // The magic line must come first. At most 64 more lines are read, lines with fewer than two
  // words are ignored, and only the first two words of a line are kept.
  for (int n = 0; n < 64; ++n) {
    if (!c->Line(&line)) {
      *why = "header not ended by EST_Header_End";
      return false;
    }
    if (line == "EST_Header_End") return true;
    auto w = Words(line);
    if (w.size() >= 2) kv->emplace_back(std::string(w[0]), std::string(w[1]));
  }
  *why = "header too long";
  return false;
}

// The first matching key wins; a key that is absent yields an empty string.
std::string Value(const std::vector<std::pair<std::string, std::string>>& kv, const char* key) {
  for (auto& [k, v] : kv)
    if (k == key) return v;
  return {};
}

bool ParseTrack(std::string_view all, size_t at, GroupDiphone* d, std::string* why) {
  if (at >= all.size()) {
    *why = "track offset beyond the end of the file";
    return false;
  }
  Cursor c{all, at};
  std::vector<std::pair<std::string, std::string>> kv;
  if (!Header(&c, "EST_File Track", &kv, why)) return false;
  long long frames = 0, channels = 0;
  if (Value(kv, "DataType") != "binary" || Value(kv, "ByteOrder") != "01" ||
      Value(kv, "BreaksPresent") != "true") {
    *why = "track is not binary little-endian with breaks";
    return false;
  }
  // At least two frames, because BuildDico pads using the last two marks; at most 256, so every
  // mark fits in a .seg record. 17 channels are the power plus 16 coefficients.
  if (!ToInt(Value(kv, "NumFrames"), 256, &frames) || frames < 2 ||
      !ToInt(Value(kv, "NumChannels"), 64, &channels) || channels != kLpcOrder + 1) {
    *why = "track needs 2..256 frames of 17 channels";
    return false;
  }
  // Each frame is channels + 2 little-endian 32-bit words, so 17 channels give 76 bytes. Time is
  // at offset 0, power at 8 and coefficients from 12; the word at offset 4 is not read.
  const size_t stride = size_t(channels + 2) * 4;
  // Divides instead of multiplying, so a large frame count cannot overflow.
  if (c.pos > all.size() || (all.size() - c.pos) / stride < size_t(frames)) {
    *why = "track frames run past the end of the file";
    return false;
  }
  d->frames.resize(size_t(frames));
  for (size_t i = 0; i < size_t(frames); ++i) {
    size_t p = c.pos + i * stride;
    LpcFrame& f = d->frames[i];
    f.time = Le32f(all, p);
    f.power = Le32f(all, p + 8);
    for (int k = 0; k < kLpcOrder; ++k) f.coef[k] = Le32f(all, p + 12 + 4 * size_t(k));
    bool ok = std::isfinite(f.time) && f.time >= 0 && f.time < 60 && std::isfinite(f.power);
    for (float a : f.coef) ok = ok && std::isfinite(a) && std::fabs(a) < 1e6f;
    // Times must be finite, in [0, 60) seconds and strictly increasing; coefficients must be
    // finite and below 1e6 in magnitude.
    if (!ok || (i > 0 && f.time <= d->frames[i - 1].time)) {
      *why = "frame " + std::to_string(i) + " has a bad time or coefficient";
      return false;
    }
  }
  return true;
}

bool ParseSignal(std::string_view all, size_t at, GroupDiphone* d, std::string* why) {
  // Tested in this order (offset within the file, then at least 24 bytes) so the Be32 reads below
  // never run past the end.
  if (at > all.size() || all.size() - at < 24 || Be32(all, at) != 0x2e736e64) {
    *why = "no .snd header at the signal offset";
    return false;
  }
  uint32_t data = Be32(all, at + 4), size = Be32(all, at + 8), enc = Be32(all, at + 12),
           rate = Be32(all, at + 16), chans = Be32(all, at + 20);
  // The header words are data offset, data size, encoding, rate and channels. Only encoding 1, one
  // channel and 4000..48000 Hz are accepted, and the data must start no earlier than the end of
  // the 24-byte header.
  if (enc != 1 || chans != 1 || rate < 4000 || rate > 48000 || data < 24) {
    *why = "signal is not mono 8-bit mu-law";
    return false;
  }
  // Compared by subtraction so at + data + size cannot overflow; the first test keeps the second
  // subtraction from wrapping. A zero-size signal is rejected.
  if (data > all.size() - at || size == 0 || size > all.size() - at - data) {
    *why = "signal data runs past the end of the file";
    return false;
  }
  d->sample_rate = int(rate);
  // The bytes are copied as they are, one per sample.
  d->residual.assign(all.begin() + long(at + data), all.begin() + long(at + data + size));
  return true;
}

}  // namespace

bool ParseGroup(std::string_view bytes, GroupFile* out, std::string* error) {
  Cursor c{bytes, 0};
  std::vector<std::pair<std::string, std::string>> kv;
  std::string why;
  if (!Header(&c, "EST_File index", &kv, &why)) {
    *error = "group file: " + why;
    return false;
  }
  long long count = 0;
  // Accepts between 1 and 100000 entries.
  if (!ToInt(Value(kv, "NumEntries"), 100000, &count) || count < 1) {
    *error = "group file: missing or bad NumEntries";
    return false;
  }
  struct Entry {
    std::string_view name;
    long long track, signal, mid;
  };
  std::vector<Entry> index;
  for (long long i = 0; i < count; ++i) {
    std::string_view line;
    if (!c.Line(&line)) {
      *error = "group file: index ends after " + std::to_string(i) + " of " +
               std::to_string(count) + " entries";
      return false;
    }
    auto w = Words(line);
    Entry e{};
    // Each index line holds a name, a track offset, a signal offset and a boundary frame; offsets
    // must fit in 32 bits and the boundary must be at most 255.
    if (w.size() != 4 || !ToInt(w[1], std::numeric_limits<uint32_t>::max(), &e.track) ||
        !ToInt(w[2], std::numeric_limits<uint32_t>::max(), &e.signal) ||
        !ToInt(w[3], 255, &e.mid)) {
      *error = "group file: bad index line " + std::to_string(i + 1) + ": \"" +
               std::string(line.substr(0, 60)) + "\"";
      return false;
    }
    e.name = w[0];
    index.push_back(e);
  }
  // Index offsets count from the first byte after the index, not from the start of the file.
  const size_t base = c.pos;
  out->diphones.clear();
  out->diphones.reserve(index.size());
  for (const Entry& e : index) {
    GroupDiphone d;
    d.name = std::string(e.name);
    size_t dash = d.name.find('-');
    // Requires exactly one dash with a phone on each side: "s-aa" gives s and aa, while "-aa",
    // "s-" and "a-b-c" are rejected. A cluster name such as "hh_-_y" has one dash.
    if (dash == 0 || dash == std::string::npos || dash + 1 == d.name.size() ||
        d.name.find('-', dash + 1) != std::string::npos) {
      *error = "group file: diphone name \"" + d.name + "\" is not LEFT-RIGHT";
      return false;
    }
    d.left = d.name.substr(0, dash);
    d.right = d.name.substr(dash + 1);
    d.mid_frame = int(e.mid);
    if (!ParseTrack(bytes, base + size_t(e.track), &d, &why) ||
        !ParseSignal(bytes, base + size_t(e.signal), &d, &why)) {
      *error = "group file: diphone " + d.name + ": " + why;
      return false;
    }
    // Tested after the track is read, so the boundary is known to index a real frame, which
    // BuildDico and the .seg record rely on.
    if (d.mid_frame >= int(d.frames.size())) {
      *error = "group file: diphone " + d.name + ": boundary frame beyond its track";
      return false;
    }
    out->diphones.push_back(std::move(d));
  }
  return true;
}

bool ReadGroupFile(const std::string& path, GroupFile* out, std::string* error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    *error = "cannot open group file " + path;
    return false;
  }
  std::ostringstream s;
  s << f.rdbuf();
  std::string bytes = s.str();
  // bytes lives until ParseGroup returns; the names and residuals it stores are copies, so no view
  // into bytes outlives it.
  return ParseGroup(bytes, out, error);
}

}  // namespace kal

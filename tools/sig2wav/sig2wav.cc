/*
 * Decodes a byte stream of items into 16-bit samples and wraps samples in a WAV file.
 * SigFromByteStream walks the items in order, carrying the byte order set by SYC_C_BOUT and the
 * signal description Desc filled from the latest SYC_C_SIG. Each SYC_SIG payload goes to Block,
 * which decodes it by that description's coding and appends to the result. SigWavBytes puts a
 * 44-byte RIFF header before any sample vector.
 */
#include "sig2wav.h"

#include <cstdio>

#include "kernel/item.h"
#include "modules/tds/tds_codec.h"

namespace {

// Bytes 01 02 read as 0x0201 little-endian and 0x0102 big-endian.
uint32_t Get(const uint8_t* p, int bytes, bool little) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    const int shift = little ? 8 * i : 8 * (bytes - 1 - i);
    v |= static_cast<uint32_t>(p[i]) << shift;
  }
  return v;
}

std::string Where(const char* what, size_t at) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s at byte %zu", what, at);
  return buf;
}

std::string CodeText(uint16_t code) {
  const char* name = SycCodeName(code);
  return name ? std::string(name) : "code " + std::to_string(code);
}

struct Desc {
  bool seen = false;
  int rate = 0, coding = 0, bytes = 0, little = 1;
};

// Linear samples use the description's own byte order, not the stream's; A-law and mu-law give one
// sample per byte.
bool Block(const Desc& d, const uint8_t* p, int n, size_t at, SigSamples* out, std::string* error) {
  if (!d.seen) {
    *error = Where("SYC_SIG before any SYC_C_SIG", at);
    return false;
  }
  switch (d.coding) {
    case SYC_CODING_LINEAR:
      if (d.bytes != 2 || n % 2 != 0) {
        *error = Where("linear block that is not whole 16-bit samples", at);
        return false;
      }
      for (int i = 0; i < n; i += 2)
        out->samples.push_back(static_cast<int16_t>(Get(p + i, 2, d.little != 0)));
      return true;
    case SYC_CODING_ALAW:
      for (int i = 0; i < n; ++i) out->samples.push_back(TdsAlaw(p[i]));
      return true;
    case SYC_CODING_MULAW:
      for (int i = 0; i < n; ++i) out->samples.push_back(TdsMulaw(p[i]));
      return true;
    default:
      *error = Where(("SYC_SIG in coding " + std::to_string(d.coding) +
                      " (only linear 16 bits, A-law and mu-law are read)").c_str(),
                     at);
      return false;
  }
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutTag(std::vector<uint8_t>& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

bool SigFromByteStream(const uint8_t* data, size_t size, SigSamples* out, std::string* error) {
  *out = SigSamples{};
  Desc d;
  bool little = true;  // a byte stream starts little-endian
  size_t at = 0;
  while (at < size) {
    if (size - at < 4) {
      *error = Where("truncated item header", at);
      return false;
    }
    const auto code = static_cast<uint16_t>(Get(data + at, 2, little));
    const auto length = static_cast<int16_t>(Get(data + at + 2, 2, little));
    const size_t body = at + 4;
    if (length < 0) {
      *error = Where(("negative length " + std::to_string(length) + " of " + CodeText(code)).c_str(), at);
      return false;
    }
    // A zero length means a 4-byte immediate value follows the header, so every item spans at
    // least 4 more bytes; items of other codes are skipped by that span.
    const size_t need = length == 0 ? 4 : static_cast<size_t>(length);
    if (size - body < need) {
      *error = Where(("truncated " + CodeText(code) + ": " + std::to_string(need) + " bytes announced, " +
                      std::to_string(size - body) + " left")
                         .c_str(),
                     at);
      return false;
    }
    const uint8_t* p = data + body;
    // A value of 0 turns what follows big-endian, any other value little-endian.
    if (code == SYC_C_BOUT && length == 0) {
      little = Get(p, 4, little) != 0;
    } else if (code == SYC_C_SIG) {
      if (length != static_cast<int>(sizeof(SycSigDesc))) {
        *error = Where(("SYC_C_SIG of " + std::to_string(length) + " bytes instead of 28").c_str(), at);
        return false;
      }
      // The 28-byte description holds the rate at offset 0, bytes per sample at 4, sample byte
      // order at 16 and coding at 20.
      const int rate = static_cast<int32_t>(Get(p, 4, little));
      if (rate <= 0) {
        *error = Where(("SYC_C_SIG with rate " + std::to_string(rate)).c_str(), at);
        return false;
      }
      // Only changes are counted: descriptions at 8000, 8000, then 16000 Hz give rates 1.
      if (d.seen && rate != d.rate) ++out->rates;
      d.seen = true;
      d.rate = rate;
      d.bytes = static_cast<int32_t>(Get(p + 4, 4, little));
      d.little = static_cast<int32_t>(Get(p + 16, 4, little));
      d.coding = static_cast<int32_t>(Get(p + 20, 4, little));
      out->rate = rate;
    } else if (code == SYC_SIG && length > 0) {
      if (!Block(d, p, length, at, out, error)) return false;
      ++out->blocks;
    }
    at = body + need;
  }
  return true;
}

// The header holds RIFF size 36 + data bytes, then a 16-byte fmt of PCM mono at rate with byte
// rate rate * 2 and block align 2, then the data size.
std::vector<uint8_t> SigWavBytes(const std::vector<int16_t>& samples, int rate) {
  const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> b;
  b.reserve(44 + data_bytes);
  PutTag(b, "RIFF");
  Put32(b, 36 + data_bytes);
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);  // PCM
  Put16(b, 1);  // mono
  Put32(b, static_cast<uint32_t>(rate));
  Put32(b, static_cast<uint32_t>(rate) * 2);
  Put16(b, 2);
  Put16(b, 16);
  PutTag(b, "data");
  Put32(b, data_bytes);
  for (int16_t s : samples) Put16(b, static_cast<uint16_t>(s));
  return b;
}

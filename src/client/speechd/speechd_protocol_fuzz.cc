// Any bytes as the server's lines: no crash; every reply is whole lines of
// a three-digit code; a request's body never holds the line that ended it;
// the text shaping of each body gives a document that begins with <speak
// or an XML declaration.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/speechd/speechd_protocol.h"
#include "client/speechd/speechd_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  SpeechdReader reader;
  std::string reply;
  while (!in.empty()) {
    size_t nl = in.find('\n');
    std::string_view line = in.substr(0, nl);
    in.remove_prefix(nl == std::string_view::npos ? in.size() : nl + 1);
    auto req = reader.Line(line, &reply);
    if (!reply.empty()) {
      if (reply.size() < 5 || reply.back() != '\n' || reply[3] != ' ' ||
          reply.find('\n') != reply.size() - 1)
        __builtin_trap();
    }
    if (!req) continue;
    const SpeechdSettings& s = reader.settings();
    if (s.rate < -100 || s.rate > 100 || s.volume < -100 || s.volume > 100 || s.pitch < -100 || s.pitch > 100)
      __builtin_trap();
    SpeechdStyle style{s.punctuation, s.spelling, s.capitals};
    std::string doc;
    switch (req->kind) {
      case SpeechdRequestKind::kSpeak:
        if (req->text.empty()) __builtin_trap();
        doc = SpeechdShapeSsml(req->text, style);
        SpeechdPlainText(doc);
        break;
      case SpeechdRequestKind::kChar: doc = SpeechdCharSsml(req->text, style); break;
      case SpeechdRequestKind::kKey: doc = SpeechdKeySsml(req->text, style); break;
      default: break;
    }
    const std::string_view lead = std::string_view(doc).substr(std::min(doc.size(), doc.find_first_not_of(" \t\r\n")));
    if (!doc.empty() && !lead.starts_with("<speak") && !lead.starts_with("<?xml")) __builtin_trap();
    if (req->kind != SpeechdRequestKind::kSpeak && !doc.empty() && doc.find('\n') != std::string::npos &&
        req->text.find('\n') == std::string::npos)
      __builtin_trap();
  }
  // The event writer: whatever the samples, the event reads back the same.
  std::vector<int16_t> samples(size / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  std::vector<int16_t> back;
  int rate = 0;
  if (!SpeechdReadAudio(SpeechdAudio(samples, 22050), &back, &rate) || back != samples || rate != 22050)
    __builtin_trap();
  return 0;
}

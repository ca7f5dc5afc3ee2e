// Any bytes through the SSML reader: no crash; a refused document says why
// with its line and column and gives no text; a read one gives marks that
// point at their \notif commands, and its own text never carries a command
// the reader did not write.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/text/ssml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view doc(reinterpret_cast<const char*>(data), size);
  SsmlOptions options;
  options.voices = {{"kal", "male", 40}, {"kal8", "female", 20}};
  std::string text;
  SsmlResult r;
  if (!SycSsmlToCommands(doc, &text, &r, options)) {
    if (r.error.rfind("line ", 0) != 0 || !text.empty() || !r.marks.empty()) __builtin_trap();
    return 0;
  }
  if (!r.error.empty() || text.size() > size * 8 + 64 * 1024) __builtin_trap();
  for (const SsmlMark& m : r.marks) {
    const std::string cmd = "\\notif{" + std::to_string(m.number) + "}";
    if (text.compare(m.offset, cmd.size(), cmd) != 0) __builtin_trap();
  }
  // Every backslash is one of the reader's commands, whole, or the
  // document's own backslash followed by a blank.
  static const char* const kCommands[] = {"\\pause{", "\\absduration{", "\\abspitch{", "\\gain{", "\\vox{",
                                          "\\phone{", "\\notif{", "\\emph<{}", "\\emph>{}"};
  for (size_t i = text.find('\\'); i != std::string::npos; i = text.find('\\', i + 1)) {
    if (i + 1 < text.size() && text[i + 1] == ' ') continue;
    bool known = false;
    for (const char* c : kCommands) known = known || text.compare(i, std::string_view(c).size(), c) == 0;
    const size_t close = text.find('}', i);
    if (!known || close == std::string::npos || text.find_first_of("\\\n ", i + 1) < close) __builtin_trap();
  }
  for (const std::string& m : r.messages)
    if (m.rfind("line ", 0) != 0 && m.find("more messages") == std::string::npos) __builtin_trap();
  return 0;
}

// Any text of any kind given to an engine in this process: talivo_speak
// either queues it or refuses it with TALIVO_E_TEXT and a message, never
// crashes; what is queued is spoken to its end or stopped, and every text
// gets its end. The first byte chooses the kind and whether the text is
// spoken whole (bit 2) or stopped at once; the rest is the text.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "talivo/talivo.h"

namespace {

std::atomic<int> g_ends{0};

void Count(const talivo_event* e, void*) {
  if (e->kind == TALIVO_EVENT_TEXT_END) ++g_ends;
}

talivo_engine* Engine() {
  static talivo_engine* e = [] {
    talivo_options o;
    talivo_options_init(&o);
    o.callback = Count;
    talivo_engine* made = nullptr;
    if (talivo_open(&o, &made) != TALIVO_OK) {
      std::fprintf(stderr, "talivo_fuzz: %s\n", talivo_error_message());
      std::abort();
    }
    return made;
  }();
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  talivo_engine* e = Engine();
  const auto kind = static_cast<talivo_text_kind>(data[0] % 3);
  const bool whole = (data[0] & 4) != 0;
  const int before = g_ends.load();
  const talivo_status s = talivo_speak(e, reinterpret_cast<const char*>(data + 1), size - 1, kind, nullptr);
  if (s != TALIVO_OK && s != TALIVO_E_TEXT) std::abort();
  if (s == TALIVO_E_TEXT && talivo_error_message()[0] == '\0') std::abort();
  if (s == TALIVO_OK && !whole && talivo_stop(e) != TALIVO_OK) std::abort();
  if (talivo_wait(e, 20000) != TALIVO_OK) std::abort();
  if (s == TALIVO_OK && g_ends.load() != before + 1) std::abort();
  return 0;
}

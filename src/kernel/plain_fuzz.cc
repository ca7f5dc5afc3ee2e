// Feeds arbitrary bytes to the plain reader as an item text file and prints
// every item it gives back.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "kernel/item_text.h"
#include "kernel/plain.h"
#include "kernel/voice_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Voice names are registered once per process so SYC_VOX lines can be accepted.
  static bool once = [] {
    SycVoiceNamesSet({"kal", "ked"});
    return true;
  }();
  (void)once;
  if (size == 0) return 0;
  // fmemopen takes a non-const buffer, so the input is copied.
  std::vector<uint8_t> copy(data, data + size);
  FILE* f = fmemopen(copy.data(), copy.size(), "r");
  if (!f) return 0;
  void* r = SycPlainOpenStream(f);
  std::vector<uint8_t> payload;
  // The item cap bounds one run.
  for (int i = 0; i < 100000; ++i) {
    SycItem it = kSycPlainMethods.read_item(r);
    if (it.code == SYC_FIN) break;
    if (it.length != 0) {
      // The payload is copied into a buffer of the item's size and item.data points at it, so both
      // SycItemText forms print the bytes.
      payload.assign(static_cast<size_t>(SycPayloadSize(it)), 0);
      kSycPlainMethods.read_payload(r, SycPayloadSize(it), payload.data());
      it.data = payload.data();
    }
    SycItemText(it, true, true);
    SycItemText(it, false, false);
  }
  kSycPlainMethods.close_input(r);
  std::fclose(f);
  return 0;
}

// What a server sends the client, from arbitrary bytes: messages and
// copy-data records (audio, events, phonemes) with any numbers, parameters
// and sizes, taken by the client's pump as they come.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "client/talivo_client.h"
#include "mirsrv/protocol.h"
#include "modules/waveout/audio_out.h"
#include "platform/channel.h"

namespace {

// The numbers the client acts on, and one it does not know.
constexpr uint32_t kNumbers[] = {MIRSRV_MSG_REPLY, MIRSRV_MSG_PING, WAVEOUT_MSG_QUERY, WAVEOUT_MSG_CLOSING,
                                 WAVEOUT_MSG_AUDIO_END, WAVEOUT_MSG_EVENT, 1159, 1130, MIRSRV_MSG_NOTIF, 7};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TalivoClient c;
  PlatChannel thread_end, window_end;
  if (PlatChannelPair(&c.thread_ch, &thread_end) != 0 || PlatChannelPair(&c.window_ch, &window_end) != 0)
    return 0;
  c.keep_audio = size > 0 && (data[0] & 1);  // both ways of keeping the audio
  size_t i = 0;
  while (i + 6 <= size) {
    // One record: a kind byte, a number byte, two parameter bytes, a length
    // byte pair, then that many bytes of copy data.
    const uint8_t kind = data[i];
    const uint8_t number = data[i + 1];
    const int64_t w = static_cast<int8_t>(data[i + 2]);
    const int64_t l = static_cast<int16_t>(data[i + 3] | data[i + 4] << 8);
    size_t len = data[i + 5];
    i += 6;
    len = len < size - i ? len : size - i;
    PlatChannel* to = kind & 2 ? &window_end : &thread_end;
    if (kind & 1)
      PlatChannelPostCopyData(to, number % 6, data + i, len);
    else
      PlatChannelPost(to, kNumbers[number % (sizeof kNumbers / sizeof *kNumbers)], w, l);
    i += len;
    if (!TalivoPump(&c, 0)) break;
  }
  TalivoPump(&c, 0);
  // Every event kept lies in the audio of its text or after it.
  for (const TalivoEvent& e : c.events)
    if (e.text_start > c.audio_bytes) __builtin_trap();
  PlatChannelClose(&thread_end);
  PlatChannelClose(&window_end);
  PlatChannelClose(&c.thread_ch);
  PlatChannelClose(&c.window_ch);
  return 0;
}

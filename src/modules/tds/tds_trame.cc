// The frame decoder behind the synthesizer's trame hook, and the per
// dictionary decompression data: located with the dictionary, loaded and
// initialised once when a voice using it is loaded, released with it.
#include "modules/tds/tds_trame.h"

#include <new>

#include "kernel/trace.h"
#include "kernel/voice_names.h"
#include "modules/decomp/decoder.h"
#include "modules/tds/tds_module.h"

namespace {

// The default hook: a null state gives -1 without calling the decoder, otherwise every argument
// goes on unchanged to DecompFetchDiphone.
int Fetch(void* state, const uint8_t* frames, size_t bytes, int32_t frame_start, int32_t frame_value,
          int32_t last_mark, std::vector<int16_t>* out) {
  if (!state) return -1;
  return DecompFetchDiphone(static_cast<DecompState*>(state), frames, bytes, frame_start, frame_value, last_mark,
                            out);
}

// The hook in use. TdsSetTrameDecoder may replace it with null, and then trame-coded signals are
// refused.
TdsTrameDecode g_trame = Fetch;

}  // namespace

TdsTrameDecode TdsTrameDecoder() { return g_trame; }
void TdsSetTrameDecoder(TdsTrameDecode decode) { g_trame = decode; }

uint64_t TdsTrameBytes(const void* state, int32_t frame_value, int32_t last_mark) {
  const auto* st = static_cast<const DecompState*>(state);
  // A length below 2 would make half zero and the division below fail, so it gives 0, as a missing
  // state does.
  if (!st || st->length < 2 || frame_value < 0 || last_mark < 0) return 0;
  const int64_t half = st->length / 2;
  // With length 16 (half 8), frame_value 5 and last_mark 10: (5 + 10 + 1) / 8 + 1 = 3 frames.
  const int64_t frames = (int64_t{frame_value} + last_mark + 1) / half + 1;
  return static_cast<uint64_t>(frames) * DECOMP_FRAME_BYTES;
}

namespace tds {

bool LocateTrame(Dico& d, const char* name, const char* dir) {
  // The Trame is created before locating, so d.trame is set even when locating fails; the name is
  // kept only on success.
  d.trame = std::make_unique<Trame>();
  Trame& t = *d.trame;
  if (!DecompLocate(name, dir, "tds", &t.entries)) return false;
  t.name = name;
  return DecompKeepDesc(&t.entries, &t.state);
}

bool LoadTrame(Dico& d, int v) {
  Trame* t = d.trame.get();
  if (!t) return false;
  // The loaded flag keeps a later call from loading again after an initialisation failed;
  // DecompInit is then retried alone.
  if (t->state.ready) return true;  // loaded and initialised once
  const char* name = t->name.c_str();
  if (!t->loaded) {
    if (!DecompLoad(&t->entries, &t->state)) {
      SYC_REPORT(SYC_TRACE_ATTENTION, nullptr,
                 "Chargement des donnees de decompression  pour la voix %d impossible (%s).\n", v + 1, name);
      return false;
    }
    t->loaded = true;
  }
  std::string why;
  if (!DecompInit(&t->state, &why)) {
    SYC_REPORT(SYC_TRACE_ATTENTION, nullptr,
               "Initialisation des donnees de decompression  pour la voix %d impossible (%s).\n", v + 1, name);
    if (!why.empty()) SycTrace(SYC_TRACE_PLAIN, "\t%s\n", why.c_str());
    return false;
  }
  return true;
}

// The entries are released before the Trame that holds them is destroyed.
void ReleaseTrame(Dico& d) {
  if (d.trame) DecompRelease(&d.trame->entries);
  d.trame.reset();
}

}  // namespace tds

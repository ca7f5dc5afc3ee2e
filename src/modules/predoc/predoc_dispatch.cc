// The item dispatcher: items read from the input and items made by in-text
// commands, handled by code.
#include <cstring>

#include "kernel/stream.h"
#include "kernel/syk.h"
#include "kernel/trace.h"
#include "kernel/voice_names.h"
#include "modules/predoc/predoc_state.h"

namespace predoc {
namespace {

constexpr const char* kSource = "FRONT\\PREDOC\\SYC_PPD";

void Put(State& st, SycItem item) { SycPut(st.task, &item); }
void PutImmediate(State& st, uint16_t code, uint32_t value) { Put(st, SycImmediate(code, value)); }

void Release(State& st, SycItem& item) {
  if (item.length < 0 && item.data) SycDrop(st.task, &item);
}

// A voice name in a payload, cut at its first blank, tab or LF; -1 when
// unknown.
int VoiceOfName(const SycItem& item) {
  char name[64];
  int k = 0;
  const int n = SycPayloadSize(item);
  const auto* p = static_cast<const char*>(item.data);
  while (p && k < n && k < 62 && p[k] != ' ' && p[k] != '\t' && p[k] != '\n' && p[k] != '\0') {
    name[k] = p[k];
    ++k;
  }
  name[k] = '\0';
  return SycVoiceIndex(name);
}

void SetVoice(State& st, int voice) {
  PutImmediate(st, SYC_VOX, static_cast<uint32_t>(voice));
  if (voice >= 0 && voice < MAX_SYC_VOX) st.voice = voice;
  PutImmediate(st, SYC_DIACR, static_cast<uint32_t>(ModuleSettings().diacritics));
  PutImmediate(st, SYC_ALPHA, kOutputAlphabet);
}

}  // namespace

void Dispatch(State& st, SycItem item, Origin origin) {
  const bool from_command = origin != kFromInput;
  SycTask* t = st.task;
  const auto* text = static_cast<const char*>(item.data);
  const int size = item.data ? SycPayloadSize(item) : 0;
  switch (item.code) {
    case SYC_NULL:
      Release(st, item);
      return;
    case SYC_DIACR:
      Release(st, item);
      return;
    case SYC_ALPHA:
      st.convert = item.value != SYC_ALPHA_ISO && item.value != SYC_ALPHA_CP1251;
      Release(st, item);
      return;
    case SYC_VOX_NAME: {
      const int v = item.length != 0 ? VoiceOfName(item) : -1;
      Release(st, item);
      if (v < 0) {
        SycTraceWhere(t, kSource, __LINE__);
        SycTrace(SYC_TRACE_ATTENTION, " erreur de voix sur SYC_VOX_NAME. item ignore.\n");
        return;
      }
      SetVoice(st, v);
      return;
    }
    case SYC_VOX:
      if (item.length != 0) break;  // a payload is no voice number: passed on
      SetVoice(st, static_cast<int>(item.value));
      return;
    case SYC_PHO:
      if (origin != kEntryText) break;
      ProsodyEntry(st, text, size);
      st.proso_block = false;
      return;
    case SYC_EXCEPT:
      if (origin != kEntryText) break;
      PhoneEntry(st, text, size);
      return;
    case SYC_SIG_FILE: {
      SycPhoRecord rec{};
      rec.n = 1;
      rec.phoneme[0] = st.silence[0];
      rec.phoneme[1] = st.silence[1];
      rec.p0 = 100;
      rec.point[0].duration = 50;
      SycPutData(t, SYC_PHO, &rec, SycPhoLength(1));
      PutImmediate(st, SYC_SIL, 50);
      Put(st, item);
      return;
    }
    case SYC_SGM: {
      if (item.length == 0 && SycNumber(item) == 0) {
        const int kind = SycSubkind(item);
        int16_t* counter = nullptr;
        bool advance = false;
        if (kind == SYC_SGM_SPD) counter = &st.spellings, advance = true;
        if (kind == SYC_SGM_SPF) counter = &st.spellings;
        if (kind == SYC_SGM_EMD) counter = &st.emphases, advance = true;
        if (kind == SYC_SGM_EMF) counter = &st.emphases;
        if (kind == 50) counter = &st.reprs, advance = true;
        if (counter) {
          if (advance) ++*counter;
          item.value = SycMakeValue(*counter, kind);
        }
      }
      const bool flush = item.length == 0 && SycSubkind(item) >= SYC_SGM_PRG;
      Put(st, item);
      if (flush) SykFlushed(t);
      return;
    }
    case SYC_FLUSH:
    case SYC_NIP:
      // A flush made by a command comes while the text is being released
      // already: the text before it is out, the text after it follows.
      if (!from_command) FinalRelease(st);
      Put(st, item);
      SykFlushed(t);
      return;
    case SYC_FIN:
      if (from_command) {
        // The end of the stream is not the text's to decide.
        SycTraceWhere(t, kSource, __LINE__);
        SycTrace(SYC_TRACE_ATTENTION, "PREDOC: item SYC_FIN dans le texte ignore.\n");
        return;
      }
      FinalRelease(st);
      SykEnd(t, static_cast<int>(item.value));
      return;
    case F_SYC_C_DECODE_SPE:
      SycTraceWhere(t, kSource, __LINE__);
      SycTrace(SYC_TRACE_INTERVENTION, "item F_SYC_C_DECODE_SPE ignore.\n");
      Release(st, item);
      return;
    case F_SYC_C_NONACC:
      st.strip_accents = item.value != 0;
      Release(st, item);
      PutImmediate(st, SYC_PROMPT, st.strip_accents ? 0 : 1);
      return;
    default:
      break;
  }
  // Everything else is written; from SYC_SIG_FILE on, with a flush request.
  const bool flush = item.code > SYC_SIG_FILE && item.code != SYC_SWITCH_TXT && item.code != SYC_NOP;
  Put(st, item);
  if (flush) SykFlushed(t);
}

}  // namespace predoc

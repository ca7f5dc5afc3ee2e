/*
 * Runs the English tokenizer as an engine module: Init reads the /d and /a options and builds the
 * per-voice state, Go repeats Step over the incoming items, Interrupt empties the stock, and Close
 * frees it. Step sends boundaries (voice changes, flushes, the end and segments of phrase level or
 * above) to Boundary, which processes the stock before writing the item. While the current voice
 * is inactive, every other item passes straight through. With an active voice, words are read and
 * stocked, with accents stripped when /d is given; text switches become escape words, exception
 * items are checked, and other items are stocked in place until a limit forces processing.
 */
#include "modules/etkz/etkz.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "appl/voice.h"
#include "kernel/options.h"
#include "kernel/stream.h"
#include "kernel/syk.h"
#include "kernel/trace.h"
#include "ling/cp437.h"
#include "modules/etkz/etkz_state.h"

namespace etkz {

void TakeVoice(State& st, int voice) {
  st.voice = voice;
  // An out-of-range voice gets default-built settings, which are inactive, so Step passes items on
  // unchanged until a valid voice is taken; st.voice keeps the raw number.
  st.current = voice >= 0 && voice < MAX_SYC_VOX ? st.voices[voice] : VoiceSettings{};
}

namespace {

// Base letters of the accented letters, by alphabet.
void StripAccents(const State& st, char* word) {
  // kAlphabetVoice defers to the current voice's charset, which Init copies from the voice table;
  // SYC_ALPHA items in Step can replace st.alphabet.
  int alphabet = st.alphabet == kAlphabetVoice ? st.current.alphabet : st.alphabet;
  static const char kIso[] =  // 0xC0 to 0xFF; '.' keeps the byte
      "AAAAAAACEEEEIIIIDNOOOOO.OUUUUYPsaaaaaaaceeeeiiiidnooooo.ouuuuypy";
  static const char kDos[] =  // 0x80 to 0xA7
      "CueaaaaceeeiiiAAEeEooouuyOU....Faiounn..";
  // Bytes are rewritten in place one for one, so the word never changes length; a byte outside the
  // table's range, or one whose entry is '.', is left as it is.
  for (auto* p = reinterpret_cast<unsigned char*>(word); *p; ++p) {
    char base = '.';
    // Any alphabet other than DOS uses the ISO table.
    if (alphabet == kAlphabetDos) {
      if (*p >= 0x80 && *p <= 0xA7) base = kDos[*p - 0x80];
    } else if (*p >= 0xC0) {
      base = kIso[*p - 0xC0];
    }
    if (base != '.') *p = static_cast<unsigned char>(base);
  }
}

// Frees what the state holds.
void FreeState(State& st) {
  // ClearStock runs while the cells still exist, so their contents are released before CellFree.
  ClearStock(st);
  for (Cell*& c : st.cells) {
    CellFree(c);
    // Nulled so that a later ClearStock skips the freed cell.
    c = nullptr;
  }
  ScannerFree(st.scanner);
  st.scanner = nullptr;
}

// Returns 1 on success, and 0 on an option error or a failed allocation; after a failed allocation
// the state is closed again.
int Init(SycTask* t, const int* vox, int argc, char** argv, void*) {
  bool strip = false;
  int alphabet = kAlphabetIso;
  int pos = -1;
  // pos starts at -1 and SycNextOption advances it; an /a value is taken from the next argv entry
  // and stepped over, so it is not read as an option.
  while (int c = SycNextOption(argc, argv, &pos)) {
    if (c == 'd') {
      strip = true;
    } else if (c == 'a') {
      const char* v = pos + 1 < argc ? argv[pos + 1] : nullptr;
      // Only the first letter counts, case-folded, so "dos", "D" and "d" all select DOS; a missing
      // value (when /a is the last argument) gives 0 and fails below.
      char first = v ? static_cast<char>(std::tolower(static_cast<unsigned char>(v[0]))) : 0;
      // The engine's own command line gives every module "/a" with an empty
      // value: that keeps the default.
      if (v && !v[0]) {
        ++pos;
        continue;
      }
      if (first != 'd' && first != 'i') {
        SycTrace(SYC_TRACE_INTERVENTION, "Parameter error for %s: -a { d[os] | i[so] }\n",
                 "etkz");
        return 0;
      }
      alphabet = first == 'd' ? kAlphabetDos : kAlphabetIso;
      ++pos;
    }
  }
  State* st = SycOpenState<State>(t);
  if (!st) return 0;
  st->task = t;
  st->strip_accents = strip;
  st->alphabet = alphabet;
  const SycVoice* table = SycVoiceTable();
  int initial = -1;
  // A voice whose use code is 1 to 3 takes its country and charset from the table, and is active
  // only if its language is English; the first voice with code 1 becomes the initial voice,
  // otherwise the engine default does.
  for (int v = 0; v < MAX_SYC_VOX; ++v) {
    int use = vox ? vox[v] : 0;
    if (use == 1 && initial < 0) initial = v;
    VoiceSettings& s = st->voices[v];
    if ((use >= 1 && use <= 3) && table) {
      s.active = table[v].language == SYC_LANG_ENGLISH;
      s.country = table[v].country;
      s.alphabet = table[v].charset;
    }
  }
  TakeVoice(*st, initial < 0 ? SycVoiceDefault() : initial);
  // Allocations stop at the first failure because ok short-circuits, which leaves the later cells
  // null for FreeState.
  bool ok = (st->scanner = ScannerNew()) != nullptr;
  for (Cell*& c : st->cells) ok = ok && (c = CellNew()) != nullptr;
  if (!ok) {
    FreeState(*st);
    SycCloseState<State>(t);
  }
  return ok ? 1 : 0;
}

void Close(SycTask* t) { SycCloseStateWith<State>(t, FreeState); }

int Interrupt(SycTask* t, int code, void* data) {
  // Tracing happens only above level 7; the reset drops the stock unwritten, resets the scan modes
  // and restarts sentence numbering at 1, and a reset naming a voice (>= 0) also switches to it.
  if (SycTraceLevel() > 7) SycTrace(SYC_TRACE_PLAIN, "Interruption requete %s\n", SykInterruptLabel(code));
  return SycClearOrResetWith<State>(t, code, data, [](State& st, const SycReset& r) {
    ClearStock(st);
    st.modes = ScanModes{};
    st.sentence = 1;
    if (r.voice >= 0) TakeVoice(st, r.voice);
  });
}

// Fails the stream after a payload could not be read.
void ReadFailed(SycTask* t, const char* message) {
  SYC_REPORT(SYC_TRACE_PERTE, t, "%s", message);
  // Ends the task the same way a SYC_FIN item does in Boundary.
  SykEnd(t, 2048);
}

bool PutImmediate(SycTask* t, SycItem item) { return SycPut(t, &item) >= 0; }

void Word(State& st, SycItem& it) {
  SycTask* t = st.task;
  int n = SycPayloadSize(it);
  // The size is checked before reading into st.read, so a payload larger than SYC_PAYLOAD_MAX
  // fails the stream instead of being read.
  if (n > SYC_PAYLOAD_MAX || SycRead(t, st.read, n) != n) {
    ReadFailed(t, "ERREUR SycRead\n");
    return;
  }
  if (n > kWordMax) {
    SYC_REPORT(SYC_TRACE_ATTENTION, t,
               "L'item lu depasse la longueur maximale fixee pour un mot, len = %d\n", n);
    // Longer words are cut: a 300-byte item keeps its first kWordMax (256) bytes.
    n = kWordMax;
  }
  st.read[n] = '\0';
  if (st.strip_accents) StripAccents(st, st.read);
  // An empty payload gives an empty word, which is not stocked.
  if (st.read[0]) StockWord(st, st.read);
}

void SwitchText(State& st, uint32_t value) {
  // The high 16 bits hold the subcode and the low 16 bits the argument. Subcodes 0 to 4 and 6 give
  // fixed escape words; 5 and 7 give \R or \P followed by "- ", "+ " or "++ " for arguments 0 to
  // 2. For example, 0x00050001 gives sub 5, arg 1, "\R+ ". Any other value stocks nothing.
  int sub = static_cast<int>(value >> 16);
  int arg = static_cast<int>(value & 0xFFFF);
  static const char* const kArgs[] = {"- ", "+ ", "++ "};
  char word[8] = {};
  switch (sub) {
    case 0: std::strcpy(word, "\\u"); break;
    case 1: std::strcpy(word, "\\s"); break;
    case 2: std::strcpy(word, "\\c"); break;
    case 3: std::strcpy(word, "\\t"); break;
    case 4: std::strcpy(word, "\\d"); break;
    case 6: std::strcpy(word, "\\a"); break;
    case 5:
    case 7:
      if (arg < 0 || arg > 2) return;
      std::snprintf(word, sizeof word, "\\%c%s", sub == 5 ? 'R' : 'P', kArgs[arg]);
      break;
    default: return;
  }
  StockWord(st, word);
}

void Except(State& st, SycItem& it) {
  SycTask* t = st.task;
  // The payload is kept first so that the item can later be stocked or dropped.
  if (SycKeep(t, &it) < 0 || (SycPayloadSize(it) > 0 && !it.data)) {
    ReadFailed(t, "ERREUR SycKeep\n");
    return;
  }
  if (SycPayloadSize(it) < static_cast<int>(sizeof(SycExcept))) {
    // Too short to hold the fields: passed on as it came.
    StockOther(st, it, nullptr);
    return;
  }
  auto* e = static_cast<SycExcept*>(it.data);
  // Each text field is terminated at its last byte, so a field without a NUL cannot run past its
  // end.
  e->ortho[sizeof e->ortho - 1] = '\0';
  e->phone[sizeof e->phone - 1] = '\0';
  e->reglo[sizeof e->reglo - 1] = '\0';
  // With both a spelling and a pronunciation, the item is stocked together with an unconverted
  // copy of its spelling, which PutItem writes as a _EXCEPT_ token before the item; the item's own
  // spelling is converted to code page 437 in place.
  if (e->ortho[0] && e->phone[0]) {
    char word[sizeof e->ortho];
    std::memcpy(word, e->ortho, sizeof word);
    Cp437FromCp1252Text(e->ortho);
    StockOther(st, it, word);
    return;
  }
  // Otherwise any replacement text is stocked as one word, which the scanner later splits into
  // words, and the item itself is dropped.
  if (e->reglo[0]) StockWord(st, e->reglo);
  SycDrop(t, &it);
}

// Writes a stocked-stream end mark after processing the stock.
void Boundary(State& st, SycItem& it) {
  // The stock is processed before the boundary item is written, so the item follows the words it
  // closes; a voice change is taken only afterwards, so stocked words are scanned with the old
  // voice's country.
  ProcessStock(st);
  if (it.code == SYC_VOX) TakeVoice(st, static_cast<int>(it.value));
  if (it.code == SYC_FIN) {
    SykEnd(st.task, static_cast<int>(it.value));
    return;
  }
  // Written at once, since the stock is now empty.
  PutImmediate(st.task, it);
  SykFlushed(st.task);
}

void PassOn(State& st, SycItem& it) {
  // Only items with a payload need keeping.
  if (it.length != 0 && SycKeep(st.task, &it) < 0) {
    ReadFailed(st.task, "ERREUR SycKeep\n");
    return;
  }
  SycPut(st.task, &it);
}

void Step(State& st) {
  SycTask* t = st.task;
  SycItem it = SycNext(t);
  // Segments of phrase level or above count as boundaries, while smaller segments are stocked like
  // other items.
  const bool boundary = it.code == SYC_VOX || it.code == SYC_FLUSH || it.code == SYC_NIP ||
                        it.code == SYC_FIN ||
                        (it.code == SYC_SGM && SycSubkind(it) >= SYC_SGM_PHR);
  if (it.code == SYC_NULL) {
    SykStarved(t);
    return;
  }
  if (boundary) {
    Boundary(st, it);
    return;
  }
  // Boundaries are handled even for an inactive voice, so a SYC_VOX item can switch back to an
  // active one.
  if (!st.current.active) {
    PassOn(st, it);
    return;
  }
  switch (it.code) {
    case SYC_ALPHA:
      st.alphabet = static_cast<int>(it.value);
      break;
    case SYC_PTM_WORD:
      Word(st, it);
      break;
    case SYC_PTM_SEPR:
      // Separators are discarded, because words are joined with single blanks when the stock is
      // processed.
      if (it.length != 0) SycDrop(t, &it);
      break;
    case SYC_SWITCH_TXT:
      SwitchText(st, it.value);
      break;
    case SYC_EXCEPT:
      Except(st, it);
      break;
    default:
      if (it.length != 0 && SycKeep(t, &it) < 0) {
        ReadFailed(t, "ERREUR SycKeep\n");
        return;
      }
      StockOther(st, it, nullptr);
      break;
  }
  // Processing is forced after kSideItems other items, or once kStockLimit cells are stocked while
  // words are pending, which bounds the side array and the cells. For example, 251 "go" words are
  // processed at the 250th word, before the sentence end.
  if (st.others >= kSideItems || (st.words_pending && st.stocked >= kStockLimit)) ProcessStock(st);
}

int Go(SycTask* t) { return SykLoopWith(t, SycState<State>(t), 48, [](State& st) { Step(st); }); }

}  // namespace

}  // namespace etkz

SycModule EtkzModuleEntry() {
  return {.init = etkz::Init, .go = etkz::Go, .close = etkz::Close, .interrupt = etkz::Interrupt,
          .name = "etkz   1.0     02/02/99 pre-processing - english us)"};
}

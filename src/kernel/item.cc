/*
 * Names items and decodes their payloads. Lookup tables map codes, segment kinds and parameters to
 * names by linear search. The readers check a payload's size before copying from it or pointing
 * into it. The swap functions convert an item read from a big-endian stream: SycSwapHeader must
 * run on the raw code and length before the payload size is known, then SycSwapBody converts the
 * value or the payload in place by code, field by field, never past the payload's end.
 */
#include "kernel/item.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

struct CodeName {
  uint16_t code;
  const char* name;
};

// Searched linearly in both directions, by code and by name; SycCodeName returns the first entry
// that matches.
constexpr CodeName kCodes[] = {
    {SYC_NULL, "SYC_NULL"},
    {SYC_TXT, "SYC_TXT"},
    {SYC_LANG, "SYC_LANG"},
    {SYC_DIACR, "SYC_DIACR"},
    {SYC_ALPHA, "SYC_ALPHA"},
    {SYC_PAROLA, "SYC_PAROLA"},
    {SYC_SUPSIL, "SYC_SUPSIL"},
    {SYC_SWITCH, "SYC_SWITCH"},
    {SYC_VOX, "SYC_VOX"},
    {SYC_VOX_NAME, "SYC_VOX_NAME"},
    {SYC_C_SEX, "SYC_C_SEX"},
    {SYC_ORTHO, "SYC_ORTHO"},
    {SYC_GRAPHON, "SYC_GRAPHON"},
    {SYC_PREPROC, "SYC_PREPROC"},
    {SYC_PROMPT, "SYC_PROMPT"},
    {SYC_LNGST, "SYC_LNGST"},
    {SYC_PRO, "SYC_PRO"},
    {SYC_C_PRO, "SYC_C_PRO"},
    {SYC_CHARACT, "SYC_CHARACT"},
    {SYC_PARTIAL, "SYC_PARTIAL"},
    {SYC_EOS, "SYC_EOS"},
    {SYC_TAG, "SYC_TAG"},
    {SYC_WORD, "SYC_WORD"},
    {SYC_PUNCT, "SYC_PUNCT"},
    {SYC_XSC, "SYC_XSC"},
    {SYC_BRACKET, "SYC_BRACKET"},
    {SYC_BRA_HLP, "SYC_BRA_HLP"},
    {SYC_GER_HLP, "SYC_GER_HLP"},
    {SYC_SPA_HLP, "SYC_SPA_HLP"},
    {SYC_FRA_HLP, "SYC_FRA_HLP"},
    {SYC_ITA_HLP, "SYC_ITA_HLP"},
    {SYC_RUS_HLP, "SYC_RUS_HLP"},
    {SYC_POL_HLP, "SYC_POL_HLP"},
    {SYC_STRESS, "SYC_STRESS"},
    {SYC_PHO, "SYC_PHO"},
    {SYC_C_PHO, "SYC_C_PHO"},
    {SYC_CRY, "SYC_CRY"},
    {SYC_SIL, "SYC_SIL"},
    {SYC_SLCTUAC, "SYC_SLCTUAC"},
    {SYC_UAC, "SYC_UAC"},
    {SYC_PHO_SYNC, "SYC_PHO_SYNC"},
    {SYC_C_UAC, "SYC_C_UAC"},
    {SYC_SIG, "SYC_SIG"},
    {SYC_C_SIG, "SYC_C_SIG"},
    {SYC_PHO_PROSO, "SYC_PHO_PROSO"},
    {SYC_SIG_FILE, "SYC_SIG_FILE"},
    {SYC_C_SIG_FILE, "SYC_C_SIG_FILE"},
    {SYC_SLCTUND, "SYC_SLCTUND"},
    {SYC_INFOUAC, "SYC_INFOUAC"},
    {SYC_ALL_TRAN, "SYC_ALL_TRAN"},
    {SYC_ALL_PARS, "SYC_ALL_PARS"},
    {SYC_PTM_WORD, "SYC_PTM_WORD"},
    {SYC_ALL_PRE_WORD, "SYC_ALL_PRE_WORD"},
    {SYC_ALL_MOR_WORD, "SYC_ALL_MOR_WORD"},
    {SYC_PTM_SEPR, "SYC_PTM_SEPR"},
    {SYC_ALL_PRE_SEPR, "SYC_ALL_PRE_SEPR"},
    {SYC_ALL_MOR_SEPR, "SYC_ALL_MOR_SEPR"},
    {SYC_ALL_ACC_WORD, "SYC_ALL_ACC_WORD"},
    {SYC_ALL_ACCNT, "SYC_ALL_ACCNT"},
    {SYC_ALL_GRAPH, "SYC_ALL_GRAPH"},
    {SYC_ALL_GROUP, "SYC_ALL_GROUP"},
    {SYC_ALL_CONST, "SYC_ALL_CONST"},
    {SYC_ALL_PHRID, "SYC_ALL_PHRID"},
    {SYC_EXCEPT_ORTHO, "SYC_EXCEPT_ORTHO"},
    {SYC_EXCEPT_PHONE, "SYC_EXCEPT_PHONE"},
    {SYC_SWITCH_TXT, "SYC_SWITCH_TXT"},
    {SYC_EXCEPT, "SYC_EXCEPT"},
    {SYC_ESP_FRA, "SYC_ESP_FRA"},
    {SYC_SGM, "SYC_SGM"},
    {SYC_PARAM, "SYC_PARAM"},
    {SYC_PURGE, "SYC_PURGE"},
    {SYC_NOP, "SYC_NOP"},
    {SYC_CMDINIT, "SYC_CMDINIT"},
    {SYC_NOTIF, "SYC_NOTIF"},
    {SYC_FLUSH, "SYC_FLUSH"},
    {SYC_NIP, "SYC_NIP"},
    {SYC_FIN, "SYC_FIN"},
    {SYC_MTV_TON, "SYC_MTV_TON"},
    {SYC_MTV_VIT, "SYC_MTV_VIT"},
    {SYC_MTV_NAMEFIC, "SYC_MTV_NAMEFIC"},
    {SYC_DEF_SPELL, "SYC_DEF_SPELL"},
    {SYC_C_BOUT, "SYC_C_BOUT"},
    {F_SYC_C_DECODE_SPE, "F_SYC_C_DECODE_SPE"},
    {F_SYC_C_NONACC, "F_SYC_C_NONACC"},
    {SYC_UAC_ID, "SYC_UAC_ID"},
    {SYC_UAC_ID2, "SYC_UAC_ID2"},
    {SYC_UAC_REF, "SYC_UAC_REF"},
    {SYC_UAC_FAC, "SYC_UAC_FAC"},
};

struct KindLabel {
  int kind;
  const char* label;
};
constexpr KindLabel kSegments[] = {
    {0, "DEB"},  {10, "SLB"}, {13, "MOR"}, {16, "FOT"}, {20, "MOT"}, {24, "SPD"},
    {25, "SPF"}, {28, "MCD"}, {29, "MCF"}, {32, "EMD"}, {33, "EMF"}, {34, "LXM"},
    {35, "RTM"}, {36, "MEL"}, {38, "STG"}, {40, "GRS"}, {44, "PRP"}, {48, "PHR"},
    {49, "DLP"}, {56, "PRG"}, {68, "CHP"}, {72, "TXT"}, {76, "ENO"}, {127, "LOG"},
};
constexpr KindLabel kParams[] = {
    {1, "F2S_DOUBLE_INTERLIGNE"}, {2, "F2S_LAISSE_TIRET"},
    {3, "F2S_PARAGRAPHE"},        {4, "F2S_DEBUG_TRANSCRIPTION"},
    {5, "F2S_DEBUG_PHONETIQUE"},  {6, "F2S_DEBUG_LINGUISTIQUE"},
    {10, "MOD_PITCH"},            {11, "MOD_DUREE"},
    {12, "MOD_VOLUM"},
};

uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }

// Swaps the 16-bit field at off when it lies inside the payload.
void SwapField16(uint8_t* p, int size, int off) {
  // Fields that would cross the payload's end are left as they are: with size 3, a field at offset
  // 2 is not swapped.
  if (off + 2 <= size) std::swap(p[off], p[off + 1]);
}
void SwapField32(uint8_t* p, int size, int off) {
  if (off + 4 <= size) {
    std::swap(p[off], p[off + 3]);
    std::swap(p[off + 1], p[off + 2]);
  }
}

}  // namespace

const char* const kSycLngstPartNames[LNG_PARTS] = {"word", "punct", "eos", "tag",
                                                   "xsc",  "bracket", "comment"};

const char* SycCodeName(uint16_t code) {
  for (const auto& c : kCodes)
    if (c.code == code) return c.name;
  return nullptr;
}

const char* SycItemName(const SycItem& item) {
  if (const char* n = SycCodeName(item.code)) return n;
  // Thread-local so concurrent callers do not share it; the returned text lasts until this
  // thread's next unnamed code, and 24 bytes hold the longest, "SYC_?_65535".
  thread_local char buf[24];
  std::snprintf(buf, sizeof buf, "SYC_?_%d", item.code);
  return buf;
}

int SycCodeOfName(const char* name) {
  for (const auto& c : kCodes)
    if (std::strcmp(c.name, name) == 0) return c.code;
  return -1;
}

const char* SycSegmentLabel(int kind) {
  for (const auto& s : kSegments)
    if (s.kind == kind) return s.label;
  return nullptr;
}

int SycSegmentOfLabel(const char* label) {
  for (const auto& s : kSegments)
    if (std::strcmp(s.label, label) == 0) return s.kind;
  return -1;
}

const char* SycParamName(int param) {
  for (const auto& p : kParams)
    if (p.kind == param) return p.label;
  return nullptr;
}

bool SycPhoRead(const SycItem& it, SycPhoRecord* out) {
  // Zeroing first leaves the record cleared when false is returned and leaves the points past n at
  // zero.
  std::memset(out, 0, sizeof *out);
  int size = SycPayloadSize(it);
  if (it.length == 0 || it.data == nullptr || size < 8) return false;
  std::memcpy(out, it.data, 8);
  // The first 8 bytes hold n, the phoneme, p0 and v0; the payload must then hold n points of 4
  // bytes, so n = 3 needs at least 20 bytes.
  if (out->n < 0 || out->n > SYC_PHO_MAX_POINTS || size < SycPhoLength(out->n)) return false;
  std::memcpy(out->point, SycBytes(it) + 8, 4 * static_cast<size_t>(out->n));
  return true;
}

const char* SycLngstPart(const SycItem& it, int part) {
  int size = SycPayloadSize(it);
  // A payload no longer than the 28-byte offset table holds no text.
  if (it.length == 0 || it.data == nullptr || size <= SYC_LNGST_HEADER || part < 0 ||
      part >= LNG_PARTS)
    return nullptr;
  int32_t off = SycGet32(it.data, 4 * part);
  // Offsets count from the start of the text area, not of the payload: with a 40-byte payload the
  // area is 12 bytes and only offsets 1 to 11 are accepted, 0 meaning absent.
  if (off <= 0 || off >= size - SYC_LNGST_HEADER) return nullptr;
  const char* text = static_cast<const char*>(it.data) + SYC_LNGST_HEADER + off;
  const char* end = static_cast<const char*>(it.data) + size;
  // The text must end inside the payload, so callers can read it as a C string.
  if (std::memchr(text, 0, end - text) == nullptr) return nullptr;
  return text;
}

bool SycUacFacView::Open(const SycItem& it, SycUacFacView* out) {
  int size = SycPayloadSize(it);
  if (it.length == 0 || it.data == nullptr || size < 8) return false;
  int n = SycGet16(it.data, 6);
  // The size must match exactly, not just suffice: n = 2 requires 40 bytes.
  if (n < 1 || size != SycUacFacLength(n)) return false;
  out->p = SycBytes(it);
  out->n = n;
  return true;
}

void SycSwapHeader(uint16_t* code, int16_t* length) {
  *code = Swap16(*code);
  *length = static_cast<int16_t>(Swap16(static_cast<uint16_t>(*length)));
}

void SycSwapBody(SycItem* item) {
  // Immediate items carry no payload; only the codes listed here hold a 32-bit value that is
  // reversed, and other codes keep their value as read.
  if (item->length == 0) {
    switch (item->code) {
      case SYC_LANG: case SYC_DIACR: case SYC_ALPHA: case SYC_SUPSIL: case SYC_SWITCH:
      case SYC_VOX: case SYC_C_SEX: case SYC_PROMPT: case SYC_C_PRO: case SYC_STRESS:
      case SYC_C_PHO: case SYC_SIL: case SYC_C_UAC: case SYC_NOP: case SYC_FIN:
      case SYC_MTV_TON: case SYC_MTV_VIT: case SYC_SGM: case SYC_PARAM: case SYC_NOTIF:
        item->value = Swap32(item->value);
        break;
      case SYC_CMDINIT:  // each 16-bit half in place
        // Swaps the bytes inside each 16-bit half without exchanging the halves: 0xAABBCCDD
        // becomes 0xBBAADDCC.
        item->value = ((item->value & 0x00FF00FFu) << 8) | ((item->value >> 8) & 0x00FF00FFu);
        break;
      case SYC_C_BOUT:
        // Any non-zero value becomes 1, so the marker reads the same whatever its byte order.
        item->value = item->value != 0 ? 1 : 0;
        break;
      default:
        break;
    }
    return;
  }
  // A payload not yet read leaves nothing to convert.
  if (item->data == nullptr) return;
  auto* p = static_cast<uint8_t*>(item->data);
  const int size = SycPayloadSize(*item);
  switch (item->code) {
    case SYC_PRO:
    case SYC_CRY:
      SwapField16(p, size, 0);
      SwapField16(p, size, 2);
      break;
    case SYC_PHO:
    case SYC_PHO_PROSO: {
      if (size < 2) break;
      SwapField16(p, size, 0);
      // n is read only after its own swap, so SycGet16 sees it in native order.
      int n = SycGet16(p, 0);
      if (n <= 0) break;
      SwapField16(p, size, 4);
      SwapField16(p, size, 6);
      // Point k starts at byte 8 + 4k; its one-byte duration and pitch need no swap, only its
      // 16-bit second value at 10 + 4k, and no more than 10 points are converted.
      for (int k = 0; k < n && k < SYC_PHO_MAX_POINTS; ++k) SwapField16(p, size, 10 + 4 * k);
      break;
    }
    case SYC_C_SIG:
    case SYC_C_SIG_FILE:
      // The seven 32-bit words of SycSigDesc, swapped one by one.
      for (int w = 0; w < 7; ++w) SwapField32(p, size, 4 * w);
      break;
    case SYC_CMDINIT:
      // The SycCmdInit fields command, kind, value, a, b and c; the reserved half at byte 14 is
      // left as read.
      SwapField16(p, size, 0);
      SwapField16(p, size, 2);
      SwapField32(p, size, 4);
      SwapField16(p, size, 8);
      SwapField16(p, size, 10);
      SwapField16(p, size, 12);
      break;
    default:
      break;
  }
}

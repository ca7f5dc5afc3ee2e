// Items: the typed records that flow between the modules of the engine.
//
// In memory an item is its 16-bit code, its signed 16-bit length, its 32-bit
// immediate value and, for payload items, a pointer to the payload. On byte
// streams an item keeps its byte form: code (2 bytes), length (2 bytes), then
// either the 4 value bytes (length 0) or the |length| payload bytes.
//
// A positive length means the payload stays the producer's; a negative length
// hands it over to the kernel with the item. Payload integers are
// little-endian.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "payload layouts are read in place: a little-endian host is assumed");

struct SycItem {
  uint16_t code = 0;
  int16_t length = 0;  // 0: immediate; >0 producer's payload; <0 handed over
  uint32_t value = 0;  // immediate value (length 0)
  void* data = nullptr;  // payload (length != 0)
};

// Item codes. The values are fixed by the byte form.
enum : uint16_t {
  SYC_NULL = 0,
  SYC_TXT = 1,
  SYC_LANG = 2,
  SYC_DIACR = 3,
  SYC_ALPHA = 4,
  SYC_PAROLA = 5,
  SYC_SUPSIL = 8,
  SYC_SWITCH = 9,
  SYC_VOX = 10,
  SYC_VOX_NAME = 11,
  SYC_C_SEX = 12,
  SYC_ORTHO = 15,
  SYC_GRAPHON = 16,
  SYC_PREPROC = 17,
  SYC_PROMPT = 18,
  SYC_LNGST = 19,
  SYC_PRO = 20,
  SYC_C_PRO = 21,
  SYC_CHARACT = 22,
  SYC_PARTIAL = 23,
  SYC_EOS = 24,
  SYC_TAG = 25,
  SYC_WORD = 26,
  SYC_PUNCT = 27,
  SYC_XSC = 28,
  SYC_BRACKET = 29,
  SYC_BRA_HLP = 30,
  SYC_GER_HLP = 31,
  SYC_SPA_HLP = 32,
  SYC_FRA_HLP = 33,
  SYC_ITA_HLP = 34,
  SYC_RUS_HLP = 35,
  SYC_POL_HLP = 36,
  SYC_STRESS = 39,
  SYC_PHO = 40,
  SYC_C_PHO = 41,
  SYC_CRY = 42,
  SYC_SIL = 43,
  SYC_SLCTUAC = 44,
  SYC_UAC = 45,
  SYC_PHO_SYNC = 46,
  SYC_C_UAC = 49,
  SYC_SIG = 50,
  SYC_C_SIG = 51,
  SYC_PHO_PROSO = 52,
  SYC_SIG_FILE = 55,
  SYC_C_SIG_FILE = 56,
  SYC_SLCTUND = 60,
  SYC_INFOUAC = 61,
  SYC_ALL_TRAN = 62,
  SYC_ALL_PARS = 63,
  SYC_PTM_WORD = 64,
  SYC_ALL_PRE_WORD = 65,
  SYC_ALL_MOR_WORD = 66,
  SYC_PTM_SEPR = 67,
  SYC_ALL_PRE_SEPR = 68,
  SYC_ALL_MOR_SEPR = 69,
  SYC_ALL_ACC_WORD = 70,
  SYC_ALL_ACCNT = 71,
  SYC_ALL_GRAPH = 72,
  SYC_ALL_GROUP = 73,
  SYC_ALL_CONST = 74,
  SYC_ALL_PHRID = 75,
  SYC_EXCEPT_ORTHO = 76,
  SYC_EXCEPT_PHONE = 77,
  SYC_SWITCH_TXT = 78,
  SYC_EXCEPT = 79,
  SYC_ESP_FRA = 80,
  SYC_SGM = 100,
  SYC_PARAM = 105,
  SYC_PURGE = 109,
  SYC_NOP = 110,
  SYC_CMDINIT = 120,
  SYC_NOTIF = 124,
  SYC_FLUSH = 125,
  SYC_NIP = 126,
  SYC_FIN = 127,
  SYC_MTV_TON = 132,
  SYC_MTV_VIT = 133,
  SYC_MTV_NAMEFIC = 134,
  SYC_DEF_SPELL = 140,
  SYC_C_BOUT = 257,
  F_SYC_C_DECODE_SPE = 288,
  F_SYC_C_NONACC = 289,
  SYC_UAC_ID = 896,
  SYC_UAC_ID2 = 897,
  SYC_UAC_REF = 898,
  SYC_UAC_FAC = 928,
};

// Values of SYC_FIN.
enum : uint32_t {
  SYC_FIN_MODE = 1,
  SYC_FIN_STREAM = 2,
  SYC_FIN_USER = 4,
  SYC_FIN_MASTER = 8,
};

// Segment kinds (subkind of SYC_SGM, segment kind of SYC_PREPROC).
enum : int16_t {
  SYC_SGM_DEB = 0, SYC_SGM_SLB = 10, SYC_SGM_MOR = 13, SYC_SGM_FOT = 16,
  SYC_SGM_MOT = 20, SYC_SGM_SPD = 24, SYC_SGM_SPF = 25, SYC_SGM_MCD = 28,
  SYC_SGM_MCF = 29, SYC_SGM_EMD = 32, SYC_SGM_EMF = 33, SYC_SGM_LXM = 34,
  SYC_SGM_RTM = 35, SYC_SGM_MEL = 36, SYC_SGM_STG = 38, SYC_SGM_GRS = 40,
  SYC_SGM_PRP = 44, SYC_SGM_PHR = 48, SYC_SGM_DLP = 49, SYC_SGM_PRG = 56,
  SYC_SGM_CHP = 68, SYC_SGM_TXT = 72, SYC_SGM_ENO = 76, SYC_SGM_LOG = 127,
};

// Parameters (subkind of SYC_PARAM).
enum : int16_t {
  F2S_DOUBLE_INTERLIGNE = 1, F2S_LAISSE_TIRET = 2, F2S_PARAGRAPHE = 3,
  F2S_DEBUG_TRANSCRIPTION = 4, F2S_DEBUG_PHONETIQUE = 5,
  F2S_DEBUG_LINGUISTIQUE = 6, MOD_PITCH = 10, MOD_DUREE = 11, MOD_VOLUM = 12,
};

// Languages (SYC_LANG), character sets (SYC_ALPHA), signal codings.
enum : int32_t {
  SYC_LANG_UNKNOWN = 0, SYC_LANG_FRENCH = 1, SYC_LANG_GERMAN = 2,
  SYC_LANG_ITALIAN = 3, SYC_LANG_ENGLISH = 4, SYC_LANG_SPANISH = 5,
  SYC_LANG_DANISH = 8, SYC_LANG_RUSSIAN = 9, SYC_LANG_BRAZILIAN = 10,
  SYC_LANG_POLISH = 11,
};
enum : int32_t { SYC_ALPHA_DOS = 0, SYC_ALPHA_ISO = 11, SYC_ALPHA_CP866 = 12, SYC_ALPHA_CP1251 = 13 };
enum : int32_t {
  SYC_CODING_MULAW = 1, SYC_CODING_ALAW = 2, SYC_CODING_LINEAR = 3,
  SYC_CODING_ULINEAR = 7, SYC_CODING_HDU = 31, SYC_CODING_HDL = 33,
  SYC_CODING_P40 = 40, SYC_CODING_P48 = 48, SYC_CODING_TRAME = 80,
  SYC_CODING_FLOAT = 100, SYC_CODING_G721 = 101, SYC_CODING_G722 = 102,
};

// ---------------------------------------------------------------------------
// Immediate values split into a number (low half) and a sub-kind (high half).

inline int16_t SycNumber(const SycItem& it) { return static_cast<int16_t>(it.value & 0xFFFFu); }
inline int16_t SycSubkind(const SycItem& it) { return static_cast<int16_t>(it.value >> 16); }
inline uint32_t SycMakeValue(int number, int subkind) {
  return (static_cast<uint32_t>(static_cast<uint16_t>(subkind)) << 16) |
         static_cast<uint16_t>(number);
}
inline SycItem SycImmediate(uint16_t code, uint32_t value) {
  SycItem it;
  it.code = code;
  it.value = value;
  return it;
}
inline SycItem SycPayload(uint16_t code, const void* data, int length) {
  SycItem it;
  it.code = code;
  it.length = static_cast<int16_t>(length);
  it.data = const_cast<void*>(data);
  return it;
}
// Payload size in bytes whatever the owner.
inline int SycPayloadSize(const SycItem& it) { return it.length < 0 ? -it.length : it.length; }
inline const uint8_t* SycBytes(const SycItem& it) { return static_cast<const uint8_t*>(it.data); }

// Little-endian field access inside payload bytes (any alignment).
inline int16_t SycGet16(const void* p, size_t off) {
  int16_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + off, 2);
  return v;
}
inline int32_t SycGet32(const void* p, size_t off) {
  int32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + off, 4);
  return v;
}
inline void SycSet16(void* p, size_t off, int v) {
  int16_t x = static_cast<int16_t>(v);
  std::memcpy(static_cast<uint8_t*>(p) + off, &x, 2);
}
inline void SycSet32(void* p, size_t off, int64_t v) {
  int32_t x = static_cast<int32_t>(v);
  std::memcpy(static_cast<uint8_t*>(p) + off, &x, 4);
}

// ---------------------------------------------------------------------------
// Payload layouts. Fixed layouts are plain records whose in-memory layout is
// the byte layout; copy them in and out with memcpy (payloads may be
// unaligned).

constexpr int SYC_PHO_MAX_POINTS = 10;
struct SycPhoPoint {
  uint8_t duration;  // milliseconds (the text form calls it the position)
  int8_t pitch;      // change in Hz from the previous point
  int16_t second;    // change of the second value from the previous point
};
struct SycPhoRecord {  // SYC_PHO, SYC_PHO_PROSO
  int16_t n;           // number of points, 0..10
  char phoneme[2];     // CNET code, padded with a blank
  int16_t p0;          // initial pitch (with the flagged forms below)
  int16_t v0;          // initial second value
  SycPhoPoint point[SYC_PHO_MAX_POINTS];
};
static_assert(sizeof(SycPhoRecord) == 48 && offsetof(SycPhoRecord, point) == 8);
constexpr int SYC_PHO_FLAG_LAST = 0x2000;   // 8192 + p: pitch only on the last point
constexpr int SYC_PHO_FLAG_FIRST = 0x6000;  // 24576 + p: pitch only at the start
inline int SycPhoLength(int n) { return 8 + 4 * n; }
// Copies a SYC_PHO payload into a record; false when too short or n is out
// of range. Points past n are zeroed.
bool SycPhoRead(const SycItem& it, SycPhoRecord* out);

struct SycSigDesc {  // SYC_C_SIG, SYC_C_SIG_FILE: seven 32-bit words
  int32_t rate;
  int32_t bytes_per_sample;
  int32_t one_a;
  int32_t bits;
  int32_t byte_order;  // 0 big-endian, 1 little-endian
  int32_t coding;
  int32_t one_b;
};
static_assert(sizeof(SycSigDesc) == 28);

struct SycUacRefHeader {  // SYC_UAC_REF, followed by a file name or inline samples
  int16_t kind;    // 0 pointer, 1 offset/base, 2 diphone dictionary, 3 file, 4 inline
  int16_t coding;  // 1 mu-law, 2 A-law, 3 linear, 80 trame
  int32_t rate;
};
static_assert(sizeof(SycUacRefHeader) == 8);
enum : int16_t {
  SYC_REF_POINTER = 0, SYC_REF_OFFSET = 1, SYC_REF_DICO = 2, SYC_REF_FILE = 3,
  SYC_REF_INLINE = 4,
};

struct SycPhoSync {  // SYC_PHO_SYNC, 24 bytes
  char phoneme[2];
  int16_t samples;
  int16_t code[2];
  int32_t pair[2][2];
};
static_assert(sizeof(SycPhoSync) == 24);

constexpr int SYC_UAC_ID_MAX = 50;
struct SycUacId {  // SYC_UAC_ID; the unit matcher writes room for 50 offsets
  int16_t n;
  int16_t part;
  int32_t offset[SYC_UAC_ID_MAX];
};
static_assert(sizeof(SycUacId) == 204);

struct SycCmdInit {  // SYC_CMDINIT payload form
  int16_t command;  // SYC_CINIT_*
  int16_t kind;     // SYC_CMD_*
  uint32_t value;
  int16_t a, b, c;
  int16_t reserved;
};
static_assert(sizeof(SycCmdInit) == 16);
enum : int16_t { SYC_CMD_CHAR = 0, SYC_CMD_REQ = 1, SYC_CMD_AUD = 2, SYC_CMD_SUPL = 3 };
enum : int16_t {
  SYC_CINIT_SOCKOUT_ASK = 0, SYC_CINIT_SOCKOUT_ASK2 = 1, SYC_CINIT_SOCKOUT_ANSW = 2,
};

struct SycExcept {  // SYC_EXCEPT, 1292 bytes of NUL-terminated fields
  char gram[10];
  char phone[768];
  char reglo[256];
  char ortho[256];
  char pars[2];
};
static_assert(sizeof(SycExcept) == 1292 && offsetof(SycExcept, ortho) == 1034);

// SYC_LNGST (and SYC_RUS_HLP, SYC_POL_HLP): seven 32-bit offsets into the
// text area that starts at byte 28; 0 means the part is absent.
enum SycLngstPart { LNG_WORD, LNG_PUNCT, LNG_EOS, LNG_TAG, LNG_XSC, LNG_BRACKET, LNG_COMMENT, LNG_PARTS };
constexpr int SYC_LNGST_HEADER = 28;
extern const char* const kSycLngstPartNames[LNG_PARTS];
// The text of a part, or nullptr when absent or not inside the payload (the
// text must end with a NUL inside the payload).
const char* SycLngstPart(const SycItem& it, int part);

// SYC_BRA_HLP fields.
constexpr int SYC_BRA_PHONE = 51, SYC_BRA_SYLLA = 302, SYC_BRA_ACCENT = 655,
              SYC_BRA_GRAMM = 656, SYC_BRA_SIZE = 657;

// SYC_UAC_FAC: one diphone with n marks; m = n - 1 intervals.
struct SycUacFacView {
  const uint8_t* p = nullptr;
  int n = 0;
  // Checks the payload: n >= 1 and length == 14 n + 12.
  static bool Open(const SycItem& it, SycUacFacView* out);
  int32_t reference() const { return SycGet32(p, 0); }
  int8_t mode() const { return static_cast<int8_t>(p[4]); }
  uint8_t continuation() const { return p[5]; }
  int32_t frame_start() const { return SycGet32(p, 8); }
  int16_t frame_value() const { return SycGet16(p, 12); }
  int16_t has_boundary() const { return SycGet16(p, 14); }
  float time_factor(int k) const { return GetF(16 + 4 * k); }
  float pitch_factor(int k) const { return GetF(16 + 4 * (n - 1) + 4 * k); }
  int32_t mark(int k) const { return SycGet32(p, 16 + 8 * (n - 1) + 4 * k); }
  int16_t attribute(int k) const { return SycGet16(p, 16 + 8 * (n - 1) + 4 * n + 2 * k); }
  int16_t boundary() const { return SycGet16(p, 14 * n + 8); }
  const char* first_phone() const { return reinterpret_cast<const char*>(p + 14 * n + 10); }
  float GetF(size_t off) const {
    float f;
    std::memcpy(&f, p + off, 4);
    return f;
  }
};
inline int SycUacFacLength(int n) { return 14 * n + 12; }

// ---------------------------------------------------------------------------

// The code's name, or "SYC_?_%d" for an unassigned code.
const char* SycItemName(const SycItem& item);
const char* SycCodeName(uint16_t code);  // nullptr for an unassigned code
// The code with this name, or -1.
int SycCodeOfName(const char* name);

// Label of a segment kind ("DEB", ...), or nullptr.
const char* SycSegmentLabel(int kind);
int SycSegmentOfLabel(const char* label);  // -1 when unknown
// Name of a parameter ("MOD_PITCH", ...), or nullptr.
const char* SycParamName(int param);

// Big-endian byte streams: swap the code and length read from the stream,
// then, once the value or the payload is in the item, convert it by code.
// Payload fields are converted only where they lie inside the payload.
void SycSwapHeader(uint16_t* code, int16_t* length);
void SycSwapBody(SycItem* item);

/*
 * Converts token cells to and from SYC_LNGST payloads: a header of seven 32-bit offsets, one slot
 * per kind in kLngstAtoms order, then a data area of NUL-terminated values. LngstBuild packs a
 * cell into a caller's buffer, and the two writers put the result as one item. LngstParse checks a
 * payload from outside before it stores anything. LngstRead first fetches the payload from the
 * stream when the item does not carry it. Refusals and left-out keys are reported through the
 * kernel trace.
 */
#include "ling/lngst.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/stream.h"
#include "kernel/trace.h"
#include "ling/cp437.h"

// Index k is both the kind number that LngstKind returns and the header slot at byte 4 * k that
// holds that kind's offset.
const Atom kLngstAtoms[LNG_PARTS] = {ATOM_LNGST_WORD, ATOM_LNGST_PUNCT,   ATOM_LNGST_EOS,    ATOM_LNGST_TAG,
                                     ATOM_LNGST_XSC,  ATOM_LNGST_BRACKET, ATOM_LNGST_COMMENT};

const char* const kLngstSource = "KESTRANE3\\COMMON\\ENGLISH";

namespace {

// The reason is formatted into 96 bytes, so a longer one is cut before it is traced as a refusal
// at the given line.
__attribute__((format(printf, 3, 4))) void Refuse(const SycTask* task, int line, const char* format, ...) {
  char reason[96];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(reason, sizeof reason, format, ap);
  va_end(ap);
  SycTraceWhere(task, kLngstSource, line);
  SycTrace(SYC_TRACE_ATTENTION, "%s (%d): SYC_LNGST item refused: %s\n", kLngstSource, line, reason);
}

// A value as the message about a foreign key shows it.
const char* ValueText(Atom key, Cell* c, char* buf, size_t size) {
  // Integers and reals are printed into the caller's buffer. A string is returned as the cell
  // holds it, and any other type shows as "(pointer)".
  switch (CellValueType(key, c)) {
    case CELL_INTEGER:
      std::snprintf(buf, size, "%d", CellGetInt(key, c));
      return buf;
    case CELL_REAL:
      std::snprintf(buf, size, "%g", CellGetDouble(key, c));
      return buf;
    case CELL_STRING:
      return CellGetText(key, c);
    default:
      return "(pointer)";
  }
}

}  // namespace

int LngstKind(Atom key) {
  for (int k = 0; k < LNG_PARTS; ++k)
    if (kLngstAtoms[k] == key) return k;
  return -1;
}

int LngstParse(const void* payload, int length, Cell* c, const SycTask* task) {
  if (length < 0) {
    Refuse(task, __LINE__, "negative length %d", length);
    return 0;
  }
  // A payload needs the header plus at least byte 0 of the data area. A null payload is refused
  // with the same "too short" message.
  if (length < SYC_LNGST_HEADER + 1 || !payload) {
    Refuse(task, __LINE__, "%d bytes, too short", length);
    return 0;
  }
  const auto* p = static_cast<const uint8_t*>(payload);
  const int area = length - SYC_LNGST_HEADER;
  const char* text = reinterpret_cast<const char*>(p + SYC_LNGST_HEADER);
  int32_t offsets[LNG_PARTS];
  for (int k = 0; k < LNG_PARTS; ++k) {
    offsets[k] = SycGet32(p, 4 * k);
    // Offset 0 is the mark for an absent value, so no value can start at byte 0 of the area, and
    // that byte is never checked.
    if (offsets[k] == 0) continue;
    // Valid offsets lie in 1..area-1. For example, with a 4-byte area an offset of 4 is refused.
    if (offsets[k] < 0 || offsets[k] >= area) {
      Refuse(task, __LINE__, "offset %d outside the data area", offsets[k]);
      return 0;
    }
    // The NUL is searched for only up to the end of the payload, so CellSetText later reads no
    // byte beyond it.
    if (!std::memchr(text + offsets[k], 0, static_cast<size_t>(area - offsets[k]))) {
      Refuse(task, __LINE__, "a value at %d without its NUL", offsets[k]);
      return 0;
    }
  }
  // Values are stored only after every offset has passed its checks, so a refused payload leaves
  // the cell as it was.
  for (int k = 0; k < LNG_PARTS; ++k)
    if (offsets[k] != 0) CellSetText(kLngstAtoms[k], text + offsets[k], c);
  return 1;
}

int LngstRead(SycTask* task, SycItem* item, Cell* c) {
  const int size = SycPayloadSize(*item);
  // A payload the item already holds is parsed in place. Otherwise it goes into a per-thread
  // buffer that grows to the largest payload seen, so items longer than LNGST_ITEM_MAX are read
  // too.
  if (item->data) return LngstParse(item->data, size, c, task);
  thread_local std::vector<uint8_t> buf;
  buf.resize(static_cast<size_t>(size > 0 ? size : 1));
  const int got = SycRead(task, buf.data(), size);
  if (got != size) {
    // A negative result from SycRead counts as nothing read.
    Refuse(task, __LINE__, "%d bytes of the payload missing", size - (got > 0 ? got : 0));
    return 0;
  }
  return LngstParse(buf.data(), size, c, task);
}

int LngstBuild(Cell* c, uint8_t* out, bool tokenizer, const SycTask* task, const char* source) {
  if (!source) source = kLngstSource;
  // Zeroes the seven offsets, marking every kind absent, together with byte 0 of the area.
  std::memset(out, 0, SYC_LNGST_HEADER + 1);
  char* area = reinterpret_cast<char*>(out + SYC_LNGST_HEADER);
  int pos = 1;
  bool carried = false;  // a word, punctuation or bracket was written
  const int keys = CellKeyCount(c);
  // CellKeyAt counts keys from 1. Values are appended in the order the cell gives its keys, while
  // each offset goes to its kind's slot.
  for (int n = 1; n <= keys; ++n) {
    const Atom key = CellKeyAt(n, c);
    const int kind = LngstKind(key);
    const int type = CellValueType(key, c);
    if (kind < 0 || (type != CELL_STRING && type != CELL_POINTER)) {
      char buf[32];
      SycTraceWhere(task, source, __LINE__);
      SycTrace(SYC_TRACE_ATTENTION, "%s (%d): %s=%s; not in SYC_LNGST item\n", source, __LINE__, AtomText(key),
               ValueText(key, c, buf, sizeof buf));
      continue;
    }
    const char* value = static_cast<const char*>(CellGetPointer(key, c));
    if (!value) value = "";
    char cut[LNGST_TOKEN_TEXT + 1];
    if (tokenizer) {
      std::strncpy(cut, value, LNGST_TOKEN_TEXT);
      cut[LNGST_TOKEN_TEXT] = '\0';
      // The empty comment is replaced before the emptiness test, so a comment is never left out.
      // The conversion can shorten a word or punctuation mark, even to nothing.
      if (kind == LNG_COMMENT && cut[0] == '\0') std::strcpy(cut, "_UNKNOWN_");
      if (kind == LNG_WORD || kind == LNG_PUNCT) Cp437FromCp1252Text(cut);
      if (cut[0] == '\0') continue;
      value = cut;
      carried |= kind == LNG_WORD || kind == LNG_PUNCT || kind == LNG_BRACKET;
    }
    const int len = static_cast<int>(std::strlen(value));
    // Worked case: a 400-character word and a 365-character value take 1 + 401 + 366 = 768 bytes
    // and fit. One more character refuses the whole item.
    if (pos + len + 1 > LNGST_DATA_SIZE) {
      SycTraceWhere(task, source, __LINE__);
      SycTrace(SYC_TRACE_ATTENTION, "%s (%d): LNGST_DATA_SIZE too small - item eliminated\n", source, __LINE__);
      return 0;
    }
    SycSet32(out, 4 * kind, pos);
    std::memcpy(area + pos, value, static_cast<size_t>(len) + 1);
    pos += len + 1;
  }
  if (tokenizer && !carried) return 0;
  // pos counts the bytes of the area. For example, "Hi" and "_WORD_" give 1 + 3 + 7 = 11, a
  // 39-byte payload.
  return SYC_LNGST_HEADER + pos;
}

namespace {

int Write(SycTask* task, Cell* c, bool tokenizer, const char* source) {
  uint8_t payload[LNGST_ITEM_MAX];
  // A result of 0 means the token was dropped; an overflow has already been reported. Nothing is
  // put.
  const int length = LngstBuild(c, payload, tokenizer, task, source);
  if (length == 0) return 0;
  SycItem it = SycPayload(SYC_LNGST, payload, length);
  return SycPut(task, &it) < 0 ? -1 : 1;
}

}  // namespace

int LngstWrite(SycTask* task, Cell* c, const char* source) { return Write(task, c, false, source); }

int LngstWriteToken(SycTask* task, Cell* c, const char* source) { return Write(task, c, true, source); }

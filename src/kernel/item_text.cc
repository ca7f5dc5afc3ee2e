/*
 * Turns one item into a single readable line, kept in a per-thread buffer. SycItemText chooses the
 * route: an item with a length but no data, a text kind, an immediate item (PrintImmediate), a
 * payload item shown only as length and address, or a payload item decoded field by field
 * (PrintPayloadItem and its helpers). Every writer appends through one Line, which keeps output
 * inside the buffer and also counts the length the line would have had. That count lets
 * SycItemText report and cut overlong SYC_PREPROC and SYC_UAC_FAC lines afterwards. Decoders print
 * the generic "(length -> address)" form when the payload is too short for their fields.
 */
#include "kernel/item_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kernel/trace.h"
#include "kernel/voice_names.h"

namespace {

// A line under construction; never writes past its buffer and remembers
// whether something was cut.
class Line {
 public:
  // The buffer is emptied at once, so a line that receives no Printf still reads as an empty
  // string.
  Line(char* buf, int cap) : buf_(buf), cap_(cap) { buf_[0] = '\0'; }

  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list ap;
    va_start(ap, format);
    // room includes the terminating NUL. len_ never goes past cap_ - 1, so room is at least 1 and
    // vsnprintf always has space for the NUL.
    int room = cap_ - len_;
    int n = std::vsnprintf(buf_ + len_, static_cast<size_t>(room), format, ap);
    va_end(ap);
    // A formatting error leaves both the text and want_ unchanged.
    if (n < 0) return;
    // want_ grows by the full formatted length even when the text was cut, while len_ grows only
    // by what fit. Example: cap 8, len 5, a 6-character piece gives room 3, writes 2 characters,
    // len becomes 7 and want grows by 6.
    want_ += n;
    len_ += std::min(n, room - 1);
  }
  // Appends bytes as "%.*s" would: up to count, stopping at a NUL.
  void Text(const void* p, int count) {
    const char* s = static_cast<const char*>(p);
    // The scan stops at count or at the first NUL, whichever comes first. A count of 0 or less
    // appends nothing.
    int n = 0;
    while (n < count && s[n] != '\0') ++n;
    Printf("%.*s", n, s);
  }
  // A character for a %c conversion; a NUL would cut the line, so it shows
  // as a question mark.
  static char Show(uint8_t c) { return c == 0 ? '?' : static_cast<char>(c); }

  // wanted() can exceed the buffer size. Cut only shortens the line: a len at or beyond the
  // current length changes nothing.
  int wanted() const { return want_; }
  void Cut(int len) {
    if (len < len_) {
      len_ = len;
      buf_[len_] = '\0';
    }
  }

 private:
  char* buf_;
  int cap_;
  int len_ = 0;
  int want_ = 0;  // length the line would have had without a limit
};

// Text kinds print their bytes between braces instead of being decoded. Besides the listed codes,
// every code from 60 through 69 counts as text.
bool IsTextKind(uint16_t code) {
  switch (code) {
    case SYC_TXT: case SYC_VOX_NAME: case SYC_ORTHO: case SYC_GRAPHON: case SYC_TAG:
    case SYC_WORD: case SYC_PUNCT: case SYC_XSC: case SYC_SLCTUAC: case SYC_SIG_FILE:
    case SYC_EXCEPT_ORTHO: case SYC_EXCEPT_PHONE: case SYC_ESP_FRA:
      return true;
    default:
      return code >= 60 && code <= 69;
  }
}

struct Label {
  int32_t value;
  const char* text;
};

// Linear search over a small table. An unknown value yields nullptr, which callers replace with a
// fallback through Or or labelled.
const char* Find(const Label* table, int count, int32_t value) {
  for (int i = 0; i < count; ++i)
    if (table[i].value == value) return table[i].text;
  return nullptr;
}
// Works only on real arrays, because the count comes from sizeof; a pointer argument would give a
// wrong count.
#define FIND(table, v) Find(table, static_cast<int>(sizeof(table) / sizeof(table[0])), (v))

// Each table maps a numeric setting to the label printed for it. Values that are not listed print
// a fallback, e.g. language 6 prints "? (# 6)".
constexpr Label kLang[] = {{0, "Unknown language"}, {1, "Francais"}, {2, "Deutsch"},
                           {3, "Italien"},          {4, "English"},  {5, "Espanol"},
                           {8, "Danish "},          {9, "Russkij"},  {10, "Bresilien"},
                           {11, "Polonais"}};
constexpr Label kDiacr[] = {{0, "Texte sans accents"}, {1, "Texte accentues"}};
constexpr Label kAlpha[] = {{0, "dos Code PC/DOS"},
                            {11, "iso Code ISO 8859/Latin 1"},
                            {12, "Russian Code Page 866"},
                            {13, "Russian Code Page 1251"}};
constexpr Label kSex[] = {{0, "Voix feminine"}, {1, "Voix masculine"}};
constexpr Label kPro[] = {{0, "Prosodie de lecture"},  {1, "Prosodie \"Pub.\""},
                          {2, "Prosodie de dialogue"}, {3, "Prosodie Hibrido"},
                          {4, "Prosodie RedeNeural"},  {5, "Prosodie Regras"},
                          {6, "Prosodie Concatenacao"}};
constexpr Label kPho[] = {{0, "Code Phonetique CNET"}};
constexpr Label kUac[] = {{0, "UAC TD du printemps 92"},
                          {3, "UAC V1"},
                          {4, "UAC V1.fix.ampl"},
                          {5, "UAC V1.mod.ampl"},
                          {896, "UAC diphones ou crypto-polyphones"},
                          {897, "UAC polyphones"}};
constexpr Label kSigCoding[] = {
    {1, "loi mu"},  {2, "loi A"},   {3, "lineaire"},       {7, "lineaire non signe"},
    {31, "hdu"},    {33, "hdl"},    {40, "P40"},           {48, "P48"},
    {100, "lineaire float"}, {101, "G721"}, {102, "G722"}};
constexpr Label kRefCoding[] = {{1, "loi mu"}, {2, "loi A"}, {3, "lineaire"}};
constexpr Label kCmdInit[] = {{0, "SYC_CINIT_SOCKOUT_ASK"},
                              {1, "SYC_CINIT_SOCKOUT_ASK2"},
                              {2, "SYC_CINIT_SOCKOUT_ANSW"}};
constexpr Label kCmdKind[] = {
    {0, "SYC_CMD_CHAR"}, {1, "SYC_CMD_REQ"}, {2, "SYC_CMD_AUD"}, {3, "SYC_CMD_SUPL"}};

const char* Or(const char* s, const char* fallback) { return s ? s : fallback; }

// A NUL-terminated string inside the payload, cut at the payload's end.
void PayloadString(Line& out, const uint8_t* p, int size, int off) {
  // An offset outside [0, size) prints nothing, so a bad offset shows as an empty string. Text
  // stops at the first NUL or at the payload's end.
  if (off < 0 || off >= size) return;
  out.Text(p + off, size - off);
}

void PrintPhoneme(Line& out, int w, const char* name, const SycItem& it) {
  const uint8_t* p = SycBytes(it);
  const int size = SycPayloadSize(it);
  // Layout: point count at 0, two phoneme characters at 2 and 3, p0 at 4, starting second value at
  // 6. Points of 4 bytes follow from 8, each a duration byte, a signed pitch-delta byte and a
  // 16-bit second delta.
  int n = SycGet16(p, 0);
  // The count is clamped to the points that fit: a 12-byte payload claiming 10 points keeps (12 -
  // 8) / 4 = 1. The caller has already refused payloads under 8 bytes, so the bound is not
  // negative.
  n = std::clamp(n, 0, std::min(SYC_PHO_MAX_POINTS, (size - 8) / 4));
  // A NUL in the phoneme code shows as '?', so the two-column field keeps its width.
  const char ph[2] = {Line::Show(p[2]), Line::Show(p[3])};
  out.Printf("%-*s %*.*s", w, name, 2, 2, ph);
  // With no points, only the name and the phoneme are printed.
  if (n == 0) return;
  const int p0 = SycGet16(p, 4);
  int v = SycGet16(p, 6);
  auto dur = [&](int k) { return static_cast<int>(p[8 + 4 * k]); };
  auto dpitch = [&](int k) { return static_cast<int>(static_cast<int8_t>(p[9 + 4 * k])); };
  auto dsecond = [&](int k) { return static_cast<int>(SycGet16(p, 10 + 4 * k)); };
  // p0 selects one of three forms. Below SYC_PHO_FLAG_LAST it is the starting pitch, and each
  // point adds its pitch delta: p0 120, v0 80 and point (50, +5, +2) print " [120,80]  50
  // [125,82]".
  if (p0 < SYC_PHO_FLAG_LAST) {
    int pitch = p0;
    out.Printf(" [%3d,%d]", pitch, v);
    for (int k = 0; k < n; ++k) {
      pitch += dpitch(k);
      v += dsecond(k);
      out.Printf(" %3d [%3d,%d]", dur(k), pitch, v);
    }
  } else if (p0 < 2 * SYC_PHO_FLAG_LAST) {
    // Below 2 * SYC_PHO_FLAG_LAST, the pitch appears only at the last point, as p0 minus
    // SYC_PHO_FLAG_LAST. Earlier points show pitch 0, and pitch deltas are ignored.
    out.Printf(" [0,%d]", v);
    for (int k = 0; k < n; ++k) {
      v += dsecond(k);
      if (k + 1 < n)
        out.Printf(" %3d [   0,%d]", dur(k), v);
      else
        out.Printf(" %3d [%3d,%d]", dur(k), p0 - SYC_PHO_FLAG_LAST, v);
    }
  } else {
    // Otherwise the pitch belongs to the start, as p0 minus SYC_PHO_FLAG_FIRST, and every point
    // shows pitch 0. In all three forms v adds up the second deltas.
    out.Printf(" [%3d,%d]", p0 - SYC_PHO_FLAG_FIRST, v);
    for (int k = 0; k < n; ++k) {
      v += dsecond(k);
      out.Printf(" %3d [0,%d]", dur(k), v);
    }
  }
}

void PrintLngst(Line& out, const char* name, const SycItem& it) {
  out.Printf("%s {", name);
  for (int part = 0; part < LNG_PARTS; ++part) {
    // Parts that SycLngstPart refuses are skipped entirely, whether absent, outside the text area
    // or without a NUL before the payload's end.
    const char* text = SycLngstPart(it, part);
    if (!text) continue;
    out.Printf("%s=", kSycLngstPartNames[part]);
    for (const char* c = text; *c; ++c) {
      // ':' ends a part and '=' separates its name from its text, so both of them, and the
      // backslash itself, are escaped: word "a:b" prints as word=a\:b:.
      if (*c == ':' || *c == '=' || *c == '\\') out.Printf("\\");
      out.Printf("%c", *c);
    }
    out.Printf(":");
  }
  out.Printf("}");
}

void PrintPreproc(Line& out, int w, const char* name, const SycItem& it) {
  int kind, number;
  const uint8_t* p = SycBytes(it);
  const int size = SycPayloadSize(it);
  // The same code arrives in two shapes. With a payload, the number is at 0 and the kind at 2,
  // each read as 0 when the payload is too short. As an immediate, the value is split into number
  // and subkind halves.
  const bool payload = it.length != 0;
  if (payload) {
    number = size >= 2 ? SycGet16(p, 0) : 0;
    kind = size >= 4 ? SycGet16(p, 2) : 0;
  } else {
    number = SycNumber(it);
    kind = SycSubkind(it);
  }
  out.Printf("%-*s", w, name);
  switch (kind) {
    // Kind 0 shows the length and either the payload address or the raw value.
    case 0:
      out.Printf(" (%d -> 0x%lx)", it.length,
                 payload ? static_cast<unsigned long>(reinterpret_cast<uintptr_t>(it.data))
                         : static_cast<unsigned long>(it.value));
      break;
    case SYC_SGM_LXM: case SYC_SGM_RTM: case SYC_SGM_MEL: case SYC_SGM_STG:
    case SYC_SGM_GRS: case SYC_SGM_PHR: case SYC_SGM_DLP:
      out.Printf(" %s # %d", SycSegmentLabel(kind), number);
      break;
    default:
      out.Printf(" UNK # %d", number);
      break;
  }
  // Only payloads of 6 bytes or more carry a string list: a count at 4, then 16-bit offsets from
  // 6. The loop stops at the first offset entry that would run past the payload, whatever the
  // count says.
  if (!payload || size < 6) return;
  const int count = SycGet16(p, 4);
  for (int i = 0; i < count && 6 + 2 * i + 2 <= size; ++i) {
    // Offsets are read as unsigned. Offset 0 prints empty braces, and so does any offset past the
    // payload.
    const int off = static_cast<uint16_t>(SycGet16(p, 6 + 2 * i));
    out.Printf(" {");
    if (off != 0) PayloadString(out, p, size, off);
    out.Printf("}");
  }
}

void PrintUacFac(Line& out, int w, const char* name, const SycItem& it) {
  SycUacFacView fac;
  // A payload that Open rejects, such as one whose length does not match its mark count or one
  // with no marks, falls back to the generic form.
  if (!SycUacFacView::Open(it, &fac)) {
    out.Printf("%-*s (%d -> 0x%lx)", w, name, it.length,
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(it.data)));
    return;
  }
  out.Printf("%-*s (", w, name);
  // n marks are printed with the n - 1 time/pitch factor pairs between them: marks 0, 100 and 200
  // give "0 [ 1.0 1.2 ] 100 [ 1.0 1.2 ] 200".
  for (int k = 0; k + 1 < fac.n; ++k)
    out.Printf("%ld [ %.1f %.1f ] ", static_cast<long>(fac.mark(k)),
               static_cast<double>(fac.time_factor(k)), static_cast<double>(fac.pitch_factor(k)));
  out.Printf("%ld)", static_cast<long>(fac.mark(fac.n - 1)));
  // A negative mode shows the reference as a 32-bit hex value; otherwise it prints as number/mode,
  // e.g. "# 1234/2".
  if (fac.mode() < 0)
    out.Printf(" -> 0x%lx", static_cast<unsigned long>(static_cast<uint32_t>(fac.reference())));
  else
    out.Printf(" # %ld/%d", static_cast<long>(fac.reference()), fac.mode());
  switch (fac.continuation()) {
    case 0: out.Printf(" final"); break;
    case 1: out.Printf(" a concatener"); break;
    case 2: out.Printf(" a suivre"); break;
    default: out.Printf(" ? (%d)", fac.continuation()); break;
  }
}

void PrintUacRef(Line& out, int w, const char* name, const SycItem& it) {
  const uint8_t* p = SycBytes(it);
  const int size = SycPayloadSize(it);
  // Fewer than 8 bytes cannot hold kind, coding and rate, so the generic form is used.
  if (size < 8) {
    out.Printf("%-*s (%d -> 0x%lx)", w, name, it.length,
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(it.data)));
    return;
  }
  const int kind = SycGet16(p, 0);
  const char* coding = Or(FIND(kRefCoding, SycGet16(p, 2)), "codage inconnu");
  const long rate = SycGet32(p, 4);
  switch (kind) {
    case 0: out.Printf("%-*s pointeur memoire [%ld Hz, %s]", w, name, rate, coding); break;
    case 1: out.Printf("%-*s offset / base [%ld Hz, %s]", w, name, rate, coding); break;
    case 2: out.Printf("%-*s dicophone [%ld Hz, %s]", w, name, rate, coding); break;
    case 3:
      out.Printf("%-*s fichier ", w, name);
      // Kind 3 carries a NUL-terminated file name from offset 8.
      PayloadString(out, p, size, 8);
      out.Printf(" [%ld Hz, %s]", rate, coding);
      break;
    case 4:
      // Kind 4 carries 2-byte samples after the 8-byte header: 14 bytes give (14 - 8) / 2 = 3.
      out.Printf("%-*s %d ech. signal [%ld Hz, %s]", w, name, (size - 8) / 2, rate, coding);
      break;
    default:
      out.Printf("%-*s reference %d inconnue [%ld Hz, %s]", w, name, kind, rate, coding);
      break;
  }
}

void PrintPayloadItem(Line& out, int w, const char* name, const SycItem& it) {
  const uint8_t* p = SycBytes(it);
  const int size = SycPayloadSize(it);
  // Used by each decoder whose payload is too short, and by kinds that have no decoder.
  auto generic = [&] {
    out.Printf("%-*s (%d -> 0x%lx)", w, name, it.length,
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(it.data)));
  };
  switch (it.code) {
    case SYC_PAROLA: {
      if (size < 6) return generic();
      // The length at offset 2 is clamped to the bytes after the 6-byte header, and Text also
      // stops at a NUL. A length of 4 over "bob\0" prints {bob}.
      int n = std::clamp<int>(SycGet16(p, 2), 0, size - 6);
      out.Printf("%-*s {", w, name);
      out.Text(p + 6, n);
      out.Printf("}");
      return;
    }
    case SYC_PREPROC:
      return PrintPreproc(out, w, name, it);
    case SYC_LNGST: case SYC_RUS_HLP: case SYC_POL_HLP: {
      // PrintLngst takes no width, so the name is padded into a local field first. Names longer
      // than 23 characters are cut there.
      char field[24];
      std::snprintf(field, sizeof field, "%-*s", w, name);
      return PrintLngst(out, field, it);
    }
    case SYC_BRA_HLP: {
      // Each field is bounded by the start of the next one, so an unterminated field cannot run
      // into its neighbour.
      if (size < SYC_BRA_SIZE) return generic();
      out.Printf("%-*s {ortho. : ", w, name);
      out.Text(p, SYC_BRA_PHONE);
      out.Printf(" / phone. : ");
      out.Text(p + SYC_BRA_PHONE, SYC_BRA_SYLLA - SYC_BRA_PHONE);
      out.Printf(" / sylla. : ");
      out.Text(p + SYC_BRA_SYLLA, SYC_BRA_ACCENT - SYC_BRA_SYLLA);
      out.Printf(" / accent : %d / gramm. : %d}", p[SYC_BRA_ACCENT], p[SYC_BRA_GRAMM]);
      return;
    }
    case SYC_PRO: {
      if (size < 4) return generic();
      out.Printf("%-*s ", w, name);
      out.Text(p + 4, size - 4);
      // The second number is printed only when it is nonzero: "ab,2,9" versus "ab,2".
      out.Printf(",%d", SycGet16(p, 0));
      if (int second = SycGet16(p, 2)) out.Printf(",%d", second);
      return;
    }
    case SYC_PHO: case SYC_PHO_PROSO:
      if (size < 8) return generic();
      return PrintPhoneme(out, w, name, it);
    case SYC_CRY:
      if (size < 4) return generic();
      out.Printf("%-*s %3d [%d]", w, name, SycGet16(p, 2), SycGet16(p, 0));
      return;
    case SYC_PHO_SYNC: {
      if (size < 4) return generic();
      const char ph[2] = {Line::Show(p[0]), Line::Show(p[1])};
      out.Printf("%-*s %*.*s %hd ech.", w, name, 2, 2, ph, SycGet16(p, 2));
      return;
    }
    case SYC_C_SIG: case SYC_C_SIG_FILE: {
      if (size < 28) return generic();
      SycSigDesc d;
      // Copying into a local struct reads the fields without relying on the payload's alignment.
      std::memcpy(&d, p, sizeof d);
      // byte_order 1 adds nothing, which leaves a trailing space after "Hz". Byte order 0 and
      // every other value are named.
      const char* order = d.byte_order == 1   ? ""
                          : d.byte_order == 0 ? "(gros-boutien)"
                                              : "(code d'ordre d'octet inconnu)";
      out.Printf("%-*s %s %lu bits %luHz %s", w, name,
                 Or(FIND(kSigCoding, d.coding), "code de codage inconnu"),
                 static_cast<unsigned long>(static_cast<uint32_t>(d.bits)),
                 static_cast<unsigned long>(static_cast<uint32_t>(d.rate)), order);
      return;
    }
    case SYC_EXCEPT: {
      if (size < static_cast<int>(sizeof(SycExcept))) return generic();
      // Each field is printed only up to its own size, so a field without a NUL stays inside the
      // record.
      const auto* e = reinterpret_cast<const SycExcept*>(p);
      out.Printf("%-*s {ortho[", w, name);
      out.Text(e->ortho, sizeof e->ortho);
      out.Printf("]\n\t\t  phone[");
      out.Text(e->phone, sizeof e->phone);
      out.Printf("]\n\t\t  reglo[");
      out.Text(e->reglo, sizeof e->reglo);
      out.Printf("]\n\t\t  gram[");
      out.Text(e->gram, sizeof e->gram);
      out.Printf("]\n\t\t  pars[");
      out.Text(e->pars, sizeof e->pars);
      out.Printf("]}");
      return;
    }
    case SYC_NOP:
      out.Printf("%-*s (%d / %ld)", w, name, it.length,
                 static_cast<long>(reinterpret_cast<uintptr_t>(it.data)));
      return;
    case SYC_CMDINIT: {
      if (size < 16) return generic();
      SycCmdInit c;
      std::memcpy(&c, p, sizeof c);
      out.Printf("%-*s {%s, %s, %lu, %d, %d, %d}", w, name, Or(FIND(kCmdInit, c.command), "?"),
                 Or(FIND(kCmdKind, c.kind), "?"), static_cast<unsigned long>(c.value), c.a, c.b,
                 c.c);
      return;
    }
    case SYC_DEF_SPELL:
      out.Printf("%-*s", w, name);
      // The payload is read as pairs of a character and a byte; an odd last byte is ignored.
      for (int i = 0; i + 1 < size; i += 2) out.Printf(" [%c,%u]", Line::Show(p[i]), p[i + 1]);
      return;
    case SYC_UAC_ID: {
      if (size < 4) return generic();
      // The count at 0 is clamped to the 4-byte ids that fit after the 4-byte header. The value at
      // 2 follows the ids, after a slash.
      const int n = std::clamp<int>(SycGet16(p, 0), 0, (size - 4) / 4);
      out.Printf("%-*s  #", w, name);
      for (int k = 0; k < n; ++k) out.Printf("%5ld ", static_cast<long>(SycGet32(p, 4 + 4 * k)));
      out.Printf("/ %d", SycGet16(p, 2));
      return;
    }
    case SYC_UAC_ID2:
      if (size < 8) return generic();
      out.Printf("%-*s  #%6ld / %d / %d - %d", w, name, static_cast<long>(SycGet32(p, 4)), p[2],
                 p[0], p[1]);
      return;
    case SYC_UAC_REF:
      return PrintUacRef(out, w, name, it);
    case SYC_UAC_FAC:
      return PrintUacFac(out, w, name, it);
    default:
      return generic();
  }
}

void PrintImmediate(Line& out, int w, const char* name, const SycItem& it) {
  // v is the value sign-extended from 32 bits, so 0xFFFFFFFF prints as -1.
  const long v = static_cast<int32_t>(it.value);
  const int number = SycNumber(it), subkind = SycSubkind(it);
  // A null label, meaning a value not in the table, prints as "? (# v)".
  auto labelled = [&](const char* label) {
    if (label)
      out.Printf("%-*s %s", w, name, label);
    else
      out.Printf("%-*s ? (# %ld)", w, name, v);
  };
  switch (it.code) {
    case SYC_NULL: case SYC_STRESS: case SYC_NIP:
      out.Printf("%-*s ", w, name);
      return;
    case SYC_LANG: return labelled(FIND(kLang, v));
    case SYC_DIACR: return labelled(FIND(kDiacr, v));
    case SYC_ALPHA: return labelled(FIND(kAlpha, v));
    case SYC_C_SEX: return labelled(FIND(kSex, v));
    case SYC_C_PRO: return labelled(FIND(kPro, v));
    case SYC_C_PHO: return labelled(FIND(kPho, v));
    case SYC_C_UAC: return labelled(FIND(kUac, v));
    // Any nonzero value counts as little-endian.
    case SYC_C_BOUT: return labelled(v ? "petit-boutien" : "gros-boutien");
    case F_SYC_C_DECODE_SPE:
      return labelled(v ? "Decode \"[number]\"" : "Pas de decodage \"[number]\"");
    case F_SYC_C_NONACC:
      return labelled(v ? "Suppression des accents des lettres" : "Lettres accentuees conservees");
    case SYC_VOX:
      // An index outside the voice list prints as the index plus one: with two voices, value 2
      // prints "? (# 3)".
      if (v >= 0 && v < SycVoiceCount())
        out.Printf("%-*s %s", w, name, SycVoiceName(static_cast<int>(v)));
      else
        out.Printf("%-*s ? (# %ld)", w, name, v + 1);
      return;
    case SYC_SUPSIL: case SYC_SWITCH: case SYC_PROMPT: case SYC_PURGE: case SYC_FLUSH:
    case SYC_MTV_TON: case SYC_MTV_VIT: case SYC_ALL_ACC_WORD: case SYC_ALL_ACCNT:
    case SYC_ALL_GRAPH: case SYC_ALL_GROUP: case SYC_ALL_CONST: case SYC_ALL_PHRID:
      out.Printf("%-*s %ld", w, name, v);
      return;
    case SYC_SIL:
      out.Printf("%-*s %ld ms", w, name, v);
      return;
    case SYC_CHARACT: case SYC_PARTIAL: case SYC_EOS: case SYC_BRACKET:
      out.Printf("%-*s {%d}", w, name, static_cast<int>(v));
      return;
    case SYC_PREPROC:
      return PrintPreproc(out, w, name, it);
    case SYC_SWITCH_TXT:
      // Subkind 6 and every other unlisted subkind fall to the default, which shows both subkind
      // and number.
      switch (subkind) {
        case 0: out.Printf("%-*s Usuel", w, name); return;
        case 1: out.Printf("%-*s Scientifique", w, name); return;
        case 2: out.Printf("%-*s Commercial", w, name); return;
        case 3: out.Printf("%-*s Telephone", w, name); return;
        case 4: out.Printf("%-*s Date = %d", w, name, number); return;
        case 5: out.Printf("%-*s Nombre Romain = %d", w, name, number); return;
        case 7: out.Printf("%-*s Punct Prononciation Level = %d", w, name, number); return;
        default: out.Printf("%-*s ? (%d # %d)", w, name, subkind, number); return;
      }
    case SYC_SGM:
      if (const char* label = SycSegmentLabel(subkind))
        out.Printf("%-*s %s # %d", w, name, label, number);
      else
        out.Printf("%-*s %d # %d", w, name, subkind, number);
      return;
    case SYC_PARAM:
      if (const char* pname = SycParamName(subkind))
        out.Printf("%-*s %s # %d", w, name, pname, number);
      else
        out.Printf("%-*s ?%d # %d", w, name, subkind, number);
      return;
    case SYC_NOP:
      out.Printf("%-*s (%d / %ld)", w, name, it.length, v);
      return;
    case SYC_CMDINIT:
      out.Printf("%-*s {%s, %s}", w, name, Or(FIND(kCmdInit, subkind), "?"),
                 Or(FIND(kCmdKind, number), "?"));
      return;
    case SYC_NOTIF:
      // The four value bytes print low byte first as characters, with NULs shown as '?'.
      out.Printf("%-*s (%d / %c%c%c%c)", w, name, it.length, Line::Show(it.value & 0xFF),
                 Line::Show((it.value >> 8) & 0xFF), Line::Show((it.value >> 16) & 0xFF),
                 Line::Show(it.value >> 24));
      return;
    case SYC_FIN:
      // Only the single values 1, 2, 4 and 8 are named. Any other value, including a combination
      // of them, prints in hex.
      switch (v) {
        case 1: out.Printf("%-*s MODE ", w, name); return;
        case 2: out.Printf("%-*s STREAM ", w, name); return;
        case 4: out.Printf("%-*s USER ", w, name); return;
        case 8: out.Printf("%-*s MASTER ", w, name); return;
        default: out.Printf("%-*s ERR (0x%x)", w, name, static_cast<unsigned>(it.value)); return;
      }
    default:
      out.Printf("%-*s %ld", w, name, v);
      return;
  }
}

}  // namespace

const char* SycItemText(const SycItem& it, bool with_name, bool with_payload) {
  // The returned pointer stays valid only until the same thread calls again.
  thread_local char buf[SYC_ITEM_TEXT_MAX];
  Line out(buf, SYC_ITEM_TEXT_MAX);
  // Width 16 left-justifies the name. With no name the width is 0, so only the separator remains,
  // e.g. " 5 ms".
  const int w = with_name ? 16 : 0;
  const char* name = with_name ? SycItemName(it) : "";

  // A length with no data cannot be decoded, so only the length and a '?' are shown.
  if (it.length != 0 && it.data == nullptr) {
    out.Printf("%-*s (%d -> ?)", w, name, it.length);
    return buf;
  }
  const bool text_kind = IsTextKind(it.code) || it.code == SYC_MTV_NAMEFIC;
  if (text_kind) {
    const char* open = it.code == SYC_MTV_NAMEFIC ? " " : " {";
    const char* close = it.code == SYC_MTV_NAMEFIC ? "" : "}";
    const char* text;
    int n;
    char value_bytes[4];
    // An immediate text item shows its four value bytes in memory order, up to the first NUL.
    if (it.length == 0) {
      std::memcpy(value_bytes, &it.value, 4);
      text = value_bytes;
      n = 4;
    } else {
      text = static_cast<const char*>(it.data);
      n = SycPayloadSize(it);
      // One trailing NUL and then one trailing newline are dropped, in that order: "hello\n\0"
      // prints hello, and "a\n\n" keeps one newline.
      if (n > 0 && text[n - 1] == '\0') --n;
      if (n > 0 && text[n - 1] == '\n') --n;
    }
    // Text is capped at 2046 - w characters, 2030 with a name, which gives a 2049-character line
    // with the braces. Text kinds return before the overflow check below.
    n = std::min(n, 2046 - w);
    out.Printf("%-*s%s", w, name, open);
    out.Text(text, n);
    out.Printf("%s", close);
    return buf;
  }
  if (it.length == 0) {
    PrintImmediate(out, w, name, it);
  } else if (!with_payload) {
    out.Printf("%-*s (%d -> 0x%lx)", w, name, it.length,
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(it.data)));
  } else {
    PrintPayloadItem(out, w, name, it);
  }
  constexpr int kLineLimit = 2048;
  // wanted() also counts text the buffer could not hold, so a line meant to be 5400 characters
  // long still triggers this. Only these two kinds are reported and cut to kLineLimit - 1; all
  // other kinds are bounded only by the buffer.
  if (out.wanted() >= kLineLimit && (it.code == SYC_PREPROC || it.code == SYC_UAC_FAC)) {
    SycTrace(SYC_TRACE_INTERVENTION, "%s",
             it.code == SYC_PREPROC
                 ? "MAX_VALEUR_LENGTH overflow in global/appl/appl.c. CRASH DOWN!!!\n"
                 : "depassement incontrole de MAX_VALEUR_LENGTH dans global/appl.c . CRASH "
                   "PROBABLE\n");
    out.Cut(kLineLimit - 1);
  }
  return buf;
}

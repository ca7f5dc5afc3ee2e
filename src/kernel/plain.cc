/*
 * Reads and writes items as text lines through the seven callbacks gathered in kSycPlainMethods.
 * OpenInput wraps a named file or stdin in a Reader. Each ReadItem call pulls lines with ReadLine
 * and makes a line not starting with "SYC_" a SYC_TXT item; other lines go through ParseItemLine
 * to a parser that either sets an immediate value or copies a payload into the Reader's buffer.
 * Refused lines are traced and skipped, so ReadItem loops until it has an item or meets the end.
 * ReadPayload hands that buffer out, in one or several calls, until the next ReadItem clears it,
 * and WriteItem prints each item's SycItemText form as one line.
 */
#include "kernel/plain.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/item_text.h"
#include "kernel/trace.h"
#include "kernel/voice_names.h"

namespace {

constexpr int kLineMax = 511;      // characters of one input line
// Size of the payload buffer; ParseLngst checks its text area against it, while the other parsers
// build payloads from one line of at most kLineMax characters.
constexpr int kPayloadMax = 2052;  // payload of the item last read

// State of one input stream, shared by ReadItem and ReadPayload: the item ReadItem returns leaves
// its payload here, and ReadPayload copies it out.
struct Reader {
  FILE* file = nullptr;
  bool owned = false;
  char line[kLineMax + 1];
  uint8_t payload[kPayloadMax];
  int payload_size = 0;
  int payload_taken = 0;
  bool error = false;
  // Set once ReadLine reports end of file or an error; from then on every ReadItem returns the
  // end-of-stream item, and error tells which of the two it was.
  bool end = false;
};

struct Writer {
  FILE* file = nullptr;
  bool owned = false;
};

// ---------------------------------------------------------------------------
// Tokens and numbers.

using Tokens = std::vector<std::string_view>;

// Returns the maximal runs of characters not in seps and drops empty runs, so "a,,b" with ","
// gives {"a", "b"}; the views point into s, which must outlive them.
Tokens Split(std::string_view s, std::string_view seps) {
  Tokens out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && seps.find(s[i]) != std::string_view::npos) ++i;
    size_t j = i;
    while (j < s.size() && seps.find(s[j]) == std::string_view::npos) ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// A whole token as a decimal integer within [lo, hi].
bool Number(std::string_view tok, long lo, long hi, long* out) {
  // The token is copied because strtol needs a NUL-terminated string; 20 characters plus the NUL
  // fit buf, and longer tokens are refused outright.
  if (tok.empty() || tok.size() > 20) return false;
  char buf[24];
  std::memcpy(buf, tok.data(), tok.size());
  buf[tok.size()] = '\0';
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(buf, &end, 10);
  // Refuses overflow, no digits, trailing characters such as "12x" and values outside [lo, hi]; a
  // leading sign is accepted, so "-2" passes when lo allows it.
  if (errno != 0 || end == buf || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool Number16(std::string_view tok, long* out) { return Number(tok, SHRT_MIN, SHRT_MAX, out); }
bool Number32(std::string_view tok, long* out) { return Number(tok, INT32_MIN, INT32_MAX, out); }

// The text between the first "{" and the last "}" after it (to the end when
// there is none); false without "{".
bool Braced(std::string_view rest, std::string_view* out) {
  size_t open = rest.find('{');
  if (open == std::string_view::npos) return false;
  std::string_view in = rest.substr(open + 1);
  // The last "}" is used, so "{a {b} c} tail" gives "a {b} c", and "{open" gives "open".
  size_t close = in.rfind('}');
  *out = close == std::string_view::npos ? in : in.substr(0, close);
  return true;
}

// ---------------------------------------------------------------------------
// Line parsers. Each fills the item (payload in the reader's buffer) or
// returns the refusal text.

struct Parse {
  Reader* r;
  std::string_view name;
  std::string_view rest;  // everything after the name token
  SycItem item;
  std::string refusal;  // empty when the line was accepted
  bool quiet = false;   // refusal already reported in full

  // The refusal texts are fixed texts with at most one %s.
  void Refuse(const char* format, std::string_view arg = {}) {
    // snprintf truncates at 600 characters instead of overflowing; arg becomes a std::string
    // because %s needs a NUL-terminated string.
    char buf[600];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(buf, sizeof buf, format, std::string(arg).c_str());
#pragma GCC diagnostic pop
    refusal = buf;
  }
  void Immediate(uint16_t code, uint32_t value) { item = SycImmediate(code, value); }
  // Copies size bytes into the reader's buffer and records size as the item length with value 0;
  // the bytes reach the caller only through ReadPayload. size must not exceed kPayloadMax.
  void Payload(uint16_t code, const void* bytes, int size) {
    std::memcpy(r->payload, bytes, static_cast<size_t>(size));
    r->payload_size = size;
    item.code = code;
    item.length = static_cast<int16_t>(size);
    item.value = 0;
  }
  // Tokens of rest split on blanks, commas, brackets, "#" and braces, so "[PHR] #4" gives PHR and
  // 4, and "hello,3" gives hello and 3.
  Tokens Args() const { return Split(rest, " \t\n,[]#{}"); }
};

// Takes the braced text as payload; only SYC_TXT gets a newline appended, so "SYC_TXT {abcdef}"
// yields the 7 bytes "abcdef\n", like a text line read with its newline.
void ParseText(Parse& p, uint16_t code) {
  std::string_view text;
  if (!Braced(p.rest, &text)) return p.Refuse("text item  -> %s not acceptable, ", p.name);
  std::string s(text);
  if (code == SYC_TXT) s.push_back('\n');
  p.Payload(code, s.data(), static_cast<int>(s.size()));
}

// Parses "name=text:" parts: a backslash takes the next character literally, so "a\:b" keeps its
// colon; ":" ends a part; only the first "=" separates name from text. Parts land in the payload
// in part-index order, not input order.
void ParseLngst(Parse& p) {
  std::string_view text;
  if (!Braced(p.rest, &text)) return p.Refuse("item textuel -> %s non acceptable, ", p.name);
  std::string part_text[LNG_PARTS];
  bool present[LNG_PARTS] = {};
  std::string cur_name, cur_text;
  bool have_eq = false, any = false;
  // Closes the part being built: an empty part (as in "::") is ignored, a part without "=" refuses
  // the whole line, and an unknown or repeated name is traced and dropped while the line is still
  // accepted.
  auto finish = [&]() -> bool {  // false refuses the line
    if (!any) return true;
    if (!have_eq) {
      p.Refuse("item SYC_LNGST -> %s non acceptable, ", cur_name);
      return false;
    }
    int part = -1;
    for (int k = 0; k < LNG_PARTS; ++k)
      if (cur_name == kSycLngstPartNames[k]) part = k;
    if (part < 0 || present[part]) {
      SycTrace(SYC_TRACE_ATTENTION, "item SYC_LNGST -> partie %s non acceptable\n",
               cur_name.c_str());
    } else {
      present[part] = true;
      part_text[part] = cur_text;
    }
    cur_name.clear();
    cur_text.clear();
    have_eq = any = false;
    return true;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      c = text[++i];
    } else if (c == ':') {
      any = true;
      if (!finish()) return;
      continue;
    } else if (c == '=' && !have_eq) {
      have_eq = any = true;
      continue;
    }
    any = true;
    (have_eq ? cur_text : cur_name).push_back(c);
  }
  if (!finish()) return;

  // Text area: a leading NUL so that no part lies at offset 0 (0 = absent).
  uint8_t buf[kPayloadMax] = {};
  // Header slots hold each present part's offset within the text area; absent parts keep 0 from
  // the zeroed buffer. Example: a first present part "the" gets offset 1 and takes 4 bytes with
  // its NUL, so the next part starts at 5.
  int area = 1;
  for (int k = 0; k < LNG_PARTS; ++k) {
    if (!present[k]) continue;
    int n = static_cast<int>(part_text[k].size()) + 1;
    if (SYC_LNGST_HEADER + area + n > kPayloadMax)
      return p.Refuse("item SYC_LNGST -> %s non acceptable, ", kSycLngstPartNames[k]);
    SycSet32(buf, 4 * k, area);
    std::memcpy(buf + SYC_LNGST_HEADER + area, part_text[k].c_str(), static_cast<size_t>(n));
    area += n;
  }
  p.Payload(SYC_LNGST, buf, SYC_LNGST_HEADER + area);
}

// Reads "ph p0 v0", then triples "duration pitch second"; each point keeps pitch and second as
// differences from the previous triple, so "a 120 80 50 125 82" stores p0 120, v0 80 and the point
// (50, 5, 2). Refusals are quiet because their message already quotes the whole line.
void ParsePho(Parse& p) {
  auto refuse = [&] {
    p.Refuse("%s", "ligne SYC_PHO incorrecte (ignoree) :\nSYC_PHO\t" + std::string(p.rest) + "\n");
    p.quiet = true;
  };
  Tokens t = Split(p.rest, " \t\n\r\v\f[,]");
  if (t.empty() || t[0].size() > 2) return refuse();
  SycPhoRecord rec{};
  rec.phoneme[0] = t[0][0];
  rec.phoneme[1] = t[0].size() > 1 ? t[0][1] : ' ';
  if (t.size() == 1) {
    rec.p0 = 100;
    return p.Payload(SYC_PHO, &rec, SycPhoLength(0));
  }
  long p0, v0;
  // After the phoneme come exactly two numbers and then whole triples, so 2 or 5 tokens are
  // refused.
  if (t.size() < 3 || (t.size() - 3) % 3 != 0 || !Number(t[1], 0, 1000, &p0) ||
      !Number16(t[2], &v0))
    return refuse();
  rec.p0 = static_cast<int16_t>(p0);
  rec.v0 = static_cast<int16_t>(v0);
  long pitch = p0, second = v0;
  int n = 0;
  for (size_t i = 3; i < t.size(); i += 3) {
    long pos, pi, se;
    // Duration must fit 0..255, and pitch 0..1000 with a change of at most 127 either way so it
    // fits int8_t; the second must fit 32 bits and change by at most 32767.
    if (!Number(t[i], 0, 255, &pos) || !Number(t[i + 1], 0, 1000, &pi) ||
        pi - pitch > 127 || pitch - pi > 127 || !Number32(t[i + 2], &se) ||
        se - second > 32767 || second - se > 32767)
      return refuse();
    long dp = pi - pitch, ds = se - second;
    if (n < SYC_PHO_MAX_POINTS) {
      rec.point[n] = {static_cast<uint8_t>(pos), static_cast<int8_t>(dp), static_cast<int16_t>(ds)};
      ++n;
    } else {
      // Later points are merged into the tenth; a merge that no longer fits
      // the point's fields refuses the line rather than wrapping.
      SycPhoPoint& last = rec.point[SYC_PHO_MAX_POINTS - 1];
      // The merge adds durations and deltas, so a tenth point (10, 1, 1) absorbing (10, 1, 1)
      // becomes (20, 2, 2) while n stays 10.
      long d = last.duration + pos, mp = last.pitch + dp, ms = last.second + ds;
      if (d > 255 || mp < -128 || mp > 127 || ms < SHRT_MIN || ms > SHRT_MAX) return refuse();
      last = {static_cast<uint8_t>(d), static_cast<int8_t>(mp), static_cast<int16_t>(ms)};
    }
    pitch = pi;
    second = se;
  }
  rec.n = static_cast<int16_t>(n);
  p.Payload(SYC_PHO, &rec, SycPhoLength(n));
}

void ParseItemLine(Parse& p) {
  const std::string name(p.name);
  const int code = SycCodeOfName(name.c_str());
  Tokens a = p.Args();
  long v = 0, w = 0;
  switch (code) {
    case SYC_TXT: case SYC_ORTHO: case SYC_PTM_WORD: case SYC_PTM_SEPR: case SYC_EXCEPT_ORTHO:
    case SYC_EXCEPT_PHONE: case SYC_SIG_FILE: case SYC_VOX_NAME: case SYC_GRAPHON:
    case SYC_ALL_TRAN: case SYC_ALL_PARS: case SYC_ALL_PRE_SEPR: case SYC_ALL_MOR_SEPR:
    case SYC_ALL_PRE_WORD: case SYC_ALL_MOR_WORD: case SYC_ESP_FRA: case SYC_SLCTUAC:
    case SYC_SLCTUND: case SYC_INFOUAC:
      return ParseText(p, static_cast<uint16_t>(code));
    // These codes are read as SYC_TXT items, so "SYC_WORD {dog}" prints back as "SYC_TXT {dog}"
    // with "dog\n" as payload.
    case SYC_CHARACT: case SYC_WORD: case SYC_PARTIAL: case SYC_PUNCT: case SYC_EOS:
    case SYC_TAG: case SYC_BRACKET: case SYC_XSC:
      return ParseText(p, SYC_TXT);
    case SYC_LNGST:
      return ParseLngst(p);
    case SYC_ALPHA: {
      std::string_view t = a.empty() ? std::string_view() : a[0];
      if (t == "iso" || t == "ISO") return p.Immediate(SYC_ALPHA, 11);
      if (t == "dos" || t == "DOS") return p.Immediate(SYC_ALPHA, 0);
      if (t == "cp1251" || t == "CP1251") return p.Immediate(SYC_ALPHA, 13);
      if (t == "cp866" || t == "CP866") return p.Immediate(SYC_ALPHA, 12);
      return p.Refuse("item code alpha-> %s non acceptable, ", t);
    }
    case SYC_VOX: {
      std::string voice = a.empty() ? std::string() : std::string(a[0].substr(0, 62));
      int index = SycVoiceIndex(voice.c_str());
      if (index < 0) return p.Refuse("item param voix -> %s non acceptable, ", voice);
      return p.Immediate(SYC_VOX, static_cast<uint32_t>(index));
    }
    case SYC_PRO: {
      if (a.size() < 2 || a.size() > 3 || !Number16(a[1], &v) || (a.size() == 3 && !Number16(a[2], &w)))
        return p.Refuse("item %s not acceptable, ", p.name);
      uint8_t buf[kPayloadMax];
      SycSet16(buf, 0, static_cast<int>(v));
      SycSet16(buf, 2, static_cast<int>(w));
      std::memcpy(buf + 4, a[0].data(), a[0].size());
      return p.Payload(SYC_PRO, buf, 4 + static_cast<int>(a[0].size()));
    }
    case SYC_PHO:
      return ParsePho(p);
    case SYC_CRY: {
      if (a.size() != 2 || !Number16(a[0], &v) || !Number16(a[1], &w))
        return p.Refuse("item %s not acceptable, ", p.name);
      uint8_t buf[4];
      SycSet16(buf, 2, static_cast<int>(v));
      SycSet16(buf, 0, static_cast<int>(w));
      return p.Payload(SYC_CRY, buf, 4);
    }
    case SYC_SIL:
      // SYC_SIL needs a duration of at least 1, SYC_SUPSIL allows 0, and SYC_FLUSH may omit its
      // number, which then stays 0.
      if (a.empty() || !Number(a[0], 1, INT32_MAX, &v)) return p.Refuse("incorrect item SYC_SIL , ");
      return p.Immediate(SYC_SIL, static_cast<uint32_t>(v));
    case SYC_SUPSIL:
      if (a.empty() || !Number(a[0], 0, INT32_MAX, &v))
        return p.Refuse("incorrect item SYC_SUPSIL , ");
      return p.Immediate(SYC_SUPSIL, static_cast<uint32_t>(v));
    case SYC_FLUSH:
      if (!a.empty() && !Number(a[0], 0, INT32_MAX, &v))
        return p.Refuse("incorrect item SYC_FLUSH , ");
      return p.Immediate(SYC_FLUSH, static_cast<uint32_t>(v));
    case SYC_PARAM: {
      int param = 0;
      if (!a.empty()) {
        if (a[0] == "MOD_PITCH") param = MOD_PITCH;
        if (a[0] == "MOD_DUREE") param = MOD_DUREE;
        if (a[0] == "MOD_VOLUM") param = MOD_VOLUM;
      }
      if (param == 0 || a.size() < 2 || !Number16(a[1], &v))
        return p.Refuse("item %s not acceptable, ", p.name);
      return p.Immediate(SYC_PARAM, SycMakeValue(static_cast<int>(v), param));
    }
    case SYC_PROMPT: case SYC_ALL_ACC_WORD: case SYC_ALL_ACCNT: case SYC_ALL_GRAPH:
    case SYC_ALL_GROUP: case SYC_ALL_CONST: case SYC_ALL_PHRID: {
      if (!a.empty() && Number32(a[0], &v))
        return p.Immediate(static_cast<uint16_t>(code), static_cast<uint32_t>(v));
      switch (code) {
        case SYC_PROMPT: return p.Refuse(" incorrect item SYC_PROMPT, ");
        case SYC_ALL_ACC_WORD: return p.Refuse(" incorrect item SYC_ALL_ACC_WORD , ");
        case SYC_ALL_ACCNT: return p.Refuse("item SYC_ALL_ACCNT incorrect, ");
        case SYC_ALL_GRAPH: return p.Refuse("item SYC_ALL_GRAPH incorrect, ");
        case SYC_ALL_GROUP: return p.Refuse("item SYC_ALL_GROUP incorrect, ");
        case SYC_ALL_CONST: return p.Refuse("item SYC_ALL_CONST incorrect, ");
        default: return p.Refuse("item SYC_ALL_PHRID incorrect, ");
      }
    }
    case SYC_SGM: {
      long kind = 0, number = 0;
      if (!a.empty()) {
        std::string label(a[0]);
        int k = SycSegmentOfLabel(label.c_str());
        if (k >= 0)
          kind = k;
        else if (!Number16(a[0], &kind))
          return p.Refuse("item %s not acceptable, ", p.name);
      }
      if (a.size() > 1 && !Number16(a[1], &number))
        return p.Refuse("item %s not acceptable, ", p.name);
      return p.Immediate(SYC_SGM, SycMakeValue(static_cast<int>(number), static_cast<int>(kind)));
    }
    case SYC_PAROLA: {
      std::string_view text;
      if (!Braced(p.rest, &text)) return p.Refuse("item SYC_PAROLA -> %s not acceptable, ", p.name);
      text = text.substr(0, text.find_first_of(":()"));
      uint8_t buf[kPayloadMax] = {};
      const int n = static_cast<int>(text.size());
      buf[0] = 200;
      buf[1] = 23;
      // Layout: two fixed bytes, n + 1 as a 16-bit value at offset 2, two zero bytes, the text and
      // one zero byte from the zeroed buffer; "bob" gives 4 at offset 2 and a size of 3 + 7 = 10.
      SycSet16(buf, 2, n + 1);
      std::memcpy(buf + 6, text.data(), text.size());
      return p.Payload(SYC_PAROLA, buf, n + 7);
    }
    case SYC_DEF_SPELL: {
      uint8_t buf[kPayloadMax];
      int size = 0;
      // Reads pairs of a letter and a 0..255 number, keeping only the first character of each
      // letter token; "a 3 b 200 c" gives two pairs and drops the unpaired "c".
      for (size_t i = 0; i + 1 < a.size(); i += 2) {
        if (!Number(a[i + 1], 0, 255, &v)) return p.Refuse("item %s not acceptable, ", p.name);
        buf[size++] = static_cast<uint8_t>(a[i][0]);
        buf[size++] = static_cast<uint8_t>(v);
      }
      if (size == 0) return p.Refuse("item %s not acceptable, ", p.name);
      return p.Payload(SYC_DEF_SPELL, buf, size);
    }
    case SYC_LANG: case SYC_DIACR: case SYC_C_SEX: case SYC_C_PRO: case SYC_C_PHO:
    case SYC_C_UAC: case SYC_C_SIG: case SYC_C_SIG_FILE: case SYC_NOTIF: case SYC_CMDINIT:
    case SYC_BRA_HLP: case SYC_GER_HLP: case SYC_SPA_HLP: case SYC_FRA_HLP: case SYC_ITA_HLP:
    case SYC_RUS_HLP: case SYC_POL_HLP:
      return p.Refuse("item %s ignored, ", p.name);
    case SYC_NULL: case SYC_UAC: case SYC_UAC_ID: case SYC_UAC_ID2: case SYC_UAC_REF:
    case SYC_UAC_FAC: case SYC_PHO_SYNC:
      return p.Refuse("item %s non acceptable, ", p.name);
    case SYC_SIG: case SYC_NIP: case SYC_NOP: case SYC_FIN:
      return p.Refuse("item %s not acceptable, ", p.name);
    case SYC_SWITCH:
      return p.Refuse("ignored item SYC_SWITCH , ");
    default:
      return p.Refuse(" incorrect code SYC (%s), ", p.name);
  }
}

// Reads one line into r->line; returns its length, or -1 at the end of the
// file or on an error. *newline tells whether the line ended with one.
int ReadLine(Reader* r, bool* newline) {
  // Stops after kLineMax characters, so a 600-character line comes back as 511 characters without
  // a newline and then the remaining 89 with one.
  int n = 0;
  *newline = false;
  while (n < kLineMax) {
    int c = std::getc(r->file);
    if (c == EOF) break;
    if (c == '\n') {
      *newline = true;
      break;
    }
    r->line[n++] = static_cast<char>(c);
  }
  r->line[n] = '\0';
  // -1 only when nothing was read and no newline was seen, so an empty line returns 0 and still
  // becomes an item.
  if (n == 0 && !*newline) return -1;
  // Text files written on other systems end their lines with CR LF.
  if (*newline && n > 0 && r->line[n - 1] == '\r') r->line[--n] = '\0';
  return n;
}

SycItem FinStream() { return SycImmediate(SYC_FIN, SYC_FIN_STREAM); }

// ---------------------------------------------------------------------------
// The seven methods.

void* OpenInput(const char* name) {
  FILE* f = stdin;
  bool owned = false;
  if (name && name[0]) {
    f = std::fopen(name, "r");
    if (!f) {
      SycTrace(SYC_TRACE_PERTE, "-> impossible to open input %s in fopen_nos_in() in :\n", name);
      return nullptr;
    }
    owned = true;
  }
  auto* r = new (std::nothrow) Reader;
  if (!r) {
    SycTrace(SYC_TRACE_PERTE, "-> malloc() error in fopen_nos_in() in :\n");
    if (owned) std::fclose(f);
    return nullptr;
  }
  r->file = f;
  r->owned = owned;
  return r;
}

void CloseInput(void* state) {
  auto* r = static_cast<Reader*>(state);
  if (!r) return;
  // Closes only a stream OpenInput opened itself; stdin and a stream from SycPlainOpenStream stay
  // open, and a null state is ignored.
  if (r->owned) std::fclose(r->file);
  delete r;
}

SycItem ReadItem(void* state) {
  auto* r = static_cast<Reader*>(state);
  // Clearing the payload first means ReadPayload never returns bytes of an earlier item, including
  // after a refused line or at the end.
  r->payload_size = r->payload_taken = 0;
  // Only calls after the one that met the end are traced; that first call returns the end item
  // silently unless it met a read error.
  if (r->end) {
    SycTrace(SYC_TRACE_PLAIN, "Lecture plain sur stream fermé.\n");
    return FinStream();
  }
  for (;;) {
    bool newline;
    int n = ReadLine(r, &newline);
    if (n < 0) {
      r->end = true;
      // ferror tells a read error from a plain end of file; errno is kept before the trace call
      // can change it.
      r->error = std::ferror(r->file) != 0;
      if (r->error) {
        int e = errno;
        SycTrace(SYC_TRACE_PLAIN, "Erreur de lecture plain%s,\n\tferror= %d, errno= %d,\n\t%s .\n",
                 std::feof(r->file) ? " (eof detecte)" : "", r->error ? 1 : 0, e,
                 std::strerror(e));
      }
      return FinStream();
    }
    std::string_view line(r->line, static_cast<size_t>(n));
    if (line.substr(0, 4) != "SYC_") {
      if (line == "}") continue;
      Parse p{r, {}, {}, {}, {}, false};
      std::string text(line);
      if (newline) text.push_back('\n');
      p.Payload(SYC_TXT, text.data(), static_cast<int>(text.size()));
      return p.item;
    }
    // The name ends at the first separator; a NUL inside the line ends it.
    line = line.substr(0, std::strlen(r->line));
    // The rest of the line starts after the blank or tab that ends the name.
    size_t end = line.find_first_of(" \t\n,[]#{}");
    std::string_view rest;
    if (end != std::string_view::npos)
      rest = line.substr(line[end] == ' ' || line[end] == '\t' ? end + 1 : end);
    Parse p{r, line.substr(0, end), rest, {}, {}, false};
    ParseItemLine(p);
    if (p.refusal.empty()) return p.item;
    r->payload_size = 0;
    SycTrace(SYC_TRACE_ATTENTION, "%s", p.refusal.c_str());
    // Quiet refusals already quote the whole line, so the extra line showing rest is left out.
    if (!p.quiet)
      SycTrace(SYC_TRACE_ATTENTION, "nosy line ignored: ... %s\n", std::string(p.rest).c_str());
  }
}

int ReadPayload(void* state, int count, void* dest) {
  auto* r = static_cast<Reader*>(state);
  // A negative count is taken as its magnitude. Example: a 7-byte payload read with counts 3, 8
  // and 8 returns 3, 4 and 0.
  if (count < 0) count = -count;
  int n = std::min(count, r->payload_size - r->payload_taken);
  if (n <= 0) return 0;
  std::memcpy(dest, r->payload + r->payload_taken, static_cast<size_t>(n));
  r->payload_taken += n;
  return n;
}

void* OpenOutput(const char* name) {
  FILE* f = stdout;
  bool owned = false;
  if (name && name[0]) {
    f = std::fopen(name, "w");
    if (!f) {
      SycTrace(SYC_TRACE_PERTE, "-> impossible to open output %s in fopen_nos_out() in :\n", name);
      return nullptr;
    }
    owned = true;
  }
  auto* w = new (std::nothrow) Writer{f, owned};
  if (!w && owned) std::fclose(f);
  return w;
}

void CloseOutput(void* state) {
  auto* w = static_cast<Writer*>(state);
  if (!w) return;
  // An owned file is closed; stdout is only flushed so its buffered lines are not lost.
  if (w->owned)
    std::fclose(w->file);
  else
    std::fflush(w->file);
  delete w;
}

int WriteItem(void* state, const SycItem* item) {
  auto* w = static_cast<Writer*>(state);
  // Each item becomes one line, flushed at once; the return value is the item's length, not the
  // number of characters written.
  std::fputs(SycItemText(*item, true, true), w->file);
  std::fputc('\n', w->file);
  std::fflush(w->file);
  return item->length;
}

}  // namespace

const SycMethods kSycPlainMethods = {OpenInput,  CloseInput,  ReadItem, ReadPayload,
                                     OpenOutput, CloseOutput, WriteItem};

// owned stays false, so close_input frees the Reader but leaves in open for the caller to close;
// returns null when allocation fails.
void* SycPlainOpenStream(FILE* in) {
  auto* r = new (std::nothrow) Reader;
  if (r) r->file = in;
  return r;
}

// \proso entries: phones with their prosody written in the text, turned
// into SYC_PHO records (and SYC_SIL for silences).
#include <algorithm>
#include <cstring>

#include "kernel/stream.h"
#include "kernel/trace.h"
#include "modules/predoc/predoc_state.h"

namespace predoc {
namespace {

constexpr const char* kSource = "FRONT\\PREDOC\\SYC_PPD";
constexpr int kMaxTokens = kBufSize / 2 + 1;
constexpr int kMaxMarks = kBufSize / 5 + 1;

bool Separator(char c) { return std::strchr(" \t\n\r\v\f[,]", c) != nullptr && c != '\0'; }

struct Token {
  int start, len;
  int marks_to;  // notification markers before it: marks[previous marks_to .. marks_to)
};

struct Tokens {
  Token tok[kMaxTokens];
  int count = 0;
  int marks[kMaxMarks];  // positions of the markers in the argument
  int mark_count = 0;
};

// Splits the argument; a token that begins with the notification marker
// gives its four bytes to a SYC_NOTIF and the rest of it (or the next token)
// takes its place.
void Split(const State& st, const char* s, int n, Tokens* t) {
  int i = 0;
  while (i < n) {
    if (Separator(s[i])) {
      ++i;
      continue;
    }
    if (static_cast<uint8_t>(s[i]) == st.marker) {
      if (i + 4 >= n) break;  // a marker without its value ends the entry
      if (t->mark_count < kMaxMarks) t->marks[t->mark_count++] = i;
      i += 5;
      continue;
    }
    const int start = i;
    while (i < n && !Separator(s[i]) && static_cast<uint8_t>(s[i]) != st.marker) ++i;
    if (t->count < kMaxTokens) t->tok[t->count++] = {start, i - start, t->mark_count};
  }
}

// A whole token as a decimal number within [lo, hi].
bool Number(const char* s, int n, long lo, long hi, long* out) {
  int i = 0;
  bool negative = false;
  if (i < n && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  if (i >= n) return false;
  long v = 0;
  for (; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = std::min(v * 10 + (s[i] - '0'), 1L << 40);
  }
  v = negative ? -v : v;
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

struct Parser {
  State& st;
  const char* s;
  int n;
  Tokens& t;
  int next = 0;        // next token
  int marks_done = 0;  // markers already written

  void Marks(int to) {
    for (; marks_done < to; ++marks_done) PutNotif(st, reinterpret_cast<const uint8_t*>(s + t.marks[marks_done] + 1));
  }
  // The next token, its markers written first; false when none is left.
  bool Take(const char** p, int* len) {
    if (next >= t.count) return false;
    const Token& k = t.tok[next++];
    Marks(k.marks_to);
    *p = s + k.start;
    *len = k.len;
    return true;
  }
  bool NextIsNumber() const {
    if (next >= t.count) return false;
    const char c = s[t.tok[next].start];
    return c >= '0' && c <= '9';
  }
  bool TakeNumber(long lo, long hi, long* v) {
    const char* p;
    int len;
    return Take(&p, &len) && Number(p, len, lo, hi, v);
  }

  // One group: a silence or a phone; false on a syntax error.
  bool Group() {
    const char* p;
    int len;
    Take(&p, &len);
    static const char* const kSilence[] = {"sil", "SIL", "Sil", "silence", "SILENCE", "Silence"};
    for (const char* word : kSilence) {
      if (static_cast<int>(std::strlen(word)) == len && std::memcmp(p, word, static_cast<size_t>(len)) == 0) {
        long ms;
        if (!TakeNumber(1, INT32_MAX, &ms)) return false;
        SycItem sil = SycImmediate(SYC_SIL, static_cast<uint32_t>(ms));
        SycPut(st.task, &sil);
        return true;
      }
    }
    const char* code = ProsodyLabel(Language(st), p, len);
    if (!code) return false;
    SycPhoRecord rec{};
    rec.phoneme[0] = code[0];
    rec.phoneme[1] = code[1] ? code[1] : ' ';
    rec.p0 = 100;
    int points = 0;
    if (NextIsNumber()) {
      long p0, v0;
      if (!TakeNumber(0, 1000, &p0) || !TakeNumber(-32768, 32767, &v0)) return false;
      rec.p0 = static_cast<int16_t>(p0);
      rec.v0 = static_cast<int16_t>(v0);
      long pitch = p0, second = v0;
      while (NextIsNumber() && points < SYC_PHO_MAX_POINTS) {
        long d, f, v;
        if (!TakeNumber(0, 255, &d) || !TakeNumber(0, 1000, &f) || f - pitch > 127 || pitch - f > 127 ||
            !TakeNumber(-32768, 32767, &v) || v - second > 32767 || second - v > 32767)
          return false;
        rec.point[points++] = {static_cast<uint8_t>(d), static_cast<int8_t>(f - pitch),
                               static_cast<int16_t>(v - second)};
        pitch = f;
        second = v;
      }
    }
    rec.n = static_cast<int16_t>(points);
    SycPutData(st.task, SYC_PHO, &rec, SycPhoLength(points));
    return true;
  }
};

}  // namespace

void ProsodyEntry(State& st, const char* arg, int n) {
  if (!arg || n <= 0) return;
  static Tokens tokens;  // large: kept out of the stack; entries never nest
  tokens = Tokens{};
  Split(st, arg, n, &tokens);
  Parser parser{st, arg, n, tokens};
  while (parser.next < tokens.count) {
    if (!parser.Group()) {
      char shown[65];
      int k = 0;
      for (; k < n && k < 64 && arg[k] != '\0'; ++k) shown[k] = arg[k];
      shown[k] = '\0';
      SycTraceWhere(st.task, kSource, __LINE__);
      SycTrace(SYC_TRACE_ATTENTION, "%s%s...\n", "syntax error on prosodic entry : ", shown);
      break;
    }
  }
  // The client's notifications are kept even when the entry is dropped.
  parser.Marks(tokens.mark_count);
}

}  // namespace predoc

// The in-text commands: the table of the 42 commands, the recogniser that
// runs at a backslash, and the conversions of the arguments.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "kernel/trace.h"
#include "kernel/voice_names.h"
#include "modules/predoc/predoc_state.h"

namespace predoc {
namespace {

// kNone commands are matched only in the first pass of RecogniseCommand; kOptional ones may appear
// without braces, kRequired ones need {argument}.
enum Rule { kNone, kRequired, kOptional };
enum Conv {
  kNoConv, kAlphabet, kNegate, kSpeed, kAbsSpeed, kPause, kVoice, kFile, kSkip, kDiacr, kNotif, kRaw,
  kEnd,
};

struct Entry {
  const char* name;
  uint16_t code;
  // Below zero the argument becomes a payload, zero makes it an immediate integer, and above zero
  // it is a subkind packed with the number by SycMakeValue.
  int param;
  Conv conv;
  Rule rule;
  int level;  // number of the commands without argument
};

// Order matters only for ties in the longest-name search, where the earlier entry stays. "R+"
// cannot swallow "R++" because a no-argument name must be followed by a blank. The empty name
// catches a bare "{...}", and the "ZZZZZZ" entry is never matched.
const Entry kCommands[42] = {
    {"u", SYC_SWITCH_TXT, 0, kNoConv, kNone, 1},
    {"s", SYC_SWITCH_TXT, 1, kNoConv, kNone, 1},
    {"c", SYC_SWITCH_TXT, 2, kNoConv, kNone, 1},
    {"t", SYC_SWITCH_TXT, 3, kNoConv, kNone, 1},
    {"d", SYC_SWITCH_TXT, 4, kNoConv, kNone, 1},
    {"a", SYC_SWITCH_TXT, 6, kNoConv, kNone, 1},
    {"R-", SYC_SWITCH_TXT, 5, kNoConv, kNone, 0},
    {"R+", SYC_SWITCH_TXT, 5, kNoConv, kNone, 1},
    {"R++", SYC_SWITCH_TXT, 5, kNoConv, kNone, 2},
    {"P-", SYC_SWITCH_TXT, 7, kNoConv, kNone, 0},
    {"P+", SYC_SWITCH_TXT, 7, kNoConv, kNone, 1},
    {"P++", SYC_SWITCH_TXT, 7, kNoConv, kNone, 2},
    {"alpha", SYC_ALPHA, -1, kAlphabet, kRequired, 1},
    {"pitch", SYC_PARAM, 10, kNoConv, kOptional, 1},
    {"abspitch", SYC_PARAM, 18, kNoConv, kOptional, 1},
    {"tempo", SYC_PARAM, 11, kNegate, kRequired, 1},
    {"duree", SYC_PARAM, 11, kNoConv, kOptional, 1},
    {"duration", SYC_PARAM, 11, kNoConv, kOptional, 1},
    {"speed", SYC_PARAM, 15, kSpeed, kOptional, 1},
    {"vitesse", SYC_PARAM, 15, kSpeed, kOptional, 1},
    {"dureeabs", SYC_PARAM, 16, kNoConv, kOptional, 1},
    {"absduration", SYC_PARAM, 16, kNoConv, kOptional, 1},
    {"absspeed", SYC_PARAM, 17, kAbsSpeed, kOptional, 1},
    {"vitesseabs", SYC_PARAM, 17, kAbsSpeed, kOptional, 1},
    {"gain", SYC_PARAM, 12, kNoConv, kRequired, 1},
    {"prompt", SYC_PROMPT, 0, kNoConv, kRequired, 1},
    {"pause", SYC_SIL, -1, kPause, kRequired, 1},
    {"vox", SYC_VOX, -1, kVoice, kRequired, 1},
    {"audio", SYC_SIG_FILE, -1, kFile, kRequired, 1},
    {"IGNORE", SYC_NOP, -1, kSkip, kRequired, 1},
    {"", SYC_NOP, -1, kSkip, kRequired, 1},
    {"diacr", SYC_DIACR, -1, kDiacr, kRequired, 1},
    {"notif", SYC_NOTIF, -1, kNotif, kRequired, 1},
    {"rspl<", SYC_SGM, 24, kNoConv, kRequired, 1},
    {"rspl>", SYC_SGM, 25, kNoConv, kRequired, 1},
    {"emph<", SYC_SGM, 32, kNoConv, kRequired, 1},
    {"emph>", SYC_SGM, 33, kNoConv, kRequired, 1},
    {"repr", SYC_SGM, 50, kNoConv, kRequired, 1},
    {"raw", SYC_NULL, -1, kRaw, kRequired, 1},
    {"phone", SYC_EXCEPT, -1, kNoConv, kRequired, 1},
    {"proso", SYC_PHO, -1, kNoConv, kRequired, 1},
    {"ZZZZZZ", SYC_NULL, -1, kEnd, kRequired, 1},
};

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The integer at the start of the text (blanks, sign, digits), clamped to
// the range of a 32-bit number; 0 when there is none.
long long Integer(const char* s, int n) {
  int i = 0;
  while (i < n && Blank(s[i])) ++i;
  bool negative = false;
  if (i < n && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  long long v = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') {
    // Capping at each digit keeps v from overflowing: "-99999999999" gives -2147483647, and "
    // +42x" gives 42.
    v = std::min<long long>(v * 10 + (s[i++] - '0'), INT_MAX);
  }
  return negative ? -v : v;
}

// The argument up to its first character of the set (at most max).
int CutAt(const char* s, int n, const char* set, int max) {
  // strlen excludes the set's NUL, so a zero byte in s does not stop the count.
  int k = 0;
  while (k < n && k < max && !std::memchr(set, s[k], std::strlen(set))) ++k;
  return k;
}

// False when s is shorter than what; n counts bytes of s, which need not end in a NUL.
bool Prefix(const char* s, int n, const char* what) {
  const int k = static_cast<int>(std::strlen(what));
  return n >= k && std::memcmp(s, what, static_cast<size_t>(k)) == 0;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "code,length," then hexadecimal byte pairs.
bool RawItem(const char* s, int n, Command* cmd) {
  int i = 0;
  auto number = [&](long long* out) {
    const int from = i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    // Each number is one to six digits followed by a comma, so a code above 0xFFFF is caught by
    // the range check below.
    if (i == from || i - from > 6 || i >= n || s[i] != ',') return false;
    *out = Integer(s + from, i - from);
    ++i;
    return true;
  };
  long long code, length;
  if (!number(&code) || !number(&length) || code > 0xFFFF || length > 32767) return false;
  int count = 0;
  // Stops at the first pair that is not two hex digits, at an odd last character, or at kBufMax
  // bytes.
  while (i + 1 < n && count < kBufMax) {
    const int hi = Hex(s[i]), lo = Hex(s[i + 1]);
    if (hi < 0 || lo < 0) break;
    cmd->arg[count++] = static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  SycItem& it = cmd->item;
  it.code = static_cast<uint16_t>(code);
  // The declared length shrinks to the bytes actually given: "5,9,4142" yields a 2-byte payload
  // that points into cmd->arg.
  const int size = std::min<int>(static_cast<int>(length), count);
  if (length != 0 && size > 0) {
    it.length = static_cast<int16_t>(size);
    it.data = cmd->arg;
    it.value = 0;
  } else {
    uint8_t b[4] = {};
    std::memcpy(b, cmd->arg, static_cast<size_t>(std::min(count, 4)));
    it.length = 0;
    it.data = nullptr;
    // With length 0 or no bytes, up to four bytes are packed little-endian: "7,0,0102" gives code
    // 7 and value 0x0201.
    it.value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  }
  return true;
}

// Silence length: a number, then "s" for seconds, "mn" for minutes, else
// milliseconds.
bool Pause(const char* s, int n, uint32_t* out) {
  int i = 0;
  while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
  const int from = i;
  while (i < n && !std::strchr(" ms\t\n", s[i])) ++i;
  long long v = Integer(s + from, i - from);
  while (i < n && s[i] != 's' && s[i] != 'm') ++i;
  if (i < n && s[i] == 's') {
    v *= 1000;
  } else if (i + 1 < n && s[i] == 'm' && s[i + 1] == 'n') {
    v *= 60000;
  }
  if (v <= 0) return false;  // a silence lasts some time
  *out = static_cast<uint32_t>(std::min<long long>(v, INT_MAX));
  return true;
}

// Runs the entry's conversion on the stored item; false voids the item.
bool Convert(const Entry& e, const char* arg, int n, Command* cmd) {
  SycItem& it = cmd->item;
  // The number packed by RecogniseCommand from the braced argument; Convert runs only for commands
  // written with braces.
  const int16_t number = SycNumber(it);
  switch (e.conv) {
    case kNoConv:
    case kSkip:
    case kEnd:
      return true;
    case kAlphabet: {
      // Only the first word is tested, as a prefix, so "iso-8859-1" and "cp1251x" are both
      // accepted; any other word voids the item.
      const int k = CutAt(arg, n, " \t\r\n\v\f", n);
      int code = -1;
      // The engine's own set, Windows-1252, is the one "iso" names: its
      // bytes pass unconverted.
      if (Prefix(arg, k, "iso") || Prefix(arg, k, "ISO") || Prefix(arg, k, "cp1252") ||
          Prefix(arg, k, "CP1252") || Prefix(arg, k, "windows-1252"))
        code = SYC_ALPHA_ISO;
      else if (Prefix(arg, k, "dos") || Prefix(arg, k, "DOS")) code = SYC_ALPHA_DOS;
      else if (Prefix(arg, k, "cp1251") || Prefix(arg, k, "CP1251")) code = SYC_ALPHA_CP1251;
      else if (Prefix(arg, k, "cp866") || Prefix(arg, k, "CP866")) code = SYC_ALPHA_CP866;
      if (code < 0) return false;
      it = SycImmediate(SYC_ALPHA, static_cast<uint32_t>(code));
      return true;
    }
    case kNegate:
      // tempo{20} writes -20 under the same subkind as duree.
      it.value = SycMakeValue(-number, SycSubkind(it));
      return true;
    case kSpeed:
      if (number == -100) return false;  // no duration for that speed
      // A relative speed becomes a duration change: speed{25} gives 10000/125-100 = -20,
      // speed{-50} gives 100, speed{0} gives 0.
      it.value = SycMakeValue(static_cast<int>(std::trunc(10000.0 / (number + 100) - 100)), MOD_DUREE);
      return true;
    case kAbsSpeed:
      if (number == 0) return false;
      // absspeed{200} gives 10000/200 = 50, stored under subkind 16 like dureeabs; zero would
      // divide by zero.
      it.value = SycMakeValue(static_cast<int>(std::trunc(10000.0 / number)), 16);
      return true;
    case kPause: {
      uint32_t ms;
      if (!Pause(arg, n, &ms)) return false;
      it = SycImmediate(SYC_SIL, ms);
      return true;
    }
    case kVoice: {
      // At most 62 characters, so the name and its NUL fit in name[64].
      const int k = CutAt(arg, n, " \t\n", 62);
      char name[64];
      std::memcpy(name, arg, static_cast<size_t>(k));
      name[k] = '\0';
      const int v = SycVoiceIndex(name);
      if (v < 0) {
        // The voice file has no such voice: the command is dropped, and the
        // current voice goes on speaking.
        SycTrace(SYC_TRACE_ATTENTION, " voix inconnue dans \\vox{%s}, commande ignoree: la voix courante est conservee.\n",
                 name);
        return false;
      }
      it = SycImmediate(SYC_VOX, static_cast<uint32_t>(v));
      return true;
    }
    case kFile: {
      const int k = CutAt(arg, n, " \t\r\n\v\f", kBufMax - 1);
      // The path is copied into cmd->arg, cut at the first blank and at kBufMax-1 bytes; the
      // payload length k+1 includes the NUL.
      std::memmove(cmd->arg, arg, static_cast<size_t>(k));
      cmd->arg[k] = '\0';
      it = SycPayload(SYC_SIG_FILE, cmd->arg, k + 1);
      return true;
    }
    case kDiacr:
      // Tests the whole argument as a prefix, so "accents" and "NONE" are accepted; anything else
      // voids the item.
      if (Prefix(arg, n, "acc") || Prefix(arg, n, "Acc")) {
        it = SycImmediate(SYC_DIACR, 1);
      } else if (Prefix(arg, n, "non") || Prefix(arg, n, "NON")) {
        it = SycImmediate(SYC_DIACR, 0);
      } else {
        return false;
      }
      return true;
    case kNotif: {
      const long long v = Integer(arg, n);
      // A non-zero number becomes an immediate; otherwise the payload or zero item built by
      // RecogniseCommand is kept, so "notif{abc}" passes on "abc".
      if (v != 0) it = SycImmediate(SYC_NOTIF, static_cast<uint32_t>(v));
      return true;
    }
    case kRaw:
      return RawItem(arg, n, cmd);
  }
  return false;
}

}  // namespace

// text starts just after the backslash. Returns how many characters the command takes, or 0 when
// it is not a complete command, and leaves the resulting item in cmd->item. An empty item means
// the command is swallowed with no output.
int RecogniseCommand(const State&, const char* text, int n, Command* cmd) {
  cmd->item = SycItem{};
  cmd->entry = false;
  // Commands without argument: the name and then CR LF, blank, tab or LF.
  for (const Entry& e : kCommands) {
    if (e.rule != kNone) continue;
    const int k = static_cast<int>(std::strlen(e.name));
    // A name that ends the text is not taken yet: the blank after it must be present.
    if (k >= n || std::memcmp(text, e.name, static_cast<size_t>(k)) != 0) continue;
    const char after = text[k];
    if (after == ' ' || after == '\t' || after == '\n' || (after == '\r' && k + 1 < n && text[k + 1] == '\n')) {
      // The blank after the name is not consumed: "R++ x" takes 3 characters and gives
      // SYC_SWITCH_TXT with level 2 and subkind 5.
      cmd->item = SycImmediate(e.code, SycMakeValue(e.level, e.param));
      return k;
    }
  }
  // The others: the whole remaining text equal to a name, else the longest
  // name that begins the text.
  const Entry* best = nullptr;
  int best_len = -1;
  for (const Entry& e : kCommands) {
    if (e.rule == kNone || e.conv == kEnd) continue;
    const int k = static_cast<int>(std::strlen(e.name));
    if (k == 0) {
      // The empty name matches "{" only as a fallback; any named entry found later replaces it.
      if (n > 0 && text[0] == '{' && best_len < 0) best = &e, best_len = 0;
      continue;
    }
    if (k > n || std::memcmp(text, e.name, static_cast<size_t>(k)) != 0) continue;
    // The text is exactly this name, as in a final "pitch" with nothing after it, so no longer
    // name can match.
    if (k == n) {
      best = &e, best_len = k;
      break;
    }
    // Strictly longer wins: "dureeabs{5}" matches "duree" first, then "dureeabs" replaces it.
    if (k > best_len) best = &e, best_len = k;
  }
  if (!best) return 0;
  const Entry& e = *best;
  const int k = best_len;
  if (k >= n || text[k] != '{') {
    // Without braces only kOptional names are complete ("pitch" gives level 1, subkind 10); "gain"
    // alone returns 0.
    if (e.rule != kOptional) return 0;
    cmd->item = SycImmediate(e.code, SycMakeValue(1, e.param));  // the command alone
    return k;
  }
  // The argument ends at the first '}', so it cannot contain one; with no '}' the command is not
  // complete.
  const char* close = static_cast<const char*>(std::memchr(text + k + 1, '}', static_cast<size_t>(n - k - 1)));
  if (!close) return 0;
  const char* arg = text + k + 1;
  const int arg_len = static_cast<int>(close - arg);
  // Counts the name, both braces and the argument between them.
  const int used = static_cast<int>(close - text) + 1;
  SycItem& it = cmd->item;
  // "\IGNORE{...}" and "\{...}" drop their argument and leave only a SYC_NOP.
  if (e.conv == kSkip) {
    it = SycImmediate(SYC_NOP, 0);
    return used;
  }
  if (e.param < 0) {
    it = arg_len > 0 ? SycPayload(e.code, arg, arg_len) : SycImmediate(e.code, 0);
  } else if (e.param == 0) {
    it = SycImmediate(e.code, static_cast<uint32_t>(Integer(arg, arg_len)));
  } else {
    // pitch{-20} packs -20 with subkind 10; a text with no digits gives 0.
    it = SycImmediate(e.code, SycMakeValue(static_cast<int>(Integer(arg, arg_len)), e.param));
  }
  // Set for \proso and \phone, whose payload is the raw argument to be read as entry text.
  cmd->entry = e.code == SYC_PHO || e.code == SYC_EXCEPT;
  if (!Convert(e, arg, arg_len, cmd)) it = SycItem{};  // voided: the command says nothing
  return used;
}

}  // namespace predoc

// Released text: the escape scan for commands and notification markers, and
// the lines of plain text written between them.
#include <algorithm>
#include <cstring>

#include "appl/charset.h"
#include "kernel/stream.h"
#include "modules/predoc/predoc_state.h"

namespace predoc {
namespace {

// Unaccented forms of the characters from 0x80 up; an empty form deletes
// the character.
const char* const kPlain[128] = {
    /*80*/ "", "", ",", "F", ",", ".", "+", "+", "^", "", "S", "<", "E", "", "", "",
    /*90*/ "", "", "", "\"", "\"", "*", "-", "-", "~", "", "s", ">", "e", "", "", "Y",
    /*A0*/ "", "!", "$", "$", "", "$", "", "", "", "", "a", "\"", "", "-", "", "",
    /*B0*/ "", "", "2", "3", "", "m", "", "*", ",", "1", "0", "\"", "", "", "", "?",
    /*C0*/ "A", "A", "A", "A", "A", "A", "E", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    /*D0*/ "D", "n", "O", "O", "O", "O", "O", "*", "", "U", "U", "U", "U", "Y", "", "b",
    /*E0*/ "a", "a", "a", "a", "a", "a", "e", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    /*F0*/ "", "n", "o", "o", "o", "o", "o", "/", "", "u", "u", "u", "u", "y", "", "y",
};

// Writes one line (n < kBufSize characters) as a SYC_TXT item.
void WriteLine(State& st, const char* text, int n) {
  char* line = st.line;
  std::memcpy(line, text, static_cast<size_t>(n));
  line[n] = '\0';
  const int language = Language(st);
  if (st.convert && language != SYC_LANG_BRAZILIAN && language != SYC_LANG_ITALIAN) {
    const bool only_del = n == 1 && static_cast<uint8_t>(line[0]) == 127;
    SycConvertText(line, language == SYC_LANG_RUSSIAN ? SYC_ALPHA_CP866 : SYC_ALPHA_DOS);
    n = static_cast<int>(std::strlen(line));
    if (n == 1 && static_cast<uint8_t>(line[0]) == 127 && !only_del) n = 0;  // emptied
  }
  if (st.strip_accents) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const auto c = static_cast<uint8_t>(line[i]);
      if (c < 0x80) {
        line[m++] = static_cast<char>(c);
      } else if (const char* p = kPlain[c - 0x80]; *p) {
        line[m++] = *p;  // every form is one character: the line never grows
      }
    }
    n = m;
  }
  if (n > 0) SycPutData(st.task, SYC_TXT, line, n);
}

}  // namespace

void WriteLines(State& st, const char* text, int n) {
  int start = 0;
  for (int i = 0; i < n; ++i) {
    if (text[i] == '\n' || i - start + 1 >= kBufMax) {
      WriteLine(st, text + start, i - start + 1);
      start = i + 1;
    }
  }
  if (start < n) WriteLine(st, text + start, n - start);
}

void PutNotif(State& st, const uint8_t* b) {
  const uint32_t value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  SycItem it = SycImmediate(SYC_NOTIF, value);
  SycPut(st.task, &it);
}

void ReleaseText(State& st, const char* text, int n) {
  ++st.depth;
  int start = 0, i = 0;
  while (i < n) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c == st.marker) {
      if (i + 4 >= n) break;  // a marker without its four bytes ends the scan
      WriteLines(st, text + start, i - start);
      PutNotif(st, reinterpret_cast<const uint8_t*>(text + i + 1));
      i += 5;
      start = i;
      continue;
    }
    if (c == '\\') {
      Command cmd;
      const int used = RecogniseCommand(st, text + i + 1, n - i - 1, &cmd);
      if (used > 0) {
        WriteLines(st, text + start, i - start);
        Dispatch(st, cmd.item, cmd.entry ? kEntryText : kFromCommand);
        i += 1 + used;
        start = i;
        continue;
      }
    }
    ++i;
  }
  WriteLines(st, text + start, n - start);
  --st.depth;
}

}  // namespace predoc

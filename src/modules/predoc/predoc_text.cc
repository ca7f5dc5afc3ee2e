// The text step: chunks of the incoming text gathered in the text buffer,
// over-long words and sentences cut, paragraphs and chapters marked, and
// complete sentences released.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "kernel/stream.h"
#include "kernel/syk.h"
#include "kernel/trace.h"
#include "modules/predoc/predoc_state.h"

namespace predoc {
namespace {

constexpr const char* kSource = "FRONT\\PREDOC\\SYC_PPD";
constexpr char kProso[] = "\\proso";
constexpr int kProsoLen = 6;

bool Space4(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool EndPunct(char c) { return c == '.' || c == ';' || c == '!' || c == '?'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// The last LF of the text, or -1.
int LastLf(const char* s, int len) {
  for (int i = len - 1; i >= 0; --i)
    if (s[i] == '\n') return i;
  return -1;
}

int Find(const char* s, int from, int len, const char* what) {
  const int k = static_cast<int>(std::strlen(what));
  for (int i = from; i + k <= len; ++i)
    if (std::memcmp(s + i, what, static_cast<size_t>(k)) == 0) return i;
  return -1;
}
bool Contains(const char* s, int len, const char* what) { return Find(s, 0, len, what) >= 0; }

// A sentence end at i: ".", ";", "!" or "?" followed by blank, tab, LF or
// CR, except a "." after a digit; from is the start of the searched text.
bool SentenceEnd(const State& st, int i, int from) {
  if (i < 0 || i + 1 >= st.len || !EndPunct(st.buf[i]) || !Space4(st.buf[i + 1])) return false;
  return !(st.buf[i] == '.' && i > from && Digit(st.buf[i - 1]));
}

bool Insert(State& st, int at, const char* text, int k) {
  if (at < 0 || at > st.len || st.len + k > kBufMax) return false;
  std::memmove(st.buf + at + k, st.buf + at, static_cast<size_t>(st.len - at));
  std::memcpy(st.buf + at, text, static_cast<size_t>(k));
  st.len += k;
  st.buf[st.len] = '\0';
  return true;
}

void Append(State& st, const char* text, int k) {
  k = std::min(k, kBufMax - st.len);
  if (k <= 0) return;
  std::memcpy(st.buf + st.len, text, static_cast<size_t>(k));
  st.len += k;
  st.buf[st.len] = '\0';
}

// Takes the first n characters out of the buffer and releases them.
void ReleaseFront(State& st, int n) {
  n = std::clamp(n, 0, st.len);
  if (n == 0) return;
  char text[kBufSize];
  std::memcpy(text, st.buf, static_cast<size_t>(n));
  std::memmove(st.buf, st.buf + n, static_cast<size_t>(st.len - n));
  st.len -= n;
  st.buf[st.len] = '\0';
  st.mid_line = text[n - 1] != '\n';
  ReleaseText(st, text, n);
}

bool StartsWith(const State& st, int at, const char* what) {
  const int k = static_cast<int>(std::strlen(what));
  return at >= 0 && at + k <= st.len && std::memcmp(st.buf + at, what, static_cast<size_t>(k)) == 0;
}

// Over-long words get a blank after the limit's worth of characters.
void CutWords(State& st) {
  int pos = 0;
  while (pos < st.len) {
    const char c = st.buf[pos];
    if (Space4(c) || c == ',' || c == '.' || c == ';' || c == '!' || c == '?') {
      ++pos;
      continue;
    }
    const int start = pos;
    const bool marked = static_cast<uint8_t>(c) == st.marker;
    const bool audio = StartsWith(st, start, "\\audio") || (marked && StartsWith(st, start + 5, "\\audio"));
    int end = start + 1;
    while (end < st.len) {
      const char e = st.buf[end];
      if (Space4(e) || e == ',' || e == ';' || e == '!' || e == '?' || (!audio && e == '.')) break;
      ++end;
    }
    if (audio) {  // a sound file name is never cut
      pos = end;
      continue;
    }
    int limit = st.word_limit;
    if (StartsWith(st, start, "\\phone")) {
      limit = 256;
    } else if (marked) {
      limit = StartsWith(st, start + 5, "\\phone") ? 261 : st.word_limit + 5;
    }
    const int length = end - start;
    if (length <= limit) {
      pos = end;
      continue;
    }
    SycTraceWhere(st.task, kSource, __LINE__);
    SycTrace(SYC_TRACE_ATTENTION, "PREDOC: mot trop long, decoupe du mot.\n");
    int cut = start + limit;
    for (int k = cut - 4; k < cut; ++k) {
      if (k > start && static_cast<uint8_t>(st.buf[k]) == st.marker) {
        cut = k;
        break;
      }
    }
    if (!Insert(st, cut, " ", 1)) {  // the buffer is full: the word stays whole
      pos = end;
      continue;
    }
    pos = length > 2 * limit ? 0 : end + 1;
  }
}

// The first sentence end at or after from, or -1.
int FirstSentenceEnd(const State& st, int from) {
  for (int i = from; i < st.len; ++i)
    if (SentenceEnd(st, i, from)) return i;
  return -1;
}

// Walks the sentences and cuts those longer than the sentence limit.
void WalkSentences(State& st) {
  const int limit = st.sentence_limit;
  int pos = 0, steps = 0;
  while (st.len - pos >= limit) {
    ++steps;
    int end = Find(st.buf, pos, st.len, "\n\n");
    if (end < 0) end = Find(st.buf, pos, st.len, "\r\n\r\n");
    if (end < 0 || end - pos >= limit) end = FirstSentenceEnd(st, pos);
    if (end >= 0 && end - pos < limit) {
      pos = end + 1;
      while (pos < st.len && (EndPunct(st.buf[pos]) || st.buf[pos] == '\r' || st.buf[pos] == '\n')) ++pos;
      continue;
    }
    SycTraceWhere(st.task, kSource, __LINE__);
    SycTrace(SYC_TRACE_ATTENTION, "PREDOC: phrase trop longue, decoupe de la phrase.\n");
    int j = std::min(pos + limit, st.len - 1);
    while (j > pos && !Space4(st.buf[j])) --j;
    if (j > pos && Space4(st.buf[j])) {
      while (j > pos && Space4(st.buf[j - 1])) --j;
    }
    if (j > pos) {
      pos = Insert(st, j, " .", 2) ? j + 2 : pos + limit;
    } else {
      const int at = pos + limit - 1;
      pos = Insert(st, at, " . ", 3) ? at + 2 : pos + limit;
    }
  }
  st.long_buffer = steps > 1;
}

// Blank lines: the first after text marks a paragraph, the second a chapter.
void Paragraphs(State& st) {
  int i = 0;
  for (;;) {
    const char* nl = static_cast<const char*>(std::memchr(st.buf + i, '\n', static_cast<size_t>(st.len - i)));
    if (!nl) break;
    const int end = static_cast<int>(nl - st.buf);
    // The first line continues text already released without its line end.
    const bool continued = i == 0 && st.mid_line;
    const bool blank = !continued && (end == i || (end == i + 1 && st.buf[i] == '\r'));
    if (!blank) {
      st.blank_run = 0;
      i = end + 1;
      continue;
    }
    const int was = st.blank_run;
    if (st.blank_run < 1000) ++st.blank_run;
    ReleaseFront(st, i);  // the text before the blank line
    // The blank line itself carries nothing to say.
    std::memmove(st.buf, st.buf + (end - i) + 1, static_cast<size_t>(st.len - (end - i) - 1));
    st.len -= end - i + 1;
    st.buf[st.len] = '\0';
    st.mid_line = false;
    i = 0;
    if (was == 0 || was == 1) {
      int16_t& counter = was == 0 ? st.paragraphs : st.chapters;
      ++counter;
      SycItem mark = SycImmediate(SYC_SGM, SycMakeValue(counter, was == 0 ? SYC_SGM_PRG : SYC_SGM_CHP));
      SycPut(st.task, &mark);
      SykFlushed(st.task);
    }
  }
}

// Releases everything up to the last sentence end with its line break.
void CompleteSentences(State& st) {
  int last = -1;
  for (int i = st.len - 2; i >= 1; --i) {
    if (SentenceEnd(st, i, 0)) {
      last = i;
      break;
    }
  }
  if (last < 0) return;
  int end = last + 1;
  if (end < st.len && st.buf[end] == '\n') {
    ++end;
  } else if (end < st.len && st.buf[end] == '\r') {
    end += end + 1 < st.len && st.buf[end + 1] == '\n' ? 2 : 1;
  }
  ReleaseFront(st, end);
  if (st.long_buffer) {
    SycItem phr = SycImmediate(SYC_SGM, SycMakeValue(0, SYC_SGM_PHR));
    SycPut(st.task, &phr);
  }
}

void Process(State& st, bool final) {
  CutWords(st);
  WalkSentences(st);
  Paragraphs(st);
  CompleteSentences(st);
  if (final) ReleaseFront(st, st.len);
}

// Appends to a pending prosody block; a block that outgrows the buffer is
// released in pieces cut at line ends, each piece a closed command.
void AppendProso(State& st, const char* data, int m) {
  while (m > 0) {
    if (st.len + m < kBufSize) {
      Append(st, data, m);
      return;
    }
    int take = -1;
    for (int i = m - 1; i >= 0; --i) {
      if (data[i] == '\n' && st.len + i + 1 <= kProsoMax) {
        take = i + 1;
        break;
      }
    }
    char tail[kBufSize];
    int tail_len = 0;
    if (take >= 0) {
      Append(st, data, take);
      data += take;
      m -= take;
    } else {
      const int lf = LastLf(st.buf, st.len);
      const int cut = lf >= 0 ? lf + 1 : st.len;
      if (st.len - cut + kProsoLen + 1 < kBufMax) {
        tail_len = st.len - cut;
        std::memcpy(tail, st.buf + cut, static_cast<size_t>(tail_len));
        st.len = cut;
        st.buf[cut] = '\0';
      }
    }
    int open = 0;
    for (int i = 0; i < st.len; ++i) open += st.buf[i] == '{' ? 1 : st.buf[i] == '}' ? -1 : 0;
    char text[kBufSize + 1];
    int n = st.len;
    std::memcpy(text, st.buf, static_cast<size_t>(n));
    if (open > 0) text[n++] = '}';
    st.len = 0;
    st.buf[0] = '\0';
    st.proso_block = false;
    st.mid_line = text[n - 1] != '\n';
    ReleaseText(st, text, n);
    if (open > 0) Append(st, "\\proso{", kProsoLen + 1);
    Append(st, tail, tail_len);
    st.proso_block = Contains(st.buf, st.len, kProso);
  }
}

}  // namespace

void FinalRelease(State& st) {
  if (st.proso_block) {
    st.proso_block = false;
    if (!std::memchr(st.buf, '}', static_cast<size_t>(st.len))) {
      // The block was never closed: it ends at its last line end. What
      // follows that line stays text.
      if (const int lf = LastLf(st.buf, st.len); lf >= 0) st.buf[lf] = '}';
    }
    ReleaseFront(st, st.len);
    return;
  }
  Process(st, true);
}

void TextStep(State& st) {
  char chunk[kChunk];
  const int want = std::min(kChunk, st.pending);
  const int got = SycRead(st.task, chunk, want);
  if (got <= 0) {
    // The text still buffered is released at the next flush or end.
    st.pending = 0;
    SycTraceWhere(st.task, kSource, __LINE__);
    SycTrace(SYC_TRACE_INTERVENTION, "PREDOC: erreur sur SycRead.\n");
    return;
  }
  st.pending -= got;
  int m = 0;
  for (int i = 0; i < got; ++i) {
    const char c = chunk[i];
    if (c != 0x00 && c != 0x03 && c != 0x04 && c != 0x05) chunk[m++] = c;
  }
  if (Contains(chunk, m, kProso) || (st.len > kProsoLen && Contains(st.buf, st.len, kProso)))
    st.proso_block = true;
  if (st.proso_block) {
    AppendProso(st, chunk, m);
    if (st.proso_block) return;
    Process(st, false);
    return;
  }
  int off = std::min(m, std::max(0, kAppendMax - st.len));
  Append(st, chunk, off);
  Process(st, false);
  // The part held back follows; should it still not fit, the buffer is
  // worked again, and released whole when nothing else frees room.
  while (off < m) {
    const int k = std::min(m - off, kBufMax - st.len);
    Append(st, chunk + off, k);
    off += k;
    if (off < m) {
      Process(st, false);
      if (st.len >= kBufMax) ReleaseFront(st, st.len);
    }
  }
}

}  // namespace predoc

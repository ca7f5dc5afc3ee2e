// Text items cut into words and separators.
#include <algorithm>
#include <cstring>

#include "kernel/stream.h"
#include "kernel/syk.h"
#include "kernel/trace.h"
#include "modules/ini/ini_state.h"

namespace ini {
namespace {

bool White(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool LineEnd(char c) { return c == '\n' || c == '\r'; }

void PutWord(State& st, const char* p, int n) { SycPutData(st.task, SYC_PTM_WORD, p, n); }
void PutSeparator(State& st) { SycPutData(st.task, SYC_PTM_SEPR, " ", 1); }

void Hold(State& st, const char* p, int n) {
  std::memmove(st.word, p, static_cast<size_t>(n));
  st.word_len = n;
  st.word[n] = '\0';
}

}  // namespace

void WritePending(State& st) {
  if (st.word_len > 0) {
    PutWord(st, st.word, st.word_len);
    PutSeparator(st);
  }
  st.word_len = 0;
  st.word[0] = '\0';
}

void FlushWord(State& st) {
  if (st.scan == kScanHyphen) {
    --st.word_len;  // nothing came to complete it: the hyphen goes
    st.scan = kScanNormal;
  }
  WritePending(st);
}

void Split(State& st, char* buf, int n) {
  for (;;) {
    // The text after the last white space may go on in the next text: it is
    // held back. A held-back part longer than the limit gives its leading
    // full-limit pieces now, so that the pending word never outgrows it.
    int held = n;
    while (held > 0 && !White(buf[held - 1])) --held;
    int end = n;
    if (held > 0) {
      const int rest = n - held;
      const int keep = rest <= st.limit ? rest : (rest % st.limit == 0 ? st.limit : rest % st.limit);
      end = n - keep;
      held = end;
    }
    int i = 0;
    bool joined = false;
    while (i < end) {
      if (White(buf[i])) {
        while (i < end && White(buf[i])) ++i;
        PutSeparator(st);
        continue;
      }
      int w = i;
      int e = i;
      while (e < end && !White(buf[e])) ++e;
      while (e - w > st.limit) {
        PutWord(st, buf + w, st.limit);
        PutSeparator(st);
        st.scan = kScanCut;
        w += st.limit;
      }
      const int k = e - w;
      if (k > 1 && k < st.limit && buf[e - 1] == '-' && (e == end || LineEnd(buf[e]))) {
        // A word hyphenated at a line end: it goes on after the line break,
        // in this text or in the next one.
        int b = e;
        if (b < n && buf[b] == '\r') ++b;
        if (b < n && buf[b] == '\n' && (b == e || buf[e] == '\r')) ++b;
        if (b == n) {
          Hold(st, buf + w, k);
          st.scan = kScanHyphen;
          return;
        }
        const int stem = k - 1;
        std::memmove(buf, buf + w, static_cast<size_t>(stem));
        std::memmove(buf + stem, buf + b, static_cast<size_t>(n - b));
        n = stem + (n - b);
        st.scan = kScanNormal;
        joined = true;
        break;
      }
      PutWord(st, buf + w, k);
      if (e == end) PutSeparator(st);  // the end of the text ends the word
      st.scan = kScanNormal;
      i = e;
    }
    if (joined) continue;
    if (held > 0) {
      Hold(st, buf + held, n - held);
    } else {
      st.word_len = 0;
      st.word[0] = '\0';
    }
    return;
  }
}

void TextStep(State& st) {
  SycTask* t = st.task;
  if (st.scan == kScanHyphen) {
    --st.word_len;  // the hyphen at the line end joins the two parts
    st.scan = kScanNormal;
  } else if (st.scan == kScanExcept) {
    st.scan = kScanNormal;
  }
  char buf[kTextMax + 1];
  std::memcpy(buf, st.word, static_cast<size_t>(st.word_len));
  const int count = std::min(st.pending, kTextMax - st.word_len);
  if (SycRead(t, buf + st.word_len, count) != count) {
    st.pending = 0;
    st.word_len = 0;
    SYC_REPORT(SYC_TRACE_PERTE, t, "ERREUR SycRead\n");
    SykEnd(t, kReadError);
    return;
  }
  st.pending -= count;
  Split(st, buf, st.word_len + count);
  if (st.pending == 0) SykFlushed(t);
}

}  // namespace ini

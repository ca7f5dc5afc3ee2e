// The window of words: up to as many words as the longest entry, looked up
// longest first; matched words leave as SYC_EXCEPT items.
#include <cstring>

#include "appl/charset.h"
#include "kernel/stream.h"
#include "kernel/trace.h"
#include "modules/except/except_state.h"
#include "modules/predoc/predoc.h"

namespace except {
namespace {

// The NUL test is needed because strchr also matches the string's terminating NUL, so without it a
// '\0' byte would count as punctuation.
bool Punctuation(char c) { return c != '\0' && std::strchr("`,;:.!?\"()=|{}[]/<>+", c) != nullptr; }

void PutWord(State& st, const std::string& w) {
  SycPutData(st.task, SYC_PTM_WORD, w.data(), static_cast<int>(w.size()));
}

void PutAfter(State& st, WindowWord& w) {
  for (SycItem& it : w.after) SycPut(st.task, &it);
  w.after.clear();
}

void Copy(char* field, size_t size, const std::string& text) {
  // Keeps at most size - 1 bytes so the NUL always fits, which needs size of at least 1; with a
  // 10-character text and size 8, seven characters are copied and field[7] is NUL.
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  // A text of blanks alone gives the empty string rather than a substring of npos.
  return s.substr(a, s.find_last_not_of(" \t") + 1 - a);
}

// Part i of the code (its opening "[" or "<" in *kind) and its category.
void CodePart(const char* code, int i, char* kind, std::string* part, std::string* category) {
  // Without "[" or "<" the kind falls back to '<' and the body is empty, so the part and the
  // category both come out empty.
  const char* open = std::strpbrk(code, "[<");
  *kind = open ? *open : '<';
  const char close = *kind == '[' ? ']' : '>';
  const std::string body = open ? open + 1 : "";
  const size_t end = body.find(close);
  const std::string inside = body.substr(0, end);
  size_t from = 0;
  // Skips i "##" separators. For "<a ## b>(N V)" and i = 1, from lands just after the first "##",
  // so the part is Trim(" b") = "b". With fewer than i separators, from ends at npos and the part
  // stays empty.
  for (int k = 0; k < i && from != std::string::npos; ++k) {
    from = inside.find("##", from);
    if (from != std::string::npos) from += 2;
  }
  part->clear();
  if (from != std::string::npos) *part = Trim(inside.substr(from, inside.find("##", from) - from));
  category->clear();
  // Categories are only read after a closing bracket, and only from a "(" after it.
  if (end == std::string::npos) return;
  const size_t paren = body.find('(', end);
  if (paren == std::string::npos) return;
  const std::string cats = body.substr(paren + 1, body.find(')', paren) - paren - 1);
  size_t at = 0;
  // Walks the blank-separated category tokens up to token i. In "(N V)", i = 1 skips "N" and takes
  // "V". If there are fewer tokens, the category stays empty.
  for (int k = 0; k <= i; ++k) {
    at = cats.find_first_not_of(" \t", at);
    if (at == std::string::npos) return;
    const size_t stop = cats.find_first_of(" \t", at);
    if (k == i) *category = cats.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
    at = stop;
  }
}

// Each word of a matched entry becomes one SYC_EXCEPT record carrying part i of the code. A "["
// part is converted to phonetics, and an unknown label only traces through the callback with st as
// its context. A "<" part goes to reglo as written. Because e is zero-initialised, fields that are
// not set stay empty.
void PutEntry(State& st, const std::string& word, const char* code, int i) {
  SycExcept e{};
  char kind;
  std::string part, category;
  CodePart(code, i, &kind, &part, &category);
  Copy(e.ortho, sizeof e.ortho, word);
  const int language = Modules().language[st.voice];
  if (kind == '[')
    PredocPhoneticText(language, part.data(), static_cast<int>(part.size()), e.phone, sizeof e.phone,
                       [](void* ctx, const char* label, int k) {
                         SycTraceWhere(static_cast<State*>(ctx)->task, "FRONT\\EXCEPT\\SYC_EXC", __LINE__);
                         SycTrace(SYC_TRACE_ATTENTION, "EXCEPT: label phonetique inconnu \"%.*s\" dans l'exception\n",
                                  k, label);
                       },
                       &st);
  else
    Copy(e.reglo, sizeof e.reglo, part);
  if (!category.empty()) {
    // English copies the category as it is. German reduces it to "+" or "$" when either appears in
    // it, and otherwise prefixes it with "%". Other languages leave gram empty.
    if (language == SYC_LANG_ENGLISH) {
      Copy(e.gram, sizeof e.gram, category);
    } else if (language == SYC_LANG_GERMAN) {
      if (category.find('+') != std::string::npos) Copy(e.gram, sizeof e.gram, "+");
      else if (category.find('$') != std::string::npos) Copy(e.gram, sizeof e.gram, "$");
      else Copy(e.gram, sizeof e.gram, "%" + category);
    }
  }
  SycPutData(st.task, SYC_EXCEPT, &e, sizeof e);
}

std::string Lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(SycLower(static_cast<unsigned char>(c)));
  return s;
}

// The code of the entry for the first k words, or null.
const char* Find(const State& st, int k) {
  // The key is the first k window words joined by single spaces. The lookup tries it as written,
  // then (at a sentence start) with its first letter lowered, then fully lowered. The last form
  // counts only if its code holds "/i" or "/I". So "The Cat" at a sentence start tries "The Cat",
  // then "the Cat", then "the cat".
  std::string key;
  for (int i = 0; i < k; ++i) {
    if (i) key += ' ';
    key += st.window[static_cast<size_t>(i)].text;
  }
  if (const char* code = ExceptLookup(*st.dict, key.c_str())) return code;
  if (st.sentence_start) {
    std::string first = key;
    first[0] = static_cast<char>(SycLower(static_cast<unsigned char>(first[0])));
    if (const char* code = ExceptLookup(*st.dict, first.c_str())) return code;
  }
  const char* code = ExceptLookup(*st.dict, Lowered(key).c_str());
  if (code && (std::strstr(code, "/i") || std::strstr(code, "/I"))) return code;
  return nullptr;
}

// One lookup: the longest entry that the window begins with, else its first
// word, leaves the window.
void LookupOnce(State& st) {
  const int n = static_cast<int>(st.window.size());
  // Taken before st.punct can be cleared below. Only a '.' makes the next word a sentence start.
  const bool closing = st.punct.find('.') != std::string::npos;
  // Longest first: with "New York City" the window tries three words, then two, then one, so a
  // longer entry wins over any entry for a prefix of it.
  for (int k = n; k >= 1; --k) {
    const char* code = Find(st, k);
    if (!code) continue;
    for (int i = 0; i < k; ++i) {
      WindowWord& w = st.window[static_cast<size_t>(i)];
      PutEntry(st, w.text, code, i);
      // Items queued behind a word leave right after that word's record, keeping stream order.
      PutAfter(st, w);
    }
    st.window.erase(st.window.begin(), st.window.begin() + k);
    st.sentence_start = false;
    // Held punctuation leaves only once its words are all out, as its own word after a separator.
    if (st.window.empty() && !st.punct.empty()) {
      SycPutData(st.task, SYC_PTM_SEPR, " ", 1);
      PutWord(st, st.punct);
      st.punct.clear();
      st.sentence_start = closing;
    }
    return;
  }
  WindowWord& w = st.window.front();
  const bool last = n == 1;
  // With no entry, the first word leaves as a plain word. If it is the last one, the punctuation
  // is glued to it, e.g. "end" and "." leave as "end.".
  PutWord(st, last ? w.text + st.punct : w.text);
  PutAfter(st, w);
  st.window.erase(st.window.begin());
  st.sentence_start = last && closing;
  if (last) st.punct.clear();
}

}  // namespace

void SelectVoice(State& st, int voice) {
  if (voice < 0 || voice >= MAX_SYC_VOX) return;
  st.voice = voice;
  // Voices out of range are ignored. A voice without a dictionary leaves st.dict null, while
  // AddWord reads st.dict->max_words, so AddWord needs a voice that has one.
  st.dict = st.has_dict[voice] ? &Modules().voice[voice].dict : nullptr;
}

void AddWord(State& st, std::string word) {
  size_t cut = word.size();
  while (cut > 0 && Punctuation(word[cut - 1])) --cut;
  if (cut == 0) {
    // Punctuation alone: after the words before it.
    FlushWindow(st);
    PutWord(st, word);
    return;
  }
  st.punct = word.substr(cut);
  word.resize(cut);
  st.window.push_back({std::move(word), {}});
  // Once the window is as long as the dictionary's longest entry, or punctuation ends the phrase,
  // no longer match can form, so one lookup runs.
  if (static_cast<int>(st.window.size()) >= st.dict->max_words || !st.punct.empty()) LookupOnce(st);
  // Punctuation ends the phrase, so the whole window leaves. kExceptMaxWords bounds the window's
  // size.
  if (!st.punct.empty() || st.window.size() >= kExceptMaxWords) FlushWindow(st);
}

bool QueueBehind(State& st, SycItem& item) {
  // False tells the caller to pass the item on itself, since no word is held that it must follow.
  if (st.window.empty()) return false;
  st.window.back().after.push_back(item);
  return true;
}

void FlushWindow(State& st) {
  while (!st.window.empty()) LookupOnce(st);
}

void ClearWindow(State& st) {
  for (WindowWord& w : st.window)
    for (SycItem& it : w.after)
      if (it.length < 0 && it.data) SycDrop(st.task, &it);  // a kept payload; never the input's
  st.window.clear();
  st.punct.clear();
  // After a clear, the next word is looked up as a sentence start.
  st.sentence_start = true;
}

}  // namespace except

// \phone entries: words given in phonetic notation, each written as an
// exception entry (SYC_EXCEPT) for the linguistic modules.
#include <algorithm>
#include <cstring>

#include "kernel/stream.h"
#include "kernel/trace.h"
#include "modules/predoc/predoc.h"
#include "modules/predoc/predoc_state.h"

namespace predoc {
namespace {

bool WordEnd(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '#' || c == '(' || c == ','; }
bool Lower(char c) { return c >= 'a' && c <= 'z'; }
bool Upper(char c) { return c >= 'A' && c <= 'Z'; }

// Appends text to a NUL-terminated field of the given size.
void Add(char* field, int size, const char* text, int n) {
  // Appends at most the room left, size - 1 - have, and silently drops the rest: with size 8,
  // "abc" already in the field and n = 10, it copies 4 characters, filling the field to 7 plus its
  // NUL. The field must already be NUL-terminated within size; n <= 0 or a full field leaves it
  // unchanged.
  const int have = static_cast<int>(std::strlen(field));
  const int k = std::min(n, size - 1 - have);
  if (k <= 0) return;
  std::memcpy(field + have, text, static_cast<size_t>(k));
  field[have + k] = '\0';
}
void AddChar(char* field, int size, char c) { Add(field, size, &c, 1); }

// The phonetic word in the labels of the transcription alphabet.
void Transcribe(State& st, const char* w, int n, int word_number, char* phone) {
  // The callback is a captureless lambda passed as a plain function pointer, so the state and the
  // word number reach it through this struct as its ctx.
  struct Where {
    State* st;
    int word_number;
  } where{&st, word_number};
  PredocPhoneticText(Language(st), w, n, phone, sizeof SycExcept::phone,
                     [](void* ctx, const char* label, int k) {
                       auto* at = static_cast<Where*>(ctx);
                       // Labels handed to the callback are one to three characters long, so four
                       // bytes hold any of them with its NUL.
                       char shown[4] = {};
                       std::memcpy(shown, label, static_cast<size_t>(k));
                       SycTraceWhere(at->st->task, "GLOBAL\\APPL\\EXCEPT", __LINE__);
                       // The number reported as the line is the word's position in the entry,
                       // counting from 1.
                       SycTrace(SYC_TRACE_ATTENTION, "%s (line %d): entry label \"%s\" not recognised\n",
                                "GLOBAL\\APPL\\EXCEPT", at->word_number, shown);
                     },
                     &where);
}

// The orthographic key derived from the phonetic word without its last
// character.
void KeyOfWord(int language, const char* w, int n, char* key) {
  const int size = sizeof SycExcept::ortho;
  // Most languages leave out the last character, the closing quote of the final label: for the
  // English word t"@"m"ei"t"ou" the lowercase letters before that quote give tmeitou.
  const int m = n - 1;
  switch (language) {
    case SYC_LANG_ENGLISH: case SYC_LANG_FRENCH: case SYC_LANG_SPANISH: case SYC_LANG_POLISH:
      for (int i = 0; i < m; ++i)
        if (Lower(w[i])) AddChar(key, size, w[i]);
      break;
    case SYC_LANG_GERMAN:
      for (int i = 0; i < n; ++i)
        if (w[i] == '"') AddChar(key, size, 'x');
      break;
    case SYC_LANG_ITALIAN:
      for (int i = 0; i < m; ++i)
        if (Lower(w[i]) || Upper(w[i])) AddChar(key, size, w[i]);
      break;
    // Tildes become 'n', capitals are lowered by adding 32, other non-letters are dropped, and a
    // letter equal to the last one kept is skipped, so c"a"r"r"o" gives caro.
    case SYC_LANG_BRAZILIAN: {
      char kept = 0;
      for (int i = 0; i < m; ++i) {
        char c = w[i] == '~' ? 'n' : Upper(w[i]) ? static_cast<char>(w[i] + 32) : w[i];
        if (!Lower(c) || c == kept) continue;
        AddChar(key, size, c);
        kept = c;
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

void PhoneEntry(State& st, const char* arg, int n) {
  if (!arg || n <= 0) return;
  const int language = Language(st);
  int i = 0;
  while (i < n && (arg[i] == ' ' || arg[i] == '\t')) ++i;
  const char* open = static_cast<const char*>(std::memchr(arg, '(', static_cast<size_t>(n)));
  const int paren = open ? static_cast<int>(open - arg) : n;
  // The comma is sought only before the parenthesis, so a comma in the category list is not read
  // as the written form.
  const char* comma = static_cast<const char*>(std::memchr(arg, ',', static_cast<size_t>(paren)));
  // The orthographic form after the comma: lowercase letters and blanks.
  char written[sizeof SycExcept::ortho] = {};
  const bool has_written = comma != nullptr;
  if (has_written) {
    // For any other language written stays empty, yet has_written still holds, so such words get
    // an empty written form rather than a key.
    const bool keyed = language == SYC_LANG_FRENCH || language == SYC_LANG_GERMAN || language == SYC_LANG_ITALIAN ||
                       language == SYC_LANG_ENGLISH || language == SYC_LANG_SPANISH ||
                       language == SYC_LANG_BRAZILIAN || language == SYC_LANG_POLISH;
    for (const char* p = comma + 1; keyed && p < arg + paren; ++p)
      if (Lower(*p) || *p == ' ') AddChar(written, sizeof written, *p);
  }
  // Without parentheses cat starts at n and the list is closed, so no word gets a category.
  int cat = open ? paren + 1 : n;  // the categories, one per word
  bool cats_closed = !open;
  int word_number = 0;
  while (i < n && arg[i] != '(' && arg[i] != ',') {
    if (WordEnd(arg[i])) {
      ++i;
      continue;
    }
    const int start = i;
    while (i < n && !WordEnd(arg[i])) ++i;
    ++word_number;
    SycItem it;
    it.code = SYC_EXCEPT;
    it.length = sizeof(SycExcept);
    if (SycTake(st.task, &it) < 0) return;
    auto* e = static_cast<SycExcept*>(it.data);
    Transcribe(st, arg + start, i - start, word_number, e->phone);
    // With a comma every word of the entry gets the same written form; without one, each word gets
    // a key from its own phonetic spelling.
    if (has_written) {
      Add(e->ortho, sizeof e->ortho, written, static_cast<int>(std::strlen(written)));
    } else {
      KeyOfWord(language, arg + start, i - start, e->ortho);
    }
    // Its category: the next token inside the parentheses.
    while (!cats_closed && cat < n && arg[cat] == ' ') ++cat;
    // Categories are handed out in order: with (NN VB) the first word takes NN, stopping at the
    // blank, and the second skips that blank and takes VB, stopping at ')'; a third word would get
    // none.
    if (!cats_closed && cat < n && arg[cat] != ')') {
      const int from = cat;
      while (cat < n && arg[cat] != ')' && arg[cat] != ' ') ++cat;
      Add(e->gram, sizeof e->gram, arg + from, cat - from);
    }
    if (cat >= n || arg[cat] == ')') cats_closed = true;
    SycPut(st.task, &it);
  }
}

}  // namespace predoc

void PredocPhoneticText(int language, const char* w, int n, char* phone, int size,
                        void (*unknown)(void* ctx, const char* label, int k), void* ctx) {
  for (int i = 0; i < n;) {
    int k = 0;
    if (w[i] == ' ' || w[i] == '\t') {
      ++i;  // labels may stand apart
      continue;
    }
    // Characters of this set are one-character labels; the NUL check is needed because strchr also
    // finds the string's terminator. Otherwise a quote ends the label: in ei" the quote is third,
    // so k = 3.
    if (std::strchr("'*-.^~", w[i]) && w[i] != '\0') {
      k = 1;
    } else if (i + 1 < n && w[i + 1] == '"') {
      k = 2;
    } else if (i + 2 < n && w[i + 2] == '"') {
      k = 3;
    } else {
      ++i;  // not a label
      continue;
    }
    if (const char* label = predoc::PhoneticLabel(language, w + i, k)) {
      predoc::Add(phone, size, label, static_cast<int>(std::strlen(label)));
    } else if (unknown) {
      unknown(ctx, w + i, k);
    }
    i += k;
  }
}

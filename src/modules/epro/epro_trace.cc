// The /V trace: one line per word or punctuation mark of the sentence with
// its breaks, strength, syllables, accents and tones.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/trace.h"
#include "modules/epro/epro_accents.h"

namespace {

void Add(std::string* line, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats one piece into a 256-byte buffer and appends it. vsnprintf cuts a longer piece short, so
// one call never adds more than 255 characters.
void Add(std::string* line, const char* format, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  *line += buf;
}

// One trace line per call, with the newline added here.
void Emit(const std::string& line) { SycTrace(SYC_TRACE_PLAIN, "%s\n", line.c_str()); }

// Prints stack position, break index and type, syntax index, tag text and class, head and
// strength, then each syllable's phones. A syllable's optional values are printed only when they
// are set on it.
void Word(const EproState* st, DlistNode* w) {
  Cell* c = w->data;
  auto* token = static_cast<Cell*>(CellGetPointer(EPRO_ATOM_TOKEN, c));
  // The tag text comes from the word's source token, and is empty when there is none.
  const char* tag = token ? CellGetText(ATOM_LNGST_TAG, token) : nullptr;
  const char* text = CellGetText(ATOM_TEXT, c);
  std::string line;
  Add(&line, "%s %d bi(%d,%d) si(%d) %s(%d) head(%d) (s:%d) ", text ? text : "", CellGetInt(ATOM_STACK_POS, c),
      CellGetInt(ATOM_BREAK_INDEX, c), CellGetInt(ATOM_BREAK_TYPE, c), CellGetInt(ATOM_SYNTAX_INDEX, c),
      tag ? tag : "", CellGetInt(ATOM_TAG, c), CellGetInt(ATOM_HEAD, c), CellGetInt(ATOM_STRENGTH, c));
  DlistNode* con = EproLinked(w, st->syntax);
  // The form of the linked constituent is printed only when it has a parent, otherwise "pform(-)".
  if (con && con->parent) Add(&line, "pform(%d) ", CellGetInt(ATOM_FORM, con->data));
  else line += "pform(-) ";
  std::vector<DlistNode*> syls, phones;
  EproLinkedAll(w, st->syllables, &syls);
  for (DlistNode* s : syls) {
    Cell* sc = s->data;
    EproLinkedAll(s, st->phonemes, &phones);
    for (DlistNode* p : phones) {
      const char* label = CellGetText(ATOM_LABEL, p->data);
      Add(&line, "%s ", label ? label : "");
    }
    if (CellValueType(ATOM_LENGTHEN, sc)) Add(&line, "(l:%.3f) ", CellGetDouble(ATOM_LENGTHEN, sc));
    if (CellValueType(ATOM_STRENGTH, sc)) Add(&line, "(s:%.3f) ", CellGetDouble(ATOM_STRENGTH, sc));
    Add(&line, "lex_stress(%d) ", CellGetInt(ATOM_LEX_STRESS, sc));
    if (CellValueType(ATOM_ACCENT, sc)) {
      const int a = CellGetInt(ATOM_ACCENT, sc);
      // Both the name and the code are printed, for example "H* 1".
      Add(&line, "%s %d ", EproAccentName(a), a);
    }
    if (CellValueType(ATOM_BOUNDARY, sc)) {
      const int b = CellGetInt(ATOM_BOUNDARY, sc);
      Add(&line, "%s %d ", EproToneName(b), b);
    }
  }
  Emit(line);
}

// The last number is 2 when end of sentence is "yes", 1 for any other end-of-sentence text, and 0
// when there is none.
void Punctuation(DlistNode* p) {
  Cell* c = p->data;
  const char* eos = CellGetText(ATOM_LNGST_EOS, c);
  const char* text = CellGetText(ATOM_TEXT, c);
  std::string line;
  Add(&line, "punc(I%sI, %d, %d)", text ? text : "", CellGetInt(ATOM_TAG, c),
      eos ? (std::strcmp(eos, "yes") == 0 ? 2 : 1) : 0);
  Emit(line);
}

}  // namespace

// Codes 1 to 6 index the table, so 1 gives "H*" and 3 gives "L+H*". Any other code returns the
// error name instead of reading outside the table.
const char* EproAccentName(int accent) {
  static constexpr const char* kNames[] = {"H*", "L*", "L+H*", "L*+H", "H+L*", "H+!H*"};
  return accent >= 1 && accent <= 6 ? kNames[accent - 1] : "PITCH_ACCENT_ERROR";
}

// Tones 1 to 6 map the same way, for example 4 gives "L-L%".
const char* EproToneName(int tone) {
  static constexpr const char* kNames[] = {"H-", "L-", "H-L%", "L-L%", "H-H%", "L-H%"};
  return tone >= 1 && tone <= 6 ? kNames[tone - 1] : "BOUNDARY_TONE_ERROR";
}

// Emits a header naming the phraser, then walks the words root in order. Punctuation marks get
// their own line, and only words directly under the root are printed.
void EproTraceSentence(const EproState* st) {
  SycTrace(SYC_TRACE_PLAIN, ">>>%s<<<\n", kEproPhraserSource);
  DlistNode* root = st->words->root;
  for (Xlink* x = root->ring->next; x != root->ring; x = x->next) {
    if (x->to->owner == st->punctuation) Punctuation(x->to);
    else if (x->to->parent == root) Word(st, x->to);
  }
}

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
void Add(std::string* line, const char* format, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  *line += buf;
}

void Emit(const std::string& line) { SycTrace(SYC_TRACE_PLAIN, "%s\n", line.c_str()); }

void Word(const EproState* st, node* w) {
  cell* c = w->data;
  auto* token = static_cast<cell*>(cell_pget(EPRO_ATOM_TOKEN, c));
  const char* tag = token ? cell_sget(ATOM_LNGST_TAG, token) : nullptr;
  const char* text = cell_sget(ATOM_TEXT, c);
  std::string line;
  Add(&line, "%s %d bi(%d,%d) si(%d) %s(%d) head(%d) (s:%d) ", text ? text : "", cell_iget(ATOM_STACK_POS, c),
      cell_iget(ATOM_BREAK_INDEX, c), cell_iget(ATOM_BREAK_TYPE, c), cell_iget(ATOM_SYNTAX_INDEX, c),
      tag ? tag : "", cell_iget(ATOM_TAG, c), cell_iget(ATOM_HEAD, c), cell_iget(ATOM_STRENGTH, c));
  node* con = epro_linked(w, st->syntax);
  if (con && con->parent) Add(&line, "pform(%d) ", cell_iget(ATOM_FORM, con->data));
  else line += "pform(-) ";
  std::vector<node*> syls, phones;
  epro_linked_all(w, st->syllables, &syls);
  for (node* s : syls) {
    cell* sc = s->data;
    epro_linked_all(s, st->phonemes, &phones);
    for (node* p : phones) Add(&line, "%s ", cell_sget(ATOM_LABEL, p->data) ? cell_sget(ATOM_LABEL, p->data) : "");
    if (cell_get_value_type(ATOM_LENGTHEN, sc)) Add(&line, "(l:%.3f) ", cell_fget(ATOM_LENGTHEN, sc));
    if (cell_get_value_type(ATOM_STRENGTH, sc)) Add(&line, "(s:%.3f) ", cell_fget(ATOM_STRENGTH, sc));
    Add(&line, "lex_stress(%d) ", cell_iget(ATOM_LEX_STRESS, sc));
    if (cell_get_value_type(ATOM_ACCENT, sc)) {
      const int a = cell_iget(ATOM_ACCENT, sc);
      Add(&line, "%s %d ", epro_accent_name(a), a);
    }
    if (cell_get_value_type(ATOM_BOUNDARY, sc)) {
      const int b = cell_iget(ATOM_BOUNDARY, sc);
      Add(&line, "%s %d ", epro_tone_name(b), b);
    }
  }
  Emit(line);
}

void Punctuation(node* p) {
  cell* c = p->data;
  const char* eos = cell_sget(ATOM_LNGST_EOS, c);
  const char* text = cell_sget(ATOM_TEXT, c);
  std::string line;
  Add(&line, "punc(I%sI, %d, %d)", text ? text : "", cell_iget(ATOM_TAG, c),
      eos ? (std::strcmp(eos, "yes") == 0 ? 2 : 1) : 0);
  Emit(line);
}

}  // namespace

const char* epro_accent_name(int accent) {
  static constexpr const char* kNames[] = {"H*", "L*", "L+H*", "L*+H", "H+L*", "H+!H*"};
  return accent >= 1 && accent <= 6 ? kNames[accent - 1] : "PITCH_ACCENT_ERROR";
}

const char* epro_tone_name(int tone) {
  static constexpr const char* kNames[] = {"H-", "L-", "H-L%", "L-L%", "H-H%", "L-H%"};
  return tone >= 1 && tone <= 6 ? kNames[tone - 1] : "BOUNDARY_TONE_ERROR";
}

void epro_trace_sentence(const EproState* st) {
  SycTrace(SYC_TRACE_PLAIN, ">>>%s<<<\n", kEproPhraserSource);
  node* root = st->words->root;
  for (xlink* x = root->ring->next; x != root->ring; x = x->next) {
    if (x->to->owner == st->punctuation) Punctuation(x->to);
    else if (x->to->parent == root) Word(st, x->to);
  }
}

// Key atoms: the keys of cell attributes. An atom is a constant name that
// exists once in the process and is known by its identity (its address),
// never by its spelling: two atoms spelled alike are two different keys.
// Atoms are totally ordered by address; the shared atoms live in one array,
// so their order is the order of the list below.
//
// A module that wants a key of its own declares a private atom:
//   constexpr AtomName kFlapName{"flap"};
//   constexpr Atom ATOM_FLAP = &kFlapName;
#pragma once

#include <functional>

struct AtomName {
  const char* text;
};
using Atom = const AtomName*;

// The shared atoms, in their order. The token kinds (LNGST_*) come last, in
// the order of the fields of a token item.
#define LING_SHARED_ATOMS(X)                                                   \
  X(TAG, "tag") X(TEXT, "text") X(STACK_POS, "stack_pos") X(LABEL, "label")    \
  X(POSITION, "position") X(FORM, "form") X(LEX_STRESS, "lex_stress")          \
  X(MORPHEME, "morpheme") X(BREAK_INDEX, "break_index")                        \
  X(BREAK_TYPE, "break_type") X(SYNTAX_INDEX, "syntax_index") X(HEAD, "head")  \
  X(ONSET, "onset") X(STRENGTH, "strength") X(LENGTHEN, "lengthen")            \
  X(BOUNDARY, "boundary") X(ACCENT, "accent") X(DURATION, "duration")          \
  X(ENERGY, "energy") X(F0, "f0") X(F1, "f1") X(F2, "f2") X(F3, "f3")          \
  X(PDUR1, "pdur1") X(PDUR2, "pdur2") X(PDUR3, "pdur3") X(PHONEME, "phoneme")  \
  X(LNGST_WORD, "Lngst_word") X(LNGST_PUNCT, "Lngst_punct")                    \
  X(LNGST_EOS, "Lngst_eos") X(LNGST_TAG, "Lngst_tag") X(LNGST_XSC, "Lngst_xsc") \
  X(LNGST_BRACKET, "Lngst_bracket") X(LNGST_COMMENT, "Lngst_comment")

enum SharedAtomIndex : int {
#define LING_ATOM_INDEX(id, text) SHARED_ATOM_##id,
  LING_SHARED_ATOMS(LING_ATOM_INDEX)
#undef LING_ATOM_INDEX
  SHARED_ATOM_COUNT
};

extern const AtomName kSharedAtoms[SHARED_ATOM_COUNT];

#define LING_ATOM_CONST(id, text) \
  inline constexpr Atom ATOM_##id = &kSharedAtoms[SHARED_ATOM_##id];
LING_SHARED_ATOMS(LING_ATOM_CONST)
#undef LING_ATOM_CONST

// The atoms' total order: negative, 0 or positive as a comes before, is, or
// comes after b.
inline int atom_compare(Atom a, Atom b) {
  if (a == b) return 0;
  return std::less<Atom>{}(a, b) ? -1 : 1;
}

// The name of an atom, "(null)" for none.
inline const char* AtomText(Atom a) { return a && a->text ? a->text : "(null)"; }

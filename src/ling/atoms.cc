/*
 * Expands the shared list into one array; the address of each entry is its atom.
 */
#include "ling/atoms.h"

const AtomName kSharedAtoms[SHARED_ATOM_COUNT] = {
#define LING_ATOM_NAME(id, text) {text},
    LING_SHARED_ATOMS(LING_ATOM_NAME)
#undef LING_ATOM_NAME
};

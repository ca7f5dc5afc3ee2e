// Stage 6 (allophone labels) and the emission of the sentence.
#include "kernel/syk.h"
#include "ling/node.h"
#include "modules/epro/epro_state.h"

int epro_stage6(EproState*) { return 1; }

void epro_emit(EproState* st) {
  node* root = st->phonemes->root;
  while (xlink_move(root, XLINK_NEXT)) {
    node* n = root->current->to;
    if (n->owner == st->items) epro_write_other(st, n->data);
  }
  epro_clear_sentence(st);
  SykFlushed(st->task);
}

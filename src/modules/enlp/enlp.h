// enlp: the parser module. It brackets each sentence into labelled phrases
// from the tags of its words and the tokenizer's grouping brackets: an
// initial right-branching bracketing, improved by the rebracketing rules
// (data file, resource Syc.English.Parser.Rules), each bracket labelled by
// the label model (data file, resource Syc.English.Parser.Labels) from the
// labels of its first and last child. The brackets go into the token stream
// as bracket tokens ("(NP", "(" or ")") around the words they enclose.
//
// Option /v traces the rebracketing rules that fire.
#pragma once

#include "kernel/module.h"

// The module's table entry.
SycModule EnlpModuleEntry();

// talivo analyse [--upto MODULE] [--voice SECTION] [--trace FILE] [--prm OPTIONS] [TEXT...|-]
//
// Shows how the engine reads a text: runs the chain of the voice's channel
// description in this process (the standalone kernel, no server) from the
// text input module through predoc up to and including MODULE, and prints
// the items leaving MODULE in their text form, one a line.
//
// The chain is the one of the set that holds predoc, from predoc on. The
// English front-end modules (ini abrev except etkz etag exsc enlp epro, in
// this order) that this engine has built but the description does not name
// yet are inserted at their place after predoc, so that each can be seen at
// work before it joins the voice's description. Without --upto the chain
// runs up to the last module before the unit matcher (appr), or to its end.
// --prm adds OPTIONS to the parameter text of the chain's tasks (e.g. "/V",
// the trace of the prosody module, written to the engine's trace).
// When the engine image lies beside the channel file, the chain runs on the
// image's data, as the server's engine does, with the same checks: an image
// that is refused is named on the standard error with the reason, and the
// chain starts from the data files.
#pragma once

#include <string>
#include <vector>

#include "kernel/module.h"

// What analyse takes from a channel description: per set (input,
// synchronous, output) its scheduling word, its modules, its voices and the
// parameter text of its tasks.
struct TalivoChannelSet {
  std::string schedule;
  std::vector<std::string> modules;
  std::string vox;
  std::string prm;
};
struct TalivoChannelDesc {
  TalivoChannelSet sets[3];
};

// Reads a channel description file; false with *error set when it cannot
// be read.
bool TalivoReadChannel(const std::string& path, TalivoChannelDesc* out, std::string* error);

// The modules analyse runs after the text input module, predoc first and
// `upto` (or the default module when empty) last; *set receives the set of
// the description that holds predoc. False with *error set when the chain
// has no predoc or `upto` is unknown, not built or not in the chain.
bool TalivoAnalyseChain(const TalivoChannelDesc& desc, const SycModule* table, int count,
                        const std::string& upto, std::vector<std::string>* chain, int* set,
                        std::string* error);

// The channel description analyse runs: the text input module, the chain
// with the voices and parameters of the set it came from, and the plain
// output line on the standard output.
std::string TalivoAnalyseDescription(const TalivoChannelDesc& desc, int set,
                                     const std::vector<std::string>& chain);

// The command: the arguments after "analyse". Returns the exit status.
int TalivoAnalyseMain(int argc, char** argv);

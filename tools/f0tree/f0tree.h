// The pitch target tree generator.
//
// Model: three linear models predict the pitch (Hz) at the start, the middle
// and the end of a syllable from the ToBI accents and phrase tones of the
// syllable and of its neighbours (Festival's f2bf0lr.scm, fitted on a female
// radio speaker). Each term is a weight added when the label at that
// position is in the term's label set; "Intercept" is the constant.
//
// Tree: binary questions on the target features of the syllable (the
// accent of the previous, current and next syllable, the tone of the
// current one, the final tone of the next one), each label told apart by as
// few questions as its code needs. A leaf knows those labels and evaluates
// the three models at them (other positions: no accent, no tone; stress 1
// on accented syllables; the break index after a syllable 4 at a final
// tone, 3 at an intermediate one, else 1; the other terms 0); the distance
// of each value from the middle pitch of a plain syllable (no accent, no
// tone around it) is multiplied by `scale`, except for what the tones add
// (rises of questions and falls of statements keep their size), and the
// whole is shifted by `shift` Hz. Its five
// targets are start, (start+mid)/2, mid, (mid+end)/2 and end, rounded and
// kept within the female range 93..266 Hz.
#pragma once

#include <string>
#include <vector>

#include "modules/epro/epro_f0tree.h"

namespace f0tree {

// One weight of a model: the feature (position "pp", "p", "", "n", "nn" and
// kind "accent", "endtone", "stress", "break" or "Intercept"), and its label set
// (empty: the weight multiplies a 0/1 value).
struct Term {
  std::string position;
  std::string kind;
  double weight = 0;
  std::vector<std::string> labels;
};
struct Model {
  std::vector<Term> terms[3];  // start, mid, end
};

// Reads the three models from the text of f2bf0lr.scm. False with *error.
bool ReadModels(const std::string& text, Model* model, std::string* error);

// Labels around a syllable: accents and tones ("" for none) at positions
// -2..2 (index 0..4).
struct Context {
  std::string accent[5];
  std::string tone[5];
};
// The three model values (start, mid, end) for a context.
void Evaluate(const Model& model, const Context& c, double out[3]);

// The middle pitch of a plain syllable: no accent, no tone around it.
double Centre(const Model& model);
// A leaf's three values (start, mid, end) for a context: the model's,
// scaled around `centre` except for the tones' share, and shifted.
void Targets(const Model& model, const Context& c, double centre, double shift, double scale, double out[3]);
// Builds the tree (root last).
std::vector<EproF0Node> Build(const Model& model, double shift, double scale = 1);
// The tree file's text with a comment header.
std::string Write(const std::vector<EproF0Node>& nodes, double shift, double scale = 1);

}  // namespace f0tree
